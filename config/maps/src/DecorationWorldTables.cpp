/*
 * Supplies the process-wide instances of two table managers and the paths their tables are read
 * from.
 */
#include "config/DecorationWorldTables.h"

namespace Decoration::Config {

Worlds::ConfigManager& Worlds::ConfigManager::Instance() {
  static ConfigManager* const instance = new ConfigManager();  // never destroyed
  return *instance;
}

// The id is ignored, so each id leads to the same files.
std::string Worlds::internal::WorldsIdentity::Path(std::int32_t, std::string_view table) {
  return "Home/Homes/Config/" + std::string(table);
}

World::ConfigManager& World::ConfigManager::Instance() {
  static ConfigManager* const instance = new ConfigManager();  // never destroyed
  return *instance;
}

// Id 3 with table "x" gives "Home/Homes/Home3/Config/x"; no extension is added here.
std::string World::internal::WorldIdentity::Path(std::int32_t id, std::string_view table) {
  return "Home/Homes/Home" + std::to_string(id) + "/Config/" + std::string(table);
}

}  // namespace Decoration::Config
