/*
 * Turns locale table texts into maps from key to text and resolves keys through them. Loading
 * reads a text resource into rows, which BuildTable moves into a map stored under the locale. A
 * lookup goes through Resolve, which searches the layers and hands a text with references to
 * ExpandText, which calls Resolve again for the names it finds; one Expansion travels through that
 * recursion to stop cycles and reuse results. The tips are resolved by the same path, so
 * LoadBakLocale and InitConfigs store their tables before they call PickupLocale.
 */
#include "config/LocaleConfigManager.h"

#include "assets/ResourcesManager.h"
#include "config/ConfigErrors.h"
#include "config/LocalizationManager.h"
#include "config/MainUtils.h"
#include "config/OpUtils.h"
#include "config/ReplaceLocalConfigManager.h"
#include "config/TableReader.h"
#include "core/DebugUtil.h"
#include "core/TableManager.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "network/ChangeableConfig.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace Quillmoor::Config {
namespace {

constexpr std::string_view kMainPrefix = "Configs/LocaleConfig/locale_";
constexpr std::string_view kFallbackPrefix = "Configs/LocaleConfig/locale_loading_";

// Calls `visit(name)` for each reference "%{name}" of `text`, left to right, without
// overlapping: the name is one character or more, none of them a line break, up to the
// first "}" after its first character.
template <class Visit>
void ForEachReference(std::string_view text, Visit&& visit) {
  std::size_t at = 0;
  while ((at = text.find("%{", at)) != std::string_view::npos) {
    const std::size_t name = at + 2;
    // The search starts one character after the name's first, so a name is never empty and may
    // itself begin with "}".
    const std::size_t close = name < text.size() && text[name] != '\n' ? text.find_first_of("}\n", name + 1)
                                                                      : std::string_view::npos;
    if (close == std::string_view::npos || text[close] == '\n') {
      // A failed match moves on by one character only, so a later reference is still found: in
      // "%{a", a line break, "%{b}", the first opening fails at the break and b is visited.
      ++at;
      continue;
    }
    visit(text.substr(name, close - name));
    at = close + 1;
  }
}

// The table of `rows` in order (their texts moved out), a later key replacing an earlier
// one. A row without a key is skipped, and logged with its value when `logKeyless`.
LocaleTable BuildTable(std::vector<LocaleItemConfig>& rows, bool logKeyless) {
  LocaleTable table;
  table.reserve(rows.size());
  for (LocaleItemConfig& row : rows) {
    // A null key and an empty key both count as missing.
    if (!row.Key || row.Key->empty()) {
      if (logKeyless) {
        BrindleCore::DebugUtil::LogError("locale row without a key: key '{0}', value '{1}'", row.Key.value_or(""),
                                         row.Value.value_or(""));
      }
      continue;
    }
    // The rows were read for this table alone: their texts move into it.
    table.insert_or_assign(std::move(*row.Key), row.Value ? std::move(*row.Value) : std::string());
  }
  return table;
}

// The text stored under `key` in `tables`' table for `locale`, or null.
const std::string* FindText(const LocaleTables& tables, std::string_view locale, std::string_view key) {
  // A null result means that there is no entry, which differs from a pointer to an empty text. The
  // pointer leads into the table itself, so it must not be kept across a reload of that locale.
  const auto table = tables.find(locale);
  if (table == tables.end()) return nullptr;
  const auto entry = table->second.find(key);
  return entry != table->second.end() ? &entry->second : nullptr;
}

// Releases a table text through the resources manager and the engine when it goes. A
// resources manager that is not awake yet holds no reference to drop, and waking it here
// would turn the asset settings to bundles before start-up's resource update has run: then
// only the asset is unloaded.
struct ReleaseAfterRead {
  // Both members only refer to things owned elsewhere, so the path string and the shared asset
  // must be declared before this object; it is then destroyed first, also when reading the table
  // throws.
  std::string_view path;
  engine::Object* asset;
  ~ReleaseAfterRead() {
    engine::Runtime* runtime = engine::Runtime::Current();
    const bool managerAwake =
        runtime != nullptr && runtime->FindFirstObjectOfType<BrindleCore::Asset::ResourcesManager>() != nullptr;
    OpUtils::ReleaseRes(managerAwake ? path : std::string_view(), asset);
  }
};

}  // namespace

// `active` works as a stack in which ExpandText looks for cycles and measures depth. `resolved`
// keeps finished values, so a name used by several texts of one lookup is worked out once.
struct LocaleConfigManager::Expansion {
  std::vector<std::string> active;                                   // the keys being expanded
  std::unordered_map<std::string, std::string, LocaleKeyHash, std::equal_to<>> resolved;  // in this call
};

const std::vector<std::string> LocaleConfigManager::tips = [] {
  std::vector<std::string> keys;
  for (int i = 1; i <= 12; ++i) keys.push_back("&key.UI_tips_text" + std::to_string(i));
  return keys;
}();

LocaleConfigManager* LocaleConfigManager::Instance() {
  // The instance is never deleted, so code that runs during program exit can still use it.
  static LocaleConfigManager* const instance = new LocaleConfigManager();
  return instance;
}

void LocaleConfigManager::LoadBakLocale() {
  if (loadedFromApp) return;
  engine::Runtime* runtime = engine::Runtime::Current();
  for (const std::string& locale : LocalizationManager::supportedLocale) {
    const std::string path = std::string(kFallbackPrefix) + locale;
    const std::shared_ptr<engine::TextAsset> asset =
        runtime != nullptr ? runtime->GetResources().Load<engine::TextAsset>(path) : nullptr;
    if (asset == nullptr) continue;
    const ReleaseAfterRead release{path, asset.get()};
    const std::string builtIn(asset->Text());
    const std::optional<std::string> text =
        BrindleCore::Asset::ChangeableConfig::Instance()->AddChangeableConfig("locale_" + locale, builtIn);
    BrindleCore::Config::Table<LocaleItemConfig> rows;
    try {
      rows = BrindleCore::Config::ReadTable<LocaleItemConfig>(text.value_or(""), path);
    } catch (const BrindleCore::Config::TableReadError& error) {
      // When the text equals the built-in one, a second read would fail the same way, so the error
      // goes to the caller.
      if (text == builtIn) throw;
      // The remote value replaces a table the app ships; one that is no table must not
      // keep the loading screen from its texts.
      BrindleCore::DebugUtil::LogError("the remote value of locale_{0} is no locale table, the built-in one is used: {1}",
                                       locale, std::string(error.what()));
      // This read can throw as well; the exception then leaves the function with the loaded flag
      // still false.
      rows = BrindleCore::Config::ReadTable<LocaleItemConfig>(builtIn, path);
    }
    if (rows != nullptr && !rows->empty()) bakLocaleConfigs.insert_or_assign(locale, BuildTable(*rows, false));
  }
  PickupLocale();
  // Set last, so that a call ended by an exception is repeated in full by the next one.
  loadedFromApp = true;
}

void LocaleConfigManager::InitConfigs() {
  const std::string& current = LocalizationManager::Instance()->GetCurrentLocale();
  for (const std::string& locale : LocalizationManager::supportedLocale) {
    // A locale whose text was missing or empty stays out of the map, so the next call tries it
    // again; a loaded one is not read twice.
    if (locale == current && !localeConfigs.contains(locale)) LoadLocalConfig(locale);
  }
  PickupLocale();
}

void LocaleConfigManager::LoadLocalConfig(const std::string& locale) {
  const std::string path = std::string(kMainPrefix) + locale;
  const std::shared_ptr<engine::TextAsset> asset = BrindleCore::Config::LoadTableText(path, false);
  if (asset == nullptr) {
    BrindleCore::Config::LogLoadErrorToDebugUtil(path);
    return;
  }
  const ReleaseAfterRead release{path, asset.get()};
  const BrindleCore::Config::Table<LocaleItemConfig> rows =
      BrindleCore::Config::ReadTable<LocaleItemConfig>(asset->Text(), path);
  // The stored table is replaced only after the whole text has been read, so a read error leaves
  // the old one in use.
  if (rows != nullptr && !rows->empty()) localeConfigs.insert_or_assign(locale, BuildTable(*rows, true));
}

std::string LocaleConfigManager::GetLocalString(std::string_view key, std::string_view locale) {
  // A new Expansion for each lookup means that no result outlives the call, and changed tables
  // show at once.
  Expansion expansion;
  return Resolve(key, locale, expansion);
}

std::string LocaleConfigManager::ReplaceKeyVlaue(const LocaleTables& tables, std::string_view locale,
                                                 std::string_view key) {
  const std::string* stored = FindText(tables, locale, key);
  if (stored == nullptr) return {};
  Expansion expansion;
  // The key is entered by hand because Resolve is bypassed here; without it, a text that refers to
  // its own key would be expanded once more before the cycle is noticed. Names inside the text are
  // looked up in all layers, not only in `tables`.
  expansion.active.emplace_back(key);
  return ExpandText(*stored, locale, expansion);
}

std::string LocaleConfigManager::Resolve(std::string_view key, std::string_view locale, Expansion& expansion) {
  const std::string* stored = FindText(ReplaceLocalConfigManager::Instance()->GetLocaleConfigs(), locale, key);
  // Only a missing entry leads to the next layer; an empty text in the main table is a hit and
  // hides the fallback text.
  if (stored == nullptr) stored = FindText(localeConfigs, locale, key);
  if (stored == nullptr) stored = FindText(bakLocaleConfigs, locale, key);
  if (stored == nullptr) return std::string(key);
  if (stored->find("%{") == std::string::npos) return *stored;  // no references: nothing to track
  expansion.active.emplace_back(key);
  std::string text = ExpandText(*stored, locale, expansion);
  expansion.active.pop_back();
  return text;
}

std::string LocaleConfigManager::ExpandText(const std::string& stored, std::string_view locale, Expansion& expansion) {
  std::string result = stored;
  // Names are taken from `stored`, which stays unchanged, while the replacing happens in `result`,
  // so the views remain valid. For "%{a} and %{a}" the first visit replaces both and the second
  // finds nothing left to do.
  ForEachReference(stored, [&](std::string_view name) {
    const std::string pattern = "%{" + std::string(name) + "}";
    if (result.find(pattern) == std::string::npos) return;  // an earlier match replaced it
    std::string value;
    if (const auto done = expansion.resolved.find(name); done != expansion.resolved.end()) {
      value = done->second;
    } else if (std::find(expansion.active.begin(), expansion.active.end(), name) != expansion.active.end()) {
      LogCycleOnce(locale, name, "refers back to itself");
      value = std::string(name);
    } else if (static_cast<int>(expansion.active.size()) > kMaxReferenceDepth) {
      LogCycleOnce(locale, name, "lies deeper than the references may nest");
      value = std::string(name);
    } else {
      value = Resolve(name, locale, expansion);
      // Only values from Resolve are kept. The bare names chosen above depend on the place in the
      // chain, so they are not stored for other places.
      expansion.resolved.insert_or_assign(std::string(name), value);
    }
    std::size_t count = 0;
    for (std::size_t at = result.find(pattern); at != std::string::npos; at = result.find(pattern, at + 1)) ++count;
    // The first test keeps the unsigned subtraction from wrapping. Three uses of "%{a}" (4 bytes)
    // with a value of 104 bytes add 3 * 100 = 300 bytes. The bare name is always 3 bytes shorter
    // than its pattern, so falling back to it cannot lengthen the text.
    if (value.size() > pattern.size() &&
        result.size() + count * (value.size() - pattern.size()) > kMaxExpandedBytes) {
      LogCycleOnce(locale, name, "would make the text longer than the references may");
      value = std::string(name);
    }
    std::string replaced;
    replaced.reserve(result.size());
    std::size_t from = 0;
    // The search resumes behind each replaced pattern in the old text, so a value that contains
    // the same pattern is not expanded again and the loop ends.
    for (std::size_t at = result.find(pattern); at != std::string::npos; at = result.find(pattern, from)) {
      replaced.append(result, from, at - from);
      replaced += value;
      from = at + pattern.size();
    }
    replaced.append(result, from);
    result = std::move(replaced);
  });
  return result;
}

void LocaleConfigManager::LogCycleOnce(std::string_view locale, std::string_view key, std::string_view why) {
  // The reason is not part of the pair, so a name logged as a cycle is not logged again for depth
  // or length.
  if (!loggedCycles_.emplace(std::string(locale), std::string(key)).second) return;
  BrindleCore::DebugUtil::LogError("locale {0}: the reference to '{1}' {2}; its name is shown in its place",
                                   std::string(locale), std::string(key), std::string(why));
}

LocaleTable& LocaleConfigManager::GetCurrenLocalFileDic() {
  const std::string& current = LocalizationManager::Instance()->GetCurrentLocale();
  const auto main = localeConfigs.find(current);
  if (main == localeConfigs.end()) throw BrindleCore::Config::KeyNotFoundError(current);
  if (const auto fallback = bakLocaleConfigs.find(current); fallback != bakLocaleConfigs.end()) {
    // The merge changes the stored table, so later lookups find the added keys in the main layer.
    MainUtils::Merge(&main->second, &fallback->second);
  }
  return main->second;
}

void LocaleConfigManager::PickupLocale() {
  localTipsDict.clear();
  const LocalizationManager& localization = *LocalizationManager::Instance();
  for (const std::string& locale : LocalizationManager::supportedLocale) {
    std::vector<std::string> texts;
    texts.reserve(tips.size());
    // Texts keep the order of `tips`, so equal indexes belong together. A tip that no layer holds
    // appears as its stripped key, such as "UI_tips_text1".
    for (const std::string& key : tips) texts.push_back(localization.GetLocalizedString(key, locale));
    localTipsDict.insert_or_assign(locale, std::move(texts));
  }
}

void LocaleConfigManager::ResetForTesting() {
  localeConfigs.clear();
  bakLocaleConfigs.clear();
  loadedFromApp = false;
  loggedCycles_.clear();
  localTipsDict.clear();
}

}  // namespace Quillmoor::Config
