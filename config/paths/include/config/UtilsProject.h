// The path rules of the game's map folders: a file name under "Game/" without its
// extension, in a map's folder or a named map folder, a resource loaded by such a path,
// and the localised-text shortcut. Pure text operations from any thread; LoadResource and
// GetString on the main thread.
#pragma once

#include "assets/ResourcesManager.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Wardline {

class UtilsProject {
 public:
  UtilsProject() = delete;

  // "Game/" + fileName, cut before the last "." of the whole text, also one inside a
  // folder name ("Games/Game1.5/x" gives "Game/Games/Game1"; "a.b.json" gives "Game/a.b").
  // Throws BrindleCore::Config::ArgumentOutOfRangeError when the text holds no ".".
  static std::string getPath(std::string_view fileName);
  // getPath of "Games/Game" + the map + "/" + fileName (the map number in decimal).
  static std::string getPathMap(std::int32_t mapId, std::string_view fileName);
  static std::string getPathMap(std::string_view mapName, std::string_view fileName);
  // getPath of "Games/" + mapName + "/" + fileName.
  static std::string getPathConfig(std::string_view mapName, std::string_view fileName);

  // The resources manager's synchronous load of `path` as T, not forced from a bundle and
  // not kept in its object cache; null when there is no such resource (the manager logs).
  template <class T>
  static std::shared_ptr<T> LoadResource(std::string_view path) {
    return BrindleCore::Asset::ResourcesManager::Instance()->LoadResource<T>(path, false, false);
  }

  // The localised text of `k` (LocalizedTextSource.h), with `args` formatted in when there
  // are any; nullopt for an empty key.
  static std::optional<std::string> GetString(std::string_view k, std::span<const std::string> args = {});
};

}  // namespace Wardline
