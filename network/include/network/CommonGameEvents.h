// The common analytics game events that higher folders report (the save's profile and
// native-version events), handed through the analytics hooks to the analytics manager,
// which queues them with their parameters (tests may install recorders instead). Main
// thread.
#pragma once

#include "protocol/CommonGameEventType.h"

#include <string>
#include <vector>

namespace BrindleCore::Network::API {

// Queues the common game event `type` with its text parameters (booleans "True" or
// "False", errors by their text form).
void SendCommonGameEvent(Protocol::BiEventCommon_CommonGameEventType type, const std::vector<std::string>& params);

}  // namespace BrindleCore::Network::API
