// The platform's advertising identifier as core asks for it (Utils::GetADIDByPlatformAsync).
// The platform layer registers its provider at start-up; until it does, every request is
// answered with no identifier. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace BrindleCore {

// Receives the identifier ("" when there is none), whether tracking is allowed, and an
// error text ("" on success).
using AdvertisingIdCallback =
    std::function<void(const std::string& advertisingId, bool trackingEnabled, const std::string& error)>;

class IAdvertisingIdProvider {
 public:
  virtual ~IAdvertisingIdProvider() = default;
  // Asks for the identifier; `callback` runs once, on the main thread, never inside this call.
  virtual void RequestAdvertisingId(AdvertisingIdCallback callback) = 0;
};

// Makes `provider` the one in effect; null restores the default, which answers ("", false,
// "no advertising-id provider is registered") on the next frame.
void SetAdvertisingIdProvider(std::shared_ptr<IAdvertisingIdProvider> provider);

// The provider in effect; never null.
IAdvertisingIdProvider& GetAdvertisingIdProvider();

}  // namespace BrindleCore
