// The common analytics game events that higher folders report (the save's profile events),
// handed to the analytics manager through the hooks it registers; until it does, they go
// nowhere. Main thread.
#pragma once

#include "bi.pb.h"

#include <string>
#include <vector>

namespace BrindleCore::Network::API {

// Queues the common game event `type` with its text parameters (booleans "True" or
// "False", errors by their text form).
void SendCommonGameEvent(Protocol::BiEventCommon::CommonGameEventType type, const std::vector<std::string>& params);

}  // namespace BrindleCore::Network::API
