/*
 * Passes each common game event, with its parameters in order, to whichever analytics hooks are
 * installed at that moment.
 */
#include "network/CommonGameEvents.h"

#include "network/internal/AnalyticsHooks.h"

#include "bi.pb.h"

namespace BrindleCore::Network::API {

void SendCommonGameEvent(Protocol::BiEventCommon::CommonGameEventType type, const std::vector<std::string>& params) {
  internal::GetAnalyticsHooks().SendCommonGameEvent(type, params);
}

}  // namespace BrindleCore::Network::API
