// The decoration bundles of the live events: the bundle name of each event type that has
// one, the list of event types whose bundle the game logic checks before use, and the
// bundle's path. Constant tables; any thread.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ActivityDecoDownloadManager {
 public:
  // Event type -> bundle name, e.g. "OPS_EVENT_TYPE_XMAS2021" -> "christmas".
  static const std::map<std::string, std::string, std::less<>>& ActivityResFileName();
  // The event types of ActivityResFileName in their fixed order.
  static const std::vector<std::string>& NeedCheckActivityDecoResList();

  // The one object, made on first use; it holds no state of its own.
  static ActivityDecoDownloadManager& Instance();

  // The lower-cased bundle name of the event type; "" for an empty, missing or unknown type.
  static std::string GetActivityResFileName(std::optional<std::string_view> activityType);
  // "Prefabs/Decoration/Building/" + bundle name + ".ab"; "" when the bundle name is.
  static std::string GetActivityDecoResPath(std::optional<std::string_view> activityType);

 private:
  ActivityDecoDownloadManager() = default;
};
