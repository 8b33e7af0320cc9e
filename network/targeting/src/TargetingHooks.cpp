/*
 * Gives its callers one replaceable source for the target-player test, the groups and the status
 * information. RemoteTargeting keeps no state and passes each call on to a singleton, asked anew
 * every time. SetTargetingHooks puts another implementation into the slot that GetTargetingHooks
 * reads, so callers depend on the interface alone.
 */
#include "network/internal/TargetingHooks.h"

#include "core/Registered.h"
#include "network/ChangeableConfig.h"
#include "network/ConfigHubManager.h"

namespace BrindleCore::Network::API::internal {
namespace {

// The targeting services of this folder: the remote configuration's group and the
// configuration hub's modules.
class RemoteTargeting final : public ITargetingHooks {
 public:
  bool IsTargetPlayer() override { return Asset::ChangeableConfig::Instance()->IsTargetPlayer(); }
  std::string GetGroups() override { return Asset::ChangeableConfig::Instance()->GetGroups(); }
  std::map<std::string, std::string> GetStatusInfo() override {
    return Quillmoor::ConfigHub::ConfigHubManager::Instance()->GetStatusInfo();
  }
};

using TargetingSlot = Registered<ITargetingHooks, RemoteTargeting>;

}  // namespace

void SetTargetingHooks(std::shared_ptr<ITargetingHooks> hooks) { TargetingSlot::Set(std::move(hooks)); }

std::shared_ptr<ITargetingHooks> GetTargetingHooks() { return TargetingSlot::Shared(); }

}  // namespace BrindleCore::Network::API::internal
