// The asset layer's one way to the analytics manager: its common game events, and an
// observer that sees each of them (the tests of this folder read what was sent there).
// Main thread.
#pragma once

#include "protocol/CommonGameEventType.h"

#include <functional>
#include <string>
#include <vector>

namespace BrindleCore::Asset::internal {

using CommonGameEventType = Network::API::Protocol::BiEventCommon_CommonGameEventType;

// Queues the common game event `type` with its text parameters, in order.
void SendCommonGameEvent(CommonGameEventType type, std::vector<std::string> params);

// Called with every event SendCommonGameEvent gets, before it is handed on; an empty
// function removes the observer.
void SetAnalyticsObserver(std::function<void(CommonGameEventType, const std::vector<std::string>&)> observer);

}  // namespace BrindleCore::Asset::internal
