/*
 * Turns resource file names into extension-less paths under "Game/" and answers localized text
 * lookups. The path methods form a chain: the map id becomes text, then a "Game<id>" folder, then
 * a path below "Games/", and getPath adds the root and cuts the extension. GetString asks
 * whichever text source holds the slot at the moment of the call.
 */
#include "config/UtilsProject.h"

#include "config/ConfigErrors.h"
#include "config/LocalizedTextSource.h"
#include "core/Registered.h"

#include <string>
#include <utility>

namespace BrindleCore::Config {
namespace {

// Until the localisation service registers: a key is its own text.
class KeyAsText final : public ILocalizedTextSource {
 public:
  std::optional<std::string> GetLocalizedString(std::string_view key) override {
    if (key.empty()) return std::nullopt;
    return std::string(key);
  }
  std::optional<std::string> GetLocalizedStringWithFormats(std::string_view key,
                                                           std::span<const std::string> /*args*/) override {
    // The arguments are dropped, so placeholders in a key come back unfilled.
    return GetLocalizedString(key);
  }
};

using LocalizedTextSlot = Registered<ILocalizedTextSource, KeyAsText>;

}  // namespace

void SetLocalizedTextSource(std::shared_ptr<ILocalizedTextSource> source) {
  LocalizedTextSlot::Set(std::move(source));
}

ILocalizedTextSource& GetLocalizedTextSource() { return LocalizedTextSlot::Get(); }

}  // namespace BrindleCore::Config

namespace Wardline {

std::string UtilsProject::getPath(std::string_view fileName) {
  std::string path = "Game/";
  path += fileName;
  // Cuts from the last dot only: "Prefabs/Item.prefab" becomes "Game/Prefabs/Item". A name without
  // a dot throws.
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) {
    throw BrindleCore::Config::ArgumentOutOfRangeError("length", path,
                                                       "The path has no extension to cut.");
  }
  path.resize(dot);
  return path;
}

std::string UtilsProject::getPathMap(std::int32_t mapId, std::string_view fileName) {
  return getPathMap(std::to_string(mapId), fileName);
}

std::string UtilsProject::getPathMap(std::string_view mapName, std::string_view fileName) {
  return getPathConfig("Game" + std::string(mapName), fileName);
}

// For map 3 and "Prefabs/Map.prefab" the final result is "Game/Games/Game3/Prefabs/Map".
std::string UtilsProject::getPathConfig(std::string_view mapName, std::string_view fileName) {
  std::string path = "Games/";
  path += mapName;
  path += '/';
  path += fileName;
  return getPath(path);
}

std::optional<std::string> UtilsProject::GetString(std::string_view k, std::span<const std::string> args) {
  BrindleCore::Config::ILocalizedTextSource& source = BrindleCore::Config::GetLocalizedTextSource();
  if (!args.empty()) return source.GetLocalizedStringWithFormats(k, args);
  return source.GetLocalizedString(k);
}

}  // namespace Wardline
