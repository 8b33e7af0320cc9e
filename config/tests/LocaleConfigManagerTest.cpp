// The locale string tables: the fallback tables of the app with remote values over them
// (valid and malformed), the main tables and their row rules, the three layers, reference
// expansion (cycles, depth and length end), the merged table, the overrides and the tips.
#include "LocaleFixture.h"

#include "assets/ResourcesManager.h"
#include "config/ConfigErrors.h"
#include "core/TableManager.h"

#include <optional>
#include <string>
#include <vector>

namespace configtest {
namespace {

using engine::LogType;
using Quillmoor::Config::AddedI18nConfig;
using Quillmoor::Config::LocaleTable;

// Feeds rows into the fallback, main and override layers of the locale strings and reads them back
// through the manager singletons. Fallback rows come from resource files or served remote values,
// main rows from the installed text loader, overrides from AddedI18nConfigs. Rejected input is
// checked by counting lines in the captured log. Order matters: remote values and file changes
// must precede LoadBakLocale, and a loader must precede InitConfigs, because both calls skip their
// work once it has succeeded.
const std::string kMainEn = "Configs/LocaleConfig/locale_en";

class LocaleConfigManagerTest : public LocaleTest {
 protected:
  // The main table of "en" from memory, made current and loaded.
  std::shared_ptr<RecordingLoader> LoadEnglish(const std::vector<std::pair<std::string, std::string>>& rows) {
    auto loader = InstallLoader();
    loader->files[kMainEn] = TableText(rows);
    Tables().InitConfigs();
    return loader;
  }
  // Counts matching log lines, not occurrences: the comparison adds 0 or 1, so a message holding
  // the fragment twice still counts once.
  std::size_t ErrorsContaining(std::string_view fragment) const {
    std::size_t count = 0;
    for (const std::string& line : log_.Messages(LogType::Error)) count += line.find(fragment) != std::string::npos;
    return count;
  }
};

TEST_F(LocaleConfigManagerTest, FallbackTablesLoadOnceAndAnswerBeforeTheMainTable) {
  Tables().LoadBakLocale();
  EXPECT_TRUE(Tables().LoadedFromApp());
  EXPECT_EQ(Runtime().FindFirstObjectOfType<BrindleCore::Asset::ResourcesManager>(), nullptr)
      << "start-up reads them before the resources manager wakes (and turns bundle mode on)";
  ASSERT_EQ(Tables().BakLocaleConfigs().size(), LocalizationManager::supportedLocale.size());
  for (const std::string& locale : LocalizationManager::supportedLocale) {
    SCOPED_TRACE(locale);
    EXPECT_EQ(Tables().BakLocaleConfigs().at(locale).size(), 13u);
    // Tips are stored from index 0, so index 1 is compared with UI_tips_text2 and index 11 below
    // is the twelfth and last.
    ASSERT_EQ(LocaleConfigManager::localTipsDict.at(locale).size(), 12u);
    EXPECT_EQ(LocaleConfigManager::localTipsDict.at(locale)[1],
              Tables().BakLocaleConfigs().at(locale).at("UI_tips_text2"));
  }
  EXPECT_EQ(LocaleConfigManager::localTipsDict.at("zht")[11], "休息一下：診所會繼續運轉。");
  EXPECT_EQ(Localization().GetLocalizedString("&key.UI_tips_text1"), "Tap a guest to see what they need.");
  EXPECT_EQ(Localization().GetLocalizedStringWithFormat("&key.UI_loading_init", std::string("0")), "Loading... 0%");

  // Once per run: a remote value that arrives later changes nothing.
  ServeRemoteValues({{"locale_en", TableText({{"UI_loading_init", "late"}})}});
  // The remote table has a single row, so a second read would shrink en from 13 entries to 1.
  Tables().LoadBakLocale();
  EXPECT_EQ(Tables().BakLocaleConfigs().at("en").size(), 13u);
}

TEST_F(LocaleConfigManagerTest, RemoteFallbackTextsReplaceTheBuiltInOnesWhenTheyAreTables) {
  ServeRemoteValues({
      {"locale_de", TableText({{"UI_loading_init", "Entfernt lädt %s%"}, {"UI_tips_text1", "Ferner Tipp"}})},
      {"locale_fr", "{not json"},
      {"locale_it", R"({"Key": "UI_loading_init", "Value": "an object, not a list"})"},
      {"locale_jp", R"([{"Key": "UI_loading_init", "Value": "a"}, {"Value": "keyless"}, {"Key": "UI_loading_init", "Value": "b"}])"},
  });
  Tables().LoadBakLocale();
  const auto& bak = Tables().BakLocaleConfigs();
  // Two entries, not 13: an accepted remote table replaces the built-in one as a whole and is not
  // merged key by key.
  EXPECT_EQ(bak.at("de").size(), 2u);
  EXPECT_EQ(bak.at("de").at("UI_loading_init"), "Entfernt lädt %s%");
  EXPECT_EQ(LocaleConfigManager::localTipsDict.at("de")[0], "Ferner Tipp");
  EXPECT_EQ(LocaleConfigManager::localTipsDict.at("de")[1], "UI_tips_text2") << "no tip 2 in the remote table";
  EXPECT_EQ(bak.at("fr").size(), 13u) << "malformed: the built-in table";
  EXPECT_EQ(bak.at("fr").at("UI_loading_init"), "Chargement... %s%");
  EXPECT_EQ(bak.at("it").size(), 13u);
  EXPECT_EQ(bak.at("jp").size(), 1u) << "the later row wins, the keyless one is skipped";
  EXPECT_EQ(bak.at("jp").at("UI_loading_init"), "b");
  EXPECT_EQ(ErrorsContaining("the remote value of locale_fr is no locale table"), 1u);
  EXPECT_EQ(ErrorsContaining("the remote value of locale_it is no locale table"), 1u);
  EXPECT_EQ(ErrorsContaining("locale_de"), 0u);
}

using LocaleFallbackFilesTest = OwnResourcesLocaleTest;

TEST_F(LocaleFallbackFilesTest, MissingAndEmptyFallbacksAreSkippedAndABadBuiltInTextRaises) {
  // Three kinds of unusable fallback: kr has no file, fr is a valid but empty list, and it has a
  // number where text belongs. Only the last raises.
  std::filesystem::remove(Own() / "Configs/LocaleConfig/locale_loading_kr.json");
  WriteOwn("Configs/LocaleConfig/locale_loading_fr.json", "[]");
  WriteOwn("Configs/LocaleConfig/locale_loading_it.json", R"([{"Key": "UI_loading_init", "Value": 7}])");
  // Caught by hand so that the message can be checked for both the table path and the offending
  // field.
  try {
    Tables().LoadBakLocale();
    ADD_FAILURE() << "a built-in text that is no table raises";
  } catch (const BrindleCore::Config::TableReadError& error) {
    EXPECT_NE(std::string(error.what()).find("Configs/LocaleConfig/locale_loading_it"), std::string::npos)
        << error.what();
    EXPECT_NE(std::string(error.what()).find("Value"), std::string::npos) << error.what();
  }
  EXPECT_FALSE(Tables().LoadedFromApp()) << "the next call starts again";
  // The raise does not discard what was read: en and de are present although the call as a whole
  // failed.
  const auto& bak = Tables().BakLocaleConfigs();
  EXPECT_TRUE(bak.contains("en"));
  EXPECT_TRUE(bak.contains("de"));
  EXPECT_FALSE(bak.contains("fr")) << "an empty table";
  EXPECT_FALSE(bak.contains("kr")) << "no file";
  EXPECT_FALSE(bak.contains("it"));

  // An empty list is skipped without raising, so the repeated call completes. With fr and it empty
  // and kr without a file, five locales remain.
  WriteOwn("Configs/LocaleConfig/locale_loading_it.json", "[]");
  Tables().LoadBakLocale();
  EXPECT_TRUE(Tables().LoadedFromApp());
  EXPECT_EQ(Tables().BakLocaleConfigs().size(), 5u);  // en, de, jp, zh, zht
}

TEST_F(LocaleConfigManagerTest, MainTableRowsLaterKeysWinKeylessRowsAreLogged) {
  auto loader = InstallLoader();
  // Five rows that leave two entries: the second a replaces the first, the rows with an empty or
  // absent Key are dropped, and n is kept although its Value is null.
  loader->files[kMainEn] =
      R"([{"Key": "a", "Value": "first"}, {"Key": "", "Value": "orphan"}, {"Value": "no key"},)"
      R"( {"Key": "a", "Value": "second"}, {"Key": "n", "Value": null}])";
  Tables().InitConfigs();
  Tables().InitConfigs();  // loaded: not read again
  ASSERT_EQ(loader->calls.size(), 1u);
  EXPECT_EQ(loader->calls[0].path, kMainEn);
  EXPECT_FALSE(loader->calls[0].useCache);
  EXPECT_FALSE(loader->calls[0].forceBundle);
  const LocaleTable& en = Tables().LocaleConfigs().at("en");
  EXPECT_EQ(en.size(), 2u);
  EXPECT_EQ(en.at("a"), "second");
  // A null Value is stored as empty text. The entry exists, so the lookup returns that text and
  // not the key.
  EXPECT_EQ(Tables().GetLocalString("n", "en"), "");
  EXPECT_EQ(ErrorsContaining("locale row without a key: key '', value 'orphan'"), 1u);
  EXPECT_EQ(ErrorsContaining("value 'no key'"), 1u);

  // Empty, missing and bad texts leave the loaded table as it is.
  loader->files[kMainEn] = "[]";
  // Unlike InitConfigs, LoadLocalConfig reads again when the locale is already loaded, so the
  // steps below can try to replace a good table.
  Tables().LoadLocalConfig("en");
  loader->files.erase(kMainEn);
  Tables().LoadLocalConfig("en");
  EXPECT_EQ(ErrorsContaining("Load Configs/LocaleConfig/locale_en error!"), 1u);
  // The first row is valid and only the second has a numeric Key. The value still being second
  // afterwards shows that a failed read takes over none of its rows, not even those before the bad
  // one.
  loader->files[kMainEn] = R"([{"Key": "a", "Value": "third"}, {"Key": 5}])";
  EXPECT_THROW(Tables().LoadLocalConfig("en"), BrindleCore::Config::TableReadError);
  EXPECT_EQ(Tables().LocaleConfigs().at("en").at("a"), "second");
}

TEST_F(LocaleConfigManagerTest, LayersOverridesThenMainThenFallback) {
  Tables().LoadBakLocale();
  Tables().InitConfigs();  // the sample "en" through the default loader
  struct Case {
    std::string key;
    std::string text;
  };
  // One key for each outcome: in main and fallback, in fallback only, in main with a reference
  // inside, and in no layer, which returns the key.
  const std::vector<Case> before = {
      {"UI_tips_text1", "Tap a guest to see what they need, then tap a free room."},  // main shadows fallback
      {"UI_tips_text2", "Upgrade rooms to treat guests faster."},
      {"UI_welcome", "Welcome to Brindle Clinic, %s!"},
      {"UI_nowhere", "UI_nowhere"},
  };
  for (const Case& c : before) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Tables().GetLocalString(c.key, "en"), c.text);
  }
  // The overrides arrive after both tables are loaded and count at once. UI_welcome was already
  // read above with the old name, so a lookup that kept its expanded text would fail below.
  AddedI18nConfig row;
  row.Key = "UI_game_name";
  row.En = "Override Clinic";
  row.De = "Überschriebene Klinik";
  ReplaceLocalConfigManager::Instance()->AddedI18nConfigs(std::vector<AddedI18nConfig>{row});
  EXPECT_EQ(Tables().GetLocalString("UI_game_name", "en"), "Override Clinic");
  EXPECT_EQ(Tables().GetLocalString("UI_welcome", "en"), "Welcome to Override Clinic, %s!")
      << "a reference resolves through every layer";
  EXPECT_EQ(Tables().GetLocalString("UI_game_name", "de"), "Überschriebene Klinik");
}

TEST_F(LocaleConfigManagerTest, ReferencesExpandLeftToRightAndEndOnCyclesDepthAndLength) {
  // A name runs from %{ to the first closing brace after at least one character and may not span a
  // line break. So %{}x} refers to the key }x, while %{}, the name broken over two lines and the
  // unclosed one stay as written. A second percent sign is no escape: %%{word} gives %b.
  std::vector<std::pair<std::string, std::string>> rows = {
      {"word", "b"},
      {"plain", "x %{word} y"},
      {"twice", "%{word}-%{word}"},
      {"nested", "[%{plain}]"},
      {"unknown", "%{nope}!"},
      {"}x", "Q"},
      {"brace", "%{}x}"},
      {"emptyName", "%{}"},
      {"lineBreak", "%{wo\nrd}"},
      {"open", "%{word"},
      {"percentBrace", "%%{word}"},
      {"self", "s%{self}"},
      {"ping", "ping %{pong}"},
      {"pong", "pong %{ping}"},
  };
  // A chain deeper than the bound, and a doubling one that would reach 2^30 bytes.
  for (int i = 0; i < 40; ++i) rows.emplace_back("deep" + std::to_string(i), "%{deep" + std::to_string(i + 1) + "}");
  // This text lies 40 nested references below deep0, so getting bottom from there would mean the
  // depth bound was not applied.
  rows.emplace_back("deep40", "bottom");
  for (int i = 0; i < 30; ++i) {
    const std::string next = "%{double" + std::to_string(i + 1) + "}";
    // Each level is twice the one below it: double30 has 2 bytes, double29 expands to 4 and
    // double28 to 8.
    rows.emplace_back("double" + std::to_string(i), next + next);
  }
  rows.emplace_back("double30", "zz");
  LoadEnglish(rows);

  struct Case {
    std::string key;
    std::string text;
  };
  // A reference that is unknown or already being expanded becomes its bare name. For ping, its own
  // text gives the first word, the text of pong adds the second, and the reference back to ping
  // ends as the plain name: ping pong ping.
  const std::vector<Case> cases = {
      {"plain", "x b y"},
      {"twice", "b-b"},
      {"nested", "[x b y]"},
      {"unknown", "nope!"},
      {"brace", "Q"},
      {"emptyName", "%{}"},
      {"lineBreak", "%{wo\nrd}"},
      {"open", "%{word"},
      {"percentBrace", "%b"},
      {"self", "sself"},
      {"ping", "ping pong ping"},
      {"pong", "pong ping pong"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Tables().GetLocalString(c.key, "en"), c.text);
  }
  EXPECT_EQ(Tables().GetLocalString("self", "en"), "sself");
  EXPECT_EQ(ErrorsContaining("the reference to 'self' refers back to itself"), 1u) << "logged once";
  // The lookup of ping closes the loop at ping and the lookup of pong closes it at pong, so only
  // the first logs this message.
  EXPECT_EQ(ErrorsContaining("the reference to 'ping' refers back to itself"), 1u);

  const std::string deep = Tables().GetLocalString("deep0", "en");
  // With position 0, rfind is a prefix test; which deeper key the expansion stopped at is left
  // open.
  EXPECT_EQ(deep.rfind("deep", 0), 0u) << deep;  // a bare name, not "bottom"
  EXPECT_EQ(ErrorsContaining("lies deeper than the references may nest"), 1u);
  const std::string doubled = Tables().GetLocalString("double0", "en");
  EXPECT_LE(doubled.size(), LocaleConfigManager::kMaxExpandedBytes);
  EXPECT_NE(doubled.find("double"), std::string::npos) << "the names past the bound stay";
  EXPECT_GE(ErrorsContaining("would make the text longer than the references may"), 1u);
}

TEST_F(LocaleConfigManagerTest, MergedTableAddsTheFallbackAndNeedsTheMainTable) {
  EXPECT_THROW(Tables().GetCurrenLocalFileDic(), BrindleCore::Config::KeyNotFoundError);
  LoadEnglish({{"UI_tips_text1", "main tip"}, {"only_main", "m"}});
  EXPECT_EQ(Tables().GetCurrenLocalFileDic().size(), 2u) << "no fallback table for en yet: nothing merged";
  Tables().LoadBakLocale();
  LocaleTable& merged = Tables().GetCurrenLocalFileDic();
  EXPECT_EQ(&merged, &Tables().LocaleConfigs().at("en")) << "the main table itself";
  // 13 fallback rows plus 2 main rows, less UI_tips_text1, which both have, make 14. For that
  // shared key the main text is kept.
  EXPECT_EQ(merged.size(), 14u);
  EXPECT_EQ(merged.at("UI_tips_text1"), "main tip");
  EXPECT_EQ(merged.at("UI_tips_text2"), "Upgrade rooms to treat guests faster.");
}

TEST_F(LocaleConfigManagerTest, AddedStringsPerSupportedLocale) {
  // Rows 0, 3 and 4 share the key greet but fill different columns, row 1 fills only the column of
  // an unsupported locale, and row 2 has no key.
  std::vector<AddedI18nConfig> rows(5);
  rows[0].Key = "greet";
  rows[0].En = "Hi";
  rows[0].De = "";
  rows[0].Zht = "嗨";
  rows[1].Key = "portuguese_only";
  rows[1].Pt = "Olá";
  rows[2].En = "keyless";
  rows[3].Key = "greet";
  rows[3].En = "Hello";
  rows[4].Key = "greet";
  rows[4].Kr = "안녕";
  ReplaceLocalConfigManager::Instance()->AddedI18nConfigs(rows);
  const auto& overrides = ReplaceLocalConfigManager::Instance()->GetLocaleConfigs();
  EXPECT_EQ(overrides.size(), LocalizationManager::supportedLocale.size()) << "every locale has a table";
  // Row 3 replaces the Hi of row 0, but row 4 leaves En unset and does not erase Hello.
  // Replacement works per column, so the Zht of row 0 survives too.
  EXPECT_EQ(overrides.at("en").at("greet"), "Hello") << "a later row replaces";
  EXPECT_EQ(overrides.at("zht").at("greet"), "嗨");
  EXPECT_EQ(overrides.at("kr").at("greet"), "안녕");
  EXPECT_FALSE(overrides.at("de").contains("greet"));
  for (const auto& [locale, table] : overrides) EXPECT_FALSE(table.contains("portuguese_only")) << locale;
  // Empty and unset count alike: row 0 sets De to empty text and rows 3 and 4 leave it unset,
  // which makes three messages.
  EXPECT_EQ(ErrorsContaining("added string of locale de is empty, key = greet"), 3u);
  EXPECT_EQ(ErrorsContaining("has no Key"), 1u);

  struct Case {
    std::optional<std::string> code;
    std::string column;
  };
  // Each filled column holds its own name, so the result tells which one was read. An unknown,
  // null or empty code reads En.
  AddedI18nConfig all;
  all.En = "En";
  all.De = "De";
  all.Id = "Id";
  all.Zh = "Zh";
  all.Zht = "Zht";
  all.Pt = "Pt";
  const std::vector<Case> columns = {{"id", "Id"}, {"zht", "Zht"}, {"zh", "Zh"}, {"de", "De"},
                                     {"pt", "Pt"}, {"xx", "En"}, {std::nullopt, "En"}, {"", "En"}};
  for (const Case& c : columns) {
    SCOPED_TRACE(c.code.value_or("(null)"));
    EXPECT_EQ(Quillmoor::Config::GetI18nString(all, c.code), c.column);
  }
}

}  // namespace
}  // namespace configtest
