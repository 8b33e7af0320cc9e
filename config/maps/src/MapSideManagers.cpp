/*
 * Gives three managers their process-wide instances and builds the paths of their tables. JsonName
 * makes the common "Config/<table>.json" tail, and a UtilsProject call places it under the folder
 * of the manager concerned.
 */
#include "config/GuestCollectConfigManager.h"
#include "config/MapCommonConfigManager.h"
#include "config/MapCopyConfigManager.h"
#include "config/UtilsProject.h"

namespace Wardline::Config {

namespace {
std::string JsonName(std::string_view table) { return "Config/" + std::string(table) + ".json"; }
}  // namespace

MapCopy::ConfigManager& MapCopy::ConfigManager::Instance() {
  static ConfigManager* const instance = new ConfigManager();  // never destroyed
  return *instance;
}

// The id plays no part, so a load for another id asks for the same files.
std::string MapCopy::internal::MapCopyIdentity::Path(std::int32_t, std::string_view table) {
  return UtilsProject::getPathMap("MapCopy", JsonName(table));
}

GuestCollect::ConfigManager& GuestCollect::ConfigManager::Instance() {
  static ConfigManager* const instance = new ConfigManager();  // never destroyed
  return *instance;
}

std::string GuestCollect::internal::GuestCollectIdentity::Path(std::int32_t, std::string_view table) {
  return UtilsProject::getPathConfig("GameGuestCollect", JsonName(table));
}

MapCommon::ConfigManager& MapCommon::ConfigManager::Instance() {
  static ConfigManager* const instance = new ConfigManager();  // never destroyed
  return *instance;
}

// No id is taken at all here. Table "x" passes "Games/GameCommon/Config/x.json" to getPath, with
// the folder spelled out in this line.
std::string MapCommon::ConfigManager::Identity::Path(std::string_view table) {
  return UtilsProject::getPath("Games/GameCommon/" + JsonName(table));
}

}  // namespace Wardline::Config
