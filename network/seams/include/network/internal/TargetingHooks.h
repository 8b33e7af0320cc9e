// What analytics reads of the targeting services: whether the player is in a
// remote-config target group and its A/B groups (ChangeableConfig.IsTargetPlayer and
// GetGroups), and the configuration hub's status (ConfigHubManager.GetStatusInfo). Declared
// below both rooms so that analytics never includes targeting; unless a test installs its
// own, ChangeableConfig and ConfigHubManager answer (the targeting room defines the
// default, TargetingHooks.cpp). Main thread.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace BrindleCore::Network::API::internal {

class ITargetingHooks {
 public:
  virtual ~ITargetingHooks() = default;
  virtual bool IsTargetPlayer() = 0;
  // The A/B groups as the header's "abtests" text.
  virtual std::string GetGroups() = 0;
  // Module guid -> the chosen group id in decimal.
  virtual std::map<std::string, std::string> GetStatusInfo() = 0;
};

// Installs `hooks`; null puts the folder's own targeting back. Shared: the targeting services and this
// registry both hold it.
void SetTargetingHooks(std::shared_ptr<ITargetingHooks> hooks);
// The installed hooks, or the folder's own targeting.
std::shared_ptr<ITargetingHooks> GetTargetingHooks();

}  // namespace BrindleCore::Network::API::internal
