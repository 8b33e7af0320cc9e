// The registration point of the reachability provider and its default, the engine's reading.
#include "core/ReachabilityProvider.h"

#include "engine/Application.h"

#include <utility>

namespace BrindleCore {
namespace {

class EngineReachability final : public IReachabilityProvider {
 public:
  engine::NetworkReachability LastReachability() const override {
    if (engine::Runtime::Current() == nullptr) return engine::NetworkReachability::NotReachable;
    return engine::Application::InternetReachability();
  }
};

// Shared: a caller may still hold the provider while it is replaced.
std::shared_ptr<IReachabilityProvider>& Registered() {
  static std::shared_ptr<IReachabilityProvider> provider = std::make_shared<EngineReachability>();
  return provider;
}

}  // namespace

void SetReachabilityProvider(std::shared_ptr<IReachabilityProvider> provider) {
  Registered() = provider ? std::move(provider) : std::make_shared<EngineReachability>();
}

IReachabilityProvider& GetReachabilityProvider() { return *Registered(); }

}  // namespace BrindleCore
