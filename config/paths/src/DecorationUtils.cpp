/*
 * Joins fixed folder names with a world number, an area number or a caller's text, and checks
 * neither the text nor whether the path exists. The paths of a numbered world share one helper;
 * the others start directly at ResPathRoot.
 */
#include "config/DecorationUtils.h"

namespace Decoration {
namespace {

// ResPathWorld + worldId + "/Prefabs/" + rest.
std::string WorldPrefabs(std::int32_t worldId, std::string_view rest) {
  std::string path(Utils::ResPathWorld);
  path += std::to_string(worldId);
  path += "/Prefabs/";
  path += rest;
  return path;
}

}  // namespace

std::string Utils::PathSpriteAtlas() { return std::string(ResPathRoot) + "/SpriteAtlas"; }

std::string Utils::PathPrefabMap(std::int32_t worldId) { return WorldPrefabs(worldId, "Map"); }

std::string Utils::PathPrefabArea(std::int32_t worldId, std::int32_t areaId) {
  std::string path = WorldPrefabs(worldId, "Area");
  // Area 0 is a real area: world 2 with area 0 gives "Home/Homes/Home2/Prefabs/Area/0", while -1
  // gives the folder "Home/Homes/Home2/Prefabs/Area".
  if (areaId >= 0) path += "/" + std::to_string(areaId);
  return path;
}

std::string Utils::PathPrefabBuilding(std::int32_t worldId, bool /*isDefault*/) {
  return WorldPrefabs(worldId, "Building/");
}

std::string Utils::PathPrefabBuilding(std::string_view activityType) {
  return std::string(ResPathRoot) + "/Activity/Prefabs/Building/" + std::string(activityType);
}

std::string Utils::PathPrefabSkeletons(std::string_view filePath) {
  return std::string(ResPathRoot) + "/Skeletons" + std::string(filePath);
}

}  // namespace Decoration
