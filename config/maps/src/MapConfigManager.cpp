/*
 * Provides the map design manager's instance, its table paths and names, and the raw JSON text of
 * a single table.
 */
#include "config/MapConfigManager.h"

#include "config/UtilsProject.h"

namespace Wardline::Config::Map {

namespace {

// The unnamed argument serves only to deduce Rows; the names come out in the order of that pack.
template <class... Rows>
std::vector<std::string> KeysOf(BrindleCore::Config::RowTypes<Rows...>) {
  return {Rows::TableName()...};
}

}  // namespace

ConfigManager& ConfigManager::Instance() {
  static ConfigManager* const instance = new ConfigManager();  // never destroyed
  return *instance;
}

std::string internal::MapDesignIdentity::Path(std::int32_t id, std::string_view table) {
  return UtilsProject::getPathMap(id, "Config/" + std::string(table) + ".json");
}

// Bypasses the indexed tables and leaves them untouched. A missing or blank text gives "[]", which
// still parses as an empty table; only the blank one is logged.
std::string ConfigManager::loadJson(std::int32_t mapId, std::string_view subModule) {
  const std::string path = internal::MapDesignIdentity::Path(mapId, subModule);
  const std::shared_ptr<engine::TextAsset> text = BrindleCore::Config::LoadTableText(path, false);
  if (text == nullptr) return "[]";
  if (BrindleCore::Config::internal::TableBody(text->Text()).empty()) {
    LogEmptyMapTable(path, false);
    return "[]";
  }
  return std::string(text->Text());
}

const std::vector<std::string>& ConfigManager::TableKeys() {
  static const std::vector<std::string> keys = KeysOf(MapDesignRows{});
  return keys;
}

}  // namespace Wardline::Config::Map
