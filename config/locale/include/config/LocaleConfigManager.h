// The locale string tables: per locale a main table ("Configs/LocaleConfig/locale_<L>",
// through core's text-resource loader, not cached) and a fallback table for the loading
// screen ("Configs/LocaleConfig/locale_loading_<L>", built-in, its text replaceable by the
// remote configuration), consulted after the run-time overrides (ReplaceLocalConfigManager);
// keys resolved to text with references to other keys ("%{name}") expanded; the loading
// tips per locale. Main thread only.
#pragma once

#include "config/ConfigRow.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Quillmoor::Config {

#define BRINDLE_LOCALE_ITEM_COLUMNS(C) \
  C(std::optional<std::string>, Key)   \
  C(std::optional<std::string>, Value)
// One row of a locale table file.
BRINDLE_CONFIG_ROW(LocaleItemConfig, BRINDLE_LOCALE_ITEM_COLUMNS);

// Hashes texts and views alike, so a table is searched by a view without a copy.
struct LocaleKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Key -> text of one locale (a null text in the file is held as "").
using LocaleTable = std::unordered_map<std::string, std::string, LocaleKeyHash, std::equal_to<>>;
// Locale code -> its table.
using LocaleTables = std::map<std::string, LocaleTable, std::less<>>;

class LocaleConfigManager {
 public:
  // The twelve loading-tip keys "&key.UI_tips_text1" .. "&key.UI_tips_text12", in order.
  static const std::vector<std::string> tips;
  // Locale -> its tips resolved (PickupLocale).
  static inline std::map<std::string, std::vector<std::string>, std::less<>> localTipsDict;

  // Reference expansion stops a text at these bounds: a chain of references deeper than
  // kMaxReferenceDepth, or a text that would grow past kMaxExpandedBytes, keeps the names
  // of the references it has not expanded (as a reference to an unknown key does).
  static constexpr int kMaxReferenceDepth = 16;
  static constexpr std::size_t kMaxExpandedBytes = 64 * 1024;

  // The one instance, created on first use.
  static LocaleConfigManager* Instance();

  // Once per run: for each supported locale in order, the built-in text of its fallback
  // table (a missing one skipped) is registered with ChangeableConfig::AddChangeableConfig
  // under "locale_" + L, and the text that gives (the remote value when there is one) is
  // read as a table: its rows in order, a later key replacing an earlier one, rows without
  // a key skipped, stored as L's fallback table when it has rows. A remote text that does
  // not read as a table is logged and the built-in text read in its place. The text
  // resource is released (OpUtils::ReleaseRes). Then the tips are rebuilt (PickupLocale).
  // Throws TableReadError for a built-in text that is not a table; the locales before it
  // keep their tables, and the next call starts again.
  void LoadBakLocale();
  // Loads the current locale's main table when it is not loaded yet, then rebuilds the tips.
  // Throws TableReadError as LoadLocalConfig does.
  void InitConfigs();
  // Reads the main table of `locale` and stores it, replacing an older one, when it has
  // rows: a later key replaces an earlier one; a row without a key is logged as an error
  // with its value and skipped. A missing text is logged ("Load <path> error!"); it and an
  // empty table leave the tables as they were. Throws TableReadError for a text that is
  // not a table, the tables left as they were. The text resource is released.
  void LoadLocalConfig(const std::string& locale);

  // The text of `key` in `locale`: from the first layer whose table for the locale holds
  // the key (overrides, main table, fallback table), else the key itself. A null or empty
  // stored text gives "". Each "%{name}" in the stored text (the shortest run of one or
  // more characters other than a line break up to the next "}", matches taken left to
  // right without overlapping: "%{}x}" names "}x", "%{}" is none) has every occurrence
  // replaced by GetLocalString(name, locale), the name itself for a key no layer holds. A
  // name already being expanded (a cycle) becomes its bare name, logged once per locale and
  // name; the depth and length bounds above end the rest.
  std::string GetLocalString(std::string_view key, std::string_view locale);
  // The reference expansion step of GetLocalString: the text of `key` in `tables`' table for
  // `locale` with its references expanded. "" when the table lacks the key.
  std::string ReplaceKeyVlaue(const LocaleTables& tables, std::string_view locale, std::string_view key);

  // The current locale's main table after every entry of its fallback table that it lacks
  // has been added to it (MainUtils::Merge); the main table itself is changed and returned.
  // A locale without a fallback table merges nothing. Throws
  // BrindleCore::Config::KeyNotFoundError naming the locale when its main table is not
  // loaded.
  LocaleTable& GetCurrenLocalFileDic();

  // Rebuilds localTipsDict: for each supported locale in order, the tips resolved through
  // LocalizationManager::GetLocalizedString(key, locale), in key order.
  static void PickupLocale();

  const LocaleTables& LocaleConfigs() const { return localeConfigs; }
  const LocaleTables& BakLocaleConfigs() const { return bakLocaleConfigs; }
  bool LoadedFromApp() const { return loadedFromApp; }

  // Forgets every table, the loaded flag, the tips and the logged cycles. Tests only.
  void ResetForTesting();

 private:
  LocaleConfigManager() = default;

  // One top-level resolution: the keys being expanded, innermost last.
  struct Expansion;
  std::string Resolve(std::string_view key, std::string_view locale, Expansion& expansion);
  // `stored` with its references expanded.
  std::string ExpandText(const std::string& stored, std::string_view locale, Expansion& expansion);
  void LogCycleOnce(std::string_view locale, std::string_view key, std::string_view why);

  LocaleTables localeConfigs;
  LocaleTables bakLocaleConfigs;
  bool loadedFromApp = false;
  // (locale, key) pairs whose unbounded expansion has been logged.
  std::set<std::pair<std::string, std::string>, std::less<>> loggedCycles_;
};

}  // namespace Quillmoor::Config
