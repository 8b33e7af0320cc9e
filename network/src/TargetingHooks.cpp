/*
 * Registers the targeting hooks and supplies neutral ones that report no target player, no groups
 * and no status.
 */
#include "network/internal/TargetingHooks.h"

#include "core/Registered.h"

namespace BrindleCore::Network::API::internal {
namespace {

class NoTargeting final : public ITargetingHooks {
 public:
  bool IsTargetPlayer() override { return false; }
  std::string GetGroups() override { return {}; }
  std::map<std::string, std::string> GetStatusInfo() override { return {}; }
};

using TargetingSlot = Registered<ITargetingHooks, NoTargeting>;

}  // namespace

void SetTargetingHooks(std::shared_ptr<ITargetingHooks> hooks) { TargetingSlot::Set(std::move(hooks)); }

// Returns shared ownership, so hooks in use outlive a replacement made during the call.
std::shared_ptr<ITargetingHooks> GetTargetingHooks() { return TargetingSlot::Shared(); }

}  // namespace BrindleCore::Network::API::internal
