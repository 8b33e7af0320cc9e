// The network reachability that core reports (DeviceHelper::GetNetworkStatus): the API
// client's last reading once it registers itself, else the engine's current reading.
// Main thread only.
#pragma once

#include "engine/Device.h"

#include <memory>

namespace BrindleCore {

class IReachabilityProvider {
 public:
  virtual ~IReachabilityProvider() = default;
  virtual engine::NetworkReachability LastReachability() const = 0;  // main thread
};

// null restores the default: the engine's current reading.
void SetReachabilityProvider(std::shared_ptr<IReachabilityProvider> provider);
IReachabilityProvider& GetReachabilityProvider();

}  // namespace BrindleCore
