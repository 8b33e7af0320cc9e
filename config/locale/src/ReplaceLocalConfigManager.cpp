/*
 * Merges extra string rows into per-locale tables. Each row carries one text per language, and
 * AddedI18nConfigs spreads it over the tables of the supported locales, using GetI18nString to
 * pick the column.
 */
#include "config/ReplaceLocalConfigManager.h"

#include "config/LocalizationManager.h"
#include "core/DebugUtil.h"

#include <array>
#include <utility>

namespace Quillmoor::Config {
namespace {

using Column = std::optional<std::string> AddedI18nConfig::*;

// The sixteen text columns by the word their code upper-cases to.
constexpr std::array<std::pair<std::string_view, Column>, 16> kColumns = {{
    {"En", &AddedI18nConfig::En}, {"De", &AddedI18nConfig::De}, {"Fr", &AddedI18nConfig::Fr},
    {"Kr", &AddedI18nConfig::Kr}, {"Jp", &AddedI18nConfig::Jp}, {"Pt", &AddedI18nConfig::Pt},
    {"Es", &AddedI18nConfig::Es}, {"It", &AddedI18nConfig::It}, {"Id", &AddedI18nConfig::Id},
    {"Ru", &AddedI18nConfig::Ru}, {"Vi", &AddedI18nConfig::Vi}, {"Tr", &AddedI18nConfig::Tr},
    {"Th", &AddedI18nConfig::Th}, {"Nl", &AddedI18nConfig::Nl}, {"Zh", &AddedI18nConfig::Zh},
    {"Zht", &AddedI18nConfig::Zht},
}};

}  // namespace

// "kr" becomes "Kr" and selects that column. A missing or unknown code falls back to En, but a
// known column that is empty is returned empty. The reference points into `row` and is valid only
// as long as the row is.
const std::optional<std::string>& GetI18nString(const AddedI18nConfig& row, std::optional<std::string_view> code) {
  if (code) {
    const std::string word = LocalizationManager::FirstCharToUpper(*code);
    for (const auto& [name, column] : kColumns) {
      if (name == word) return row.*column;
    }
  }
  return row.En;
}

}  // namespace Quillmoor::Config

namespace Quillmoor {

ReplaceLocalConfigManager* ReplaceLocalConfigManager::Instance() {
  static ReplaceLocalConfigManager* const instance = new ReplaceLocalConfigManager();
  return instance;
}

void ReplaceLocalConfigManager::AddedI18nConfigs(std::span<const Config::AddedI18nConfig> rows) {
  for (const Config::AddedI18nConfig& row : rows) {
    if (!row.Key) {
      BrindleCore::DebugUtil::LogError("an added string row has no Key; its texts are left out (En '{0}')",
                                       row.En.value_or(""));
      continue;
    }
    // Only supported locales are stored, so a row's Pt or Es text is not read here.
    for (const std::string& locale : LocalizationManager::supportedLocale) {
      // Creates the locale's table on first use, even if this text turns out empty.
      Config::LocaleTable& table = localeConfigs[locale];
      const std::optional<std::string>& text = Config::GetI18nString(row, locale);
      if (!text || text->empty()) {
        BrindleCore::DebugUtil::LogError("added string of locale {0} is empty, key = {1}", locale, *row.Key);
        continue;
      }
      // A later row with the same key replaces the earlier text; an empty one was skipped above
      // and leaves it standing.
      table.insert_or_assign(*row.Key, *text);
    }
  }
}

}  // namespace Quillmoor
