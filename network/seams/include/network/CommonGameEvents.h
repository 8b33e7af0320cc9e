// The one way to raise a common analytics game event, for every sender (the push channel,
// segmentation, the save, the account, the vendor bridges, downloads and the app version
// check): handed through the analytics hooks to the analytics manager, which queues it with
// its parameters (tests install a recorder of the hooks instead). Main thread.
#pragma once

#include "protocol/CommonGameEventType.h"

#include <string>
#include <vector>

namespace BrindleCore::Network::API {

// Queues the common game event `type` with its text parameters (booleans "True" or
// "False", errors by their text form).
void SendCommonGameEvent(Protocol::BiEventCommon_CommonGameEventType type,
                         const std::vector<std::string>& params = {});

}  // namespace BrindleCore::Network::API
