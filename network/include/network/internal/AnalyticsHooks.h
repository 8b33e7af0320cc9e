// The calls that lower code (the API client, the push channel, the save storage) makes
// into analytics and attribution: exception reports, common game events, the heartbeat's
// attribution event. By default they reach the analytics manager (BIManager) and, for the
// attribution event, the plug-in hub's attribution plug-in when the hub holds one; tests
// install recorders instead. Main thread.
#pragma once

#include "protocol/CommonGameEventType.h"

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
  virtual void SendCommonGameEvent(Protocol::BiEventCommon_CommonGameEventType type) = 0;
  // BIManager.SendCommonGameEvent with the parameters `args`, in order. The default
  // hands the type to the form above (without the parameters), so recorders that only
  // know that form still see every event.
  virtual void SendCommonGameEvent(Protocol::BiEventCommon_CommonGameEventType type,
                                   const std::vector<std::string>& args) {
    static_cast<void>(args);
    SendCommonGameEvent(type);
  }
  // The attribution plug-in's TrackEvent(name, secondsInUTC, info), when the plug-in hub
  // holds the plug-in.
  virtual void TrackAttributionEvent(std::string_view name, std::int64_t secondsInUTC, std::string_view info) = 0;
};

// Installs `hooks`; null puts the analytics manager back. Shared: the installer and this
// registry both hold it.
void SetAnalyticsHooks(std::shared_ptr<IAnalyticsHooks> hooks);
IAnalyticsHooks& GetAnalyticsHooks();

}  // namespace BrindleCore::Network::API::internal
