// The calls the API client makes into analytics and attribution: exception reports, the
// push channel's common game events, the heartbeat's attribution event. The analytics
// manager connects them; until then they go to a stand-in that does nothing. Main thread.
#pragma once

#include "bi.pb.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace BrindleCore::Network::API::internal {

class IAnalyticsHooks {
 public:
  virtual ~IAnalyticsHooks() = default;
  // BIManager.SendException: `error` with stack depth `depth`, tagged with the request or
  // push class name `protocol` (empty when there is none).
  virtual void SendException(const std::exception& error, int depth, std::string_view protocol) = 0;
  // BIManager.SendCommonGameEvent with no parameters.
  virtual void SendCommonGameEvent(Protocol::BiEventCommon::CommonGameEventType type) = 0;
  // BIManager.SendCommonGameEvent with its parameters, all texts (the save's profile events).
  // Hooks that do not report such events may leave it: the default drops the event.
  virtual void SendCommonGameEvent(Protocol::BiEventCommon::CommonGameEventType /*type*/,
                                   const std::vector<std::string>& /*params*/) {}
  // The attribution plug-in's TrackEvent(name, secondsInUTC, info), when the plug-in hub
  // holds the plug-in.
  virtual void TrackAttributionEvent(std::string_view name, std::int64_t secondsInUTC, std::string_view info) = 0;
};

// Installs `hooks`; null puts the do-nothing stand-in back. Shared: the analytics manager
// and this registry both hold it.
void SetAnalyticsHooks(std::shared_ptr<IAnalyticsHooks> hooks);
IAnalyticsHooks& GetAnalyticsHooks();

}  // namespace BrindleCore::Network::API::internal
