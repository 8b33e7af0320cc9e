// The calls that code below the analytics manager, and other folders, make into analytics
// and attribution: exception reports (the API client, the push channel), common game
// events (every sender, through network/CommonGameEvents.h) and the heartbeat's
// attribution event. By default they reach the analytics manager (BIManager) and, for the
// attribution event, the plug-in hub's attribution plug-in when the hub holds one (the
// analytics room defines the default, AnalyticsHooks.cpp); tests install recorders
// instead. Main thread.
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
  // BIManager.SendCommonGameEvent with the parameters `args`, in order (empty for an event
  // without any). Reached through SendCommonGameEvent of network/CommonGameEvents.h.
  virtual void SendCommonGameEvent(Protocol::BiEventCommon_CommonGameEventType type,
                                   const std::vector<std::string>& args) = 0;
  // The attribution plug-in's TrackEvent(name, secondsInUTC, info), when the plug-in hub
  // holds the plug-in.
  virtual void TrackAttributionEvent(std::string_view name, std::int64_t secondsInUTC, std::string_view info) = 0;
};

// Installs `hooks`; null puts the analytics manager back. Shared: the installer and this
// registry both hold it.
void SetAnalyticsHooks(std::shared_ptr<IAnalyticsHooks> hooks);
IAnalyticsHooks& GetAnalyticsHooks();

}  // namespace BrindleCore::Network::API::internal
