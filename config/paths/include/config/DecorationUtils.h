// The path rules of the decoration worlds: the folders of a world's maps, areas and
// buildings, the live events' buildings, the skeletons and the shared sprite atlas, and a
// resource loaded by such a path. Pure text operations from any thread; LoadResource on the
// main thread.
#pragma once

#include "config/UtilsProject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Decoration {

class Utils {
 public:
  Utils() = delete;

  static constexpr std::string_view ResPathRoot = "Home";
  static constexpr std::string_view ResPathWorld = "Home/Homes/Home";

  // "Home/SpriteAtlas".
  static std::string PathSpriteAtlas();
  // ResPathWorld + worldId + "/Prefabs/Map".
  static std::string PathPrefabMap(std::int32_t worldId);
  // ResPathWorld + worldId + "/Prefabs/Area", and "/" + areaId after it unless areaId < 0.
  static std::string PathPrefabArea(std::int32_t worldId, std::int32_t areaId);
  // ResPathWorld + worldId + "/Prefabs/Building/" whatever `isDefault` says; the caller
  // appends the building's name.
  static std::string PathPrefabBuilding(std::int32_t worldId, bool isDefault);
  // "Home/Activity/Prefabs/Building/" + activityType.
  static std::string PathPrefabBuilding(std::string_view activityType);
  // "Home/Skeletons" + filePath, no separator added.
  static std::string PathPrefabSkeletons(std::string_view filePath);

  // As Wardline::UtilsProject::LoadResource.
  template <class T>
  static std::shared_ptr<T> LoadResource(std::string_view path) {
    return Wardline::UtilsProject::LoadResource<T>(path);
  }
};

}  // namespace Decoration
