// The registration point of the reachability provider and its default, the engine's reading.
#include "core/ReachabilityProvider.h"

#include "core/Registered.h"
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

using ReachabilitySlot = Registered<IReachabilityProvider, EngineReachability>;

}  // namespace

void SetReachabilityProvider(std::shared_ptr<IReachabilityProvider> provider) {
  ReachabilitySlot::Set(std::move(provider));
}

IReachabilityProvider& GetReachabilityProvider() { return ReachabilitySlot::Get(); }

}  // namespace BrindleCore
