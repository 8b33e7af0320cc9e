// The localisation service on the sample tables: the start-up locale from the save or the
// device language, the language table, key lookups, Format (also on eight threads), the
// locale fonts and materials with their cached misses, and the language check on the
// runtime's preferences.
#include "LocaleFixture.h"

#include "assets/VersionInfo.h"
#include "assets/VersionManager.h"
#include "config/LocalizedTextSource.h"
#include "config/LocalizeRegistration.h"
#include "config/UtilsProject.h"
#include "engine/Font.h"
#include "engine/Material.h"
#include "engine/Preferences.h"

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace configtest {
namespace {

using engine::LogType;

// Runs the localisation service from choosing a locale through lookups and placeholder filling to
// fonts and the language check. LoadSamples loads the fallback tables, sets the locale and only
// then calls InitConfigs, which loads the main table of the locale current at that moment. The
// font and language-check tests start the runtime with other options: a resources folder they may
// change, or preferences kept in a file. The service is a singleton, so a test that repeats a
// start-up resets it in between.
class LocalizationManagerTest : public LocaleTest {
 protected:
  // The sample tables as start-up and InitConfigs load them, in `locale`.
  void LoadSamples(const std::string& locale) {
    Tables().LoadBakLocale();
    Localization().SetCurrentLocale(locale);
    Tables().InitConfigs();
  }
};

TEST_F(LocalizationManagerTest, MatchLanguagePrefersASupportedSavedLocaleElseTheDevice) {
  struct Case {
    std::optional<std::string> saved;  // the record's Locale
    std::string device;                // the device's language name
    std::string current;
    std::string storedLocale;
    std::string storedOrig;
  };
  // MatchLanguage takes a supported saved locale as it is; otherwise it maps the device's language
  // name, ignoring case, and ends on en if that gives nothing supported. A saved pt is
  // unsupported, so the device's Chinese (traditional) decides and gives zht.
  const std::vector<Case> cases = {
      {std::nullopt, "German", "de", "de", "de"},
      {"", "Japanese", "jp", "jp", "jp"},
      {"zht", "German", "zht", "zht", "first"},               // a saved choice wins
      {"pt", "Chinese (traditional)", "zht", "zht", "zht"},   // unsupported: both overwritten
      {std::nullopt, "Portuguese", "en", "en", "en"},          // unsupported device language
      {std::nullopt, "Chinese", "zh", "zh", "zh"},
      {std::nullopt, "chinese (SIMPLIFIED)", "zh", "zh", "zh"},
      {std::nullopt, "Korean", "kr", "kr", "kr"},
      {std::nullopt, "Klingon", "en", "en", "en"},             // not in the table
  };
  BrindleCore::Storage::StorageCommon& common = RegisterCommonRecord();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device + " / saved " + c.saved.value_or("(none)"));
    // The record is shared by all rounds, so the service is reset and both fields are rewritten
    // each time; otherwise one case's locale could leak into the next.
    Localization().ResetForTesting();
    common.SetLocale(c.saved);
    // A marker that equals no locale: it survives only where the saved choice wins, which shows
    // that OrigLocale is left alone there.
    common.SetOrigLocale(std::string("first"));
    Runtime().Device().systemLanguage = c.device;
    Localization().MatchLanguage();
    EXPECT_EQ(Localization().GetCurrentLocale(), c.current);
    EXPECT_EQ(common.Locale(), c.storedLocale);
    EXPECT_EQ(common.OrigLocale(), c.storedOrig);
  }
}

TEST_F(LocalizationManagerTest, MatchLanguageWithoutACommonRecordTakesTheDeviceAndStoresNothing) {
  Runtime().Device().systemLanguage = "Italian";
  Localization().MatchLanguage();
  EXPECT_EQ(Localization().GetCurrentLocale(), "it");
  EXPECT_EQ(BrindleCore::Storage::StorageManager::Instance()->GetStorage<BrindleCore::Storage::StorageCommon>(),
            nullptr);
}

TEST_F(LocalizationManagerTest, LanguageTableAndLocaleChoice) {
  // The mapping is wider than the supported list: 28 gives pt, which GetLocal below narrows to en.
  // Numbers such as -1 and 43 give en directly.
  const std::vector<std::pair<int, std::string>> table = {
      {6, "zh"}, {40, "zh"}, {41, "zht"}, {22, "jp"}, {23, "kr"}, {15, "de"},
      {28, "pt"}, {10, "en"}, {42, "en"}, {-1, "en"}, {43, "en"}};
  for (const auto& [number, code] : table) {
    SCOPED_TRACE(number);
    EXPECT_EQ(LocalizationManager::GetSystemLanguage(number), code);
  }
  EXPECT_EQ(LocalizationManager::GetLocal("pt"), "en");
  EXPECT_EQ(LocalizationManager::GetLocal("zht"), "zht");

  // SetCurrentLocale returns true only for a real change; an empty, already current or unsupported
  // code is refused and leaves the locale as it was.
  EXPECT_FALSE(Localization().SetCurrentLocale(""));
  EXPECT_FALSE(Localization().SetCurrentLocale("en")) << "the current one";
  EXPECT_FALSE(Localization().SetCurrentLocale("pt"));
  EXPECT_EQ(Localization().GetCurrentLocale(), "en");
  EXPECT_TRUE(Localization().SetCurrentLocale("de"));
  EXPECT_EQ(Localization().GetCurrentLocale(), "de");
  EXPECT_TRUE(Tables().LocaleConfigs().empty()) << "a switch loads nothing";
}

TEST_F(LocalizationManagerTest, LookupsStripTrimAndFallBackToTheKey) {
  LoadSamples("en");
  struct Case {
    std::optional<std::string> key;
    std::optional<std::string> text;
  };
  // A null or empty key gives null, but a key of blanks, or the prefix without a name, gives empty
  // text. Trimming also covers the ideographic and no-break spaces, so padding around a prefixed
  // key does no harm. An unknown key comes back without its prefix.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"   ", ""},
      {"\xE3\x80\x80\t", ""},                                          // ideographic space
      {"&key", ""},
      {"&key.UI_tips_text1", "Tap a guest to see what they need, then tap a free room."},  // main over fallback
      {"&key.UI_tips_text2", "Upgrade rooms to treat guests faster."},  // fallback only
      {"  &key.UI_game_name\xC2\xA0", "Brindle Clinic"},
      {"UI_welcome", "Welcome to Brindle Clinic, %s!"},
      {"&key.UI_no_such_key", "UI_no_such_key"},
      {"UI_empty_text", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.value_or("(null)"));
    EXPECT_EQ(Localization().GetLocalizedString(c.key), c.text);
  }
  // With an explicit locale a null key gives empty text, whereas the one-argument form above gives
  // null.
  EXPECT_EQ(Localization().GetLocalizedString(std::nullopt, "de"), "");
  EXPECT_EQ(Localization().GetLocalizedString("&key.UI_tips_text1", "de"), "Tippe auf einen Gast, um zu sehen, was er braucht.")
      << "de's main table is not loaded: its fallback answers";
  EXPECT_EQ(Localization().GetLocalizedString("UI_game_name", "fr"), "UI_game_name") << "no cross-locale fallback";

  // Comes last, because from here on lookups return the key, still trimmed and without its prefix,
  // even for an explicit locale.
  Localization().ForceShowKey();
  EXPECT_EQ(Localization().GetLocalizedString("&key.UI_game_name"), "UI_game_name");
  EXPECT_EQ(Localization().GetLocalizedString(" UI_welcome ", "de"), "UI_welcome");
}

TEST_F(LocalizationManagerTest, FormatFillsPlaceholdersInOrder) {
  using Values = std::vector<std::optional<std::string>>;
  struct Case {
    std::optional<std::string> text;
    Values values;
    std::string filled;
  };
  // Only %s and %S take a value, in order; %d is passed over without using one up. Spare
  // placeholders stay, spare values are ignored, and a null value fills in nothing. In 100%%s the
  // doubled sign keeps the s from being a placeholder and both signs stay, while the lone sign at
  // the end of rate %s% is kept: rate 5%.
  const std::vector<Case> cases = {
      {std::nullopt, {"a"}, ""},
      {"", {"a"}, ""},
      {"no values %s", {}, "no values %s"},
      {"%s and %S", {"a", "b"}, "a and b"},
      {"%s, %s", {"a"}, "a, %s"},
      {"%s", {"a", "b", "c"}, "a"},
      {"100%%s", {"a"}, "100%%s"},
      {"%d then %s", {"a"}, "%d then a"},
      {"rate %s%", {"5"}, "rate 5%"},
      {"ends %", {"a"}, "ends %"},
      {"[%s]", {std::nullopt}, "[]"},
      {"Grüße, %s!", {"Jürgen"}, "Grüße, Jürgen!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("(null)"));
    EXPECT_EQ(LocalizationManager::Format(c.text, c.values), c.filled);
  }
}

TEST_F(LocalizationManagerTest, LookupsWithFormatsFillOnlyFoundTexts) {
  LoadSamples("de");
  const std::vector<std::string> values = {"25"};
  EXPECT_EQ(Localization().GetLocalizedStringWithFormats("&key.UI_daily_reward", values),
            "Tägliche Belohnung: 25 Münzen");
  EXPECT_EQ(Localization().GetLocalizedStringWithFormat("UI_loading_init", std::string("40")), "Wird geladen... 40%");
  // An unknown key is returned unfilled, so its own %s stays and 25 is not inserted. UI_empty_text
  // below is found, so its empty text is returned and not the key.
  EXPECT_EQ(Localization().GetLocalizedStringWithFormats("Missing %s", values), "Missing %s") << "the key itself";
  EXPECT_EQ(Localization().GetLocalizedStringWithFormats("UI_empty_text", values), "");
  EXPECT_EQ(Localization().GetLocalizedStringWithFormats(std::nullopt, values), std::nullopt);

  // The game utilities' shortcut goes through the service once it is registered.
  EXPECT_EQ(Wardline::UtilsProject::GetString("UI_coins", values), "UI_coins");
  Quillmoor::RegisterLocalizedTextSource();
  EXPECT_EQ(Wardline::UtilsProject::GetString("UI_coins", values), "25 Münzen");
  EXPECT_EQ(Wardline::UtilsProject::GetString("&key.UI_game_name"), "Brindle-Klinik");
  // ResetLocalisation does not clear this source, so the test takes it away itself to keep it from
  // later tests.
  BrindleCore::Config::SetLocalizedTextSource(nullptr);
}

TEST_F(LocalizationManagerTest, FormatOnEightThreadsGivesEachCallerItsOwnText) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  // The threads only count mismatches; the one expectation runs after the joins. The joins also
  // keep this counter alive for the lambdas, which hold it by reference, while t is captured by
  // value because the loop goes on changing it.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      const std::vector<std::string> values = {std::to_string(t), "x" + std::to_string(t)};
      const std::string expected = "thread " + std::to_string(t) + " has x" + std::to_string(t) + " 100%";
      for (int i = 0; i < kRounds; ++i) {
        if (LocalizationManager::Format("thread %s has %S 100%", values) != expected) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

using LocaleFontsTest = OwnResourcesLocaleTest;

TEST_F(LocaleFontsTest, FontsAndMaterialsAreCachedMissesIncluded) {
  const std::shared_ptr<engine::Font> zht = Localization().GetFont("zht");
  ASSERT_NE(zht, nullptr);
  EXPECT_EQ(zht->Name(), "LocaleFont_Zht SDF");
  // Equal pointers: the second call returns the cached object, not a newly loaded one.
  EXPECT_EQ(Localization().GetFont("zht"), zht);
  const std::shared_ptr<engine::Material> outline = Localization().GetMaterial("en", "Outline");
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(outline->Name(), "LocaleFont_En SDF Outline");
  EXPECT_EQ(outline->ShaderName(), "UI/Text SDF");
  Localization().SetCurrentLocale("jp");
  EXPECT_EQ(Localization().GetLocaleFont()->Name(), "LocaleFont_Jp SDF");
  EXPECT_EQ(Localization().GetLocaleMaterial("Outline")->Name(), "LocaleFont_Jp SDF Outline");

  // German ships no font: the miss is remembered, so a font that appears later is not
  // looked for again in this run.
  EXPECT_EQ(Localization().GetFont("de"), nullptr);
  // The material is asked for before the files are written as well, so that its own miss is
  // remembered and not just the font's.
  EXPECT_EQ(Localization().GetMaterial("de", "Outline"), nullptr);
  WriteOwn("Fonts/De/LocaleFont_De SDF.font.json", R"({"advance": 0.5})");
  WriteOwn("Fonts/De/LocaleFont_De SDF Outline.mat.json", R"({"shader": "UI/Text SDF"})");
  EXPECT_EQ(Localization().GetFont("de"), nullptr);
  EXPECT_EQ(Localization().GetMaterial("de", "Outline"), nullptr);
  Localization().ResetForTesting();
  EXPECT_NE(Localization().GetFont("de"), nullptr) << "the file is there: only the cached miss hid it";
  EXPECT_NE(Localization().GetMaterial("de", "Outline"), nullptr);
}

// The language check writes the runtime's preference store, here on its SQLite file.
class LanguageCheckTest : public LocaleTest {
 protected:
  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = LocaleTest::MakeOptions();
    options.inMemoryPreferences = false;
    return options;
  }
};

TEST_F(LanguageCheckTest, LanguageCheckAgainstTheResourceDisplayVersion) {
  engine::Preferences& prefs = Runtime().GetPreferences();
  // The check is due while the stored version differs from the displayed one, and nothing is
  // stored yet.
  EXPECT_TRUE(Localization().IsLanguageCheckRequired()) << "\"Null\" against v0.0.0";
  int called = 0;
  Localization().CheckLanguage([&] { ++called; });  // current "en" is the device's: nothing saved
  // The callback runs even when there is nothing to save.
  EXPECT_EQ(called, 1);
  EXPECT_FALSE(prefs.HasKey(LocalizationManager::languageCheckKey));

  // de differs from the device's language, so this time the displayed version is saved; a null
  // callback is accepted.
  Localization().SetCurrentLocale("de");
  Localization().CheckLanguage(nullptr);
  EXPECT_EQ(prefs.GetString(LocalizationManager::languageCheckKey), "v0.0.0");
  EXPECT_FALSE(Localization().IsLanguageCheckRequired());

  auto remote = std::make_shared<BrindleCore::Asset::VersionInfo>();
  // Underscores in the raw version are displayed as dots, so this reads 1.4.2. The saved v0.0.0 no
  // longer matches and the check is due again.
  remote->Version = "1_4_2";
  BrindleCore::Asset::VersionManager::Instance()->SetRemoteVersion(remote);
  EXPECT_TRUE(Localization().IsLanguageCheckRequired());
  Localization().SaveLanguageCheckResult();
  EXPECT_EQ(prefs.GetString(LocalizationManager::languageCheckKey), "1.4.2");
  EXPECT_FALSE(Localization().IsLanguageCheckRequired());
  EXPECT_TRUE(prefs.Save());
  EXPECT_TRUE(prefs.WriteProblem().empty());
}

}  // namespace
}  // namespace configtest
