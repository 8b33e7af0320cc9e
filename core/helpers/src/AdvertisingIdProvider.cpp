// The registration point of the advertising-id provider and its do-nothing default.
#include "core/AdvertisingIdProvider.h"

#include "core/Utils.h"
#include "engine/MainThread.h"

#include <utility>

namespace BrindleCore {
namespace {

class NoAdvertisingIdProvider final : public IAdvertisingIdProvider {
 public:
  void RequestAdvertisingId(AdvertisingIdCallback callback) override {
    engine::MainThread::Post([callback = std::move(callback)] {
      if (callback) callback("", false, "no advertising-id provider is registered");
    });
  }
};

// Shared: the registry holds the provider and a caller may still hold it while it is
// replaced during a request.
std::shared_ptr<IAdvertisingIdProvider>& Registered() {
  static std::shared_ptr<IAdvertisingIdProvider> provider = std::make_shared<NoAdvertisingIdProvider>();
  return provider;
}

}  // namespace

void SetAdvertisingIdProvider(std::shared_ptr<IAdvertisingIdProvider> provider) {
  Registered() = provider ? std::move(provider) : std::make_shared<NoAdvertisingIdProvider>();
}

IAdvertisingIdProvider& GetAdvertisingIdProvider() { return *Registered(); }

void Utils::GetADIDByPlatformAsync(AdvertisingIdCallback callback) {
  const std::shared_ptr<IAdvertisingIdProvider> provider = Registered();
  provider->RequestAdvertisingId(std::move(callback));
}

}  // namespace BrindleCore
