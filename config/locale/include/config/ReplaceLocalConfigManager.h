// The run-time override strings: multi-language rows (AddedI18nConfig) that the game logic
// adds, kept per supported locale, consulted before the locale tables
// (LocaleConfigManager::GetLocalString). Main thread, but for Instance, which any thread
// may call.
#pragma once

#include "config/ConfigRow.h"
#include "config/LocaleConfigManager.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Quillmoor::Config {

#define BRINDLE_ADDED_I18N_COLUMNS(C)                                                                   \
  C(std::optional<std::string>, Key)                                                                    \
  C(std::optional<std::string>, En) C(std::optional<std::string>, De) C(std::optional<std::string>, Fr) \
  C(std::optional<std::string>, Kr) C(std::optional<std::string>, Jp) C(std::optional<std::string>, Pt) \
  C(std::optional<std::string>, Es) C(std::optional<std::string>, It) C(std::optional<std::string>, Id) \
  C(std::optional<std::string>, Ru) C(std::optional<std::string>, Vi) C(std::optional<std::string>, Tr) \
  C(std::optional<std::string>, Th) C(std::optional<std::string>, Nl) C(std::optional<std::string>, Zh) \
  C(std::optional<std::string>, Zht)
// A key with its text in each of sixteen languages.
BRINDLE_CONFIG_ROW(AddedI18nConfig, BRINDLE_ADDED_I18N_COLUMNS);

// The column of the language `code` with its first letter upper-cased ("id" gives Id,
// "zht" Zht); a missing code and any other code give En.
const std::optional<std::string>& GetI18nString(const AddedI18nConfig& row, std::optional<std::string_view> code);

}  // namespace Quillmoor::Config

namespace Quillmoor {

class ReplaceLocalConfigManager {
 public:
  // The one instance, created on first use (any thread).
  static ReplaceLocalConfigManager* Instance();

  // Locale -> its override table.
  const Config::LocaleTables& GetLocaleConfigs() const { return localeConfigs; }

  // For each row in order and, within it, each supported locale in order: makes sure the
  // locale has an override table and stores the row's text for the locale (GetI18nString)
  // under its Key, replacing an earlier one; an empty or missing text is logged as an
  // error naming the locale and the key and adds nothing. A row without a Key is logged and
  // skipped. Nothing is ever removed.
  void AddedI18nConfigs(std::span<const Config::AddedI18nConfig> rows);

  // Forgets every override. Tests only.
  void ResetForTesting() { localeConfigs.clear(); }

 private:
  ReplaceLocalConfigManager() = default;

  Config::LocaleTables localeConfigs;
};

}  // namespace Quillmoor
