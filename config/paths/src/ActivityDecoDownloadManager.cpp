/*
 * One constant table of event types and bundle names feeds two function-local containers: a map
 * for lookup by type and a vector that keeps the table's order. GetActivityDecoResPath builds on
 * GetActivityResFileName, which searches the map. An empty string means "no bundle" all the way
 * through, so callers test for that and not for an exception. Adding a row to the table extends
 * both containers; the array's size must change with it.
 */
#include "config/ActivityDecoDownloadManager.h"

#include "engine/Text.h"

#include <array>
#include <utility>

namespace {

// The event types with a decoration bundle, in their fixed order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kBundles = {{
    {"OPS_EVENT_TYPE_BATTLE_PASS", "battlepass"},
    {"OPS_EVENT_TYPE_BATTLE_PASS_2", "battlepass2"},
    {"OPS_EVENT_TYPE_BATTLE_PASS_3", "battlepass3"},
    {"OPS_EVENT_TYPE_BATTLE_PASS_4", "battlepass4"},
    {"OPS_EVENT_TYPE_SPRING_DAY", "springday"},
    {"OPS_EVENT_TYPE_SUMMER_DAY", "summerday"},
    {"OPS_EVENT_TYPE_HALLOWEEN2021", "halloween"},
    {"OPS_EVENT_TYPE_XMAS2021", "christmas"},
}};

}  // namespace

const std::map<std::string, std::string, std::less<>>& ActivityDecoDownloadManager::ActivityResFileName() {
  // Built by the first call and constant afterwards; the language makes that initialisation safe
  // across threads. The transparent std::less<> lets find take a string_view without building a
  // std::string.
  static const std::map<std::string, std::string, std::less<>> names = [] {
    std::map<std::string, std::string, std::less<>> out;
    for (const auto& [type, bundle] : kBundles) out.emplace(type, bundle);
    return out;
  }();
  return names;
}

const std::vector<std::string>& ActivityDecoDownloadManager::NeedCheckActivityDecoResList() {
  static const std::vector<std::string> types = [] {
    std::vector<std::string> out;
    for (const auto& [type, bundle] : kBundles) out.emplace_back(type);
    return out;
  }();
  return types;
}

ActivityDecoDownloadManager& ActivityDecoDownloadManager::Instance() {
  static ActivityDecoDownloadManager instance;
  return instance;
}

std::string ActivityDecoDownloadManager::GetActivityResFileName(std::optional<std::string_view> activityType) {
  // The optional is tested first, since reading through an empty one is undefined.
  if (!activityType || activityType->empty()) return {};
  const auto& names = ActivityResFileName();
  const auto found = names.find(*activityType);
  return found == names.end() ? std::string() : engine::LowerAscii(found->second);
}

std::string ActivityDecoDownloadManager::GetActivityDecoResPath(std::optional<std::string_view> activityType) {
  const std::string bundle = GetActivityResFileName(activityType);
  // Without this test an unknown type would give the path "Prefabs/Decoration/Building/.ab".
  if (bundle.empty()) return {};
  return "Prefabs/Decoration/Building/" + bundle + ".ab";
}
