// The path rules of MainUtils by resource kind.
#include "config/MainUtils.h"
#include "config/UtilsProject.h"

#include <array>
#include <optional>
#include <string>

namespace {

// Per kind: the fixed name part (empty: the name given), and the folder of its file in the
// shared folders and in a map's folder (nullopt: the kind has none there).
struct KindRule {
  std::string_view word;
  std::string_view prefix;  // before the name given (DeviceGroup)
  std::optional<std::string_view> sharedFolder;
  std::optional<std::string_view> mapFile;  // folder, the name part, then mapExtension
  std::string_view mapExtension = ".prefab";
};

constexpr std::array<KindRule, 11> kRules = {{
    {"MainCamera", {}, "Prefabs/", std::nullopt},    // Camera
    {"Map", {}, std::nullopt, "Prefabs/"},           // Map
    {{}, {}, std::nullopt, "Prefabs/"},              // Device
    {{}, "Group_", std::nullopt, "Prefabs/"},        // DeviceGroup
    {"Item", {}, "Prefabs/", std::nullopt},          // Item
    {"ItemFly", {}, "Prefabs/", std::nullopt},       // ItemFly
    {{}, {}, "Prefabs/", std::nullopt},              // Vfx
    {{}, {}, "Guests/", std::nullopt},               // Role
    {{}, {}, std::nullopt, "NurseItem/", ".png"},    // NurseItem
    {{}, {}, "UI/Prefabs/", std::nullopt},           // UI
    {{}, {}, std::nullopt, "Upgrade/"},              // UIUpgrade
}};

[[noreturn]] void ThrowKind(eResType t) {
  throw BrindleCore::Config::ArgumentOutOfRangeError("t", std::to_string(static_cast<std::int32_t>(t)));
}

const KindRule& RuleOf(eResType t) {
  const auto index = static_cast<std::int32_t>(t);
  if (index < 0 || index >= static_cast<std::int32_t>(kRules.size())) ThrowKind(t);
  return kRules[static_cast<std::size_t>(index)];
}

}  // namespace

std::string MainUtils::ResGetName(eResType t, std::string_view name) {
  const KindRule& rule = RuleOf(t);
  if (!rule.word.empty()) return std::string(rule.word);
  return std::string(rule.prefix) + std::string(name);
}

std::string MainUtils::ResGetFilePath(eResType t, std::string_view name, std::int32_t mapID) {
  const KindRule& rule = RuleOf(t);
  if (!rule.sharedFolder) ThrowKind(t);
  const std::string part = ResGetName(t, name);
  if (t == eResType::Role && mapID != -1) {
    return Wardline::UtilsProject::getPath("Games/Game" + std::to_string(mapID) + "/Guests/" + part + ".prefab");
  }
  return Wardline::UtilsProject::getPath(std::string(*rule.sharedFolder) + part + ".prefab");
}

std::string MainUtils::ResGetFilePathMap(std::int32_t mapId, eResType t, std::string_view name) {
  const KindRule& rule = RuleOf(t);
  if (!rule.mapFile) ThrowKind(t);
  return Wardline::UtilsProject::getPathMap(
      mapId, std::string(*rule.mapFile) + ResGetName(t, name) + std::string(rule.mapExtension));
}
