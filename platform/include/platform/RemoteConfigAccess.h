// What the Firebase bridge asks of the remote configuration (a service of the network
// folder that is registered here at start-up): a fetch once Firebase is ready, and the
// ad-revenue thresholds of the player's country. Until one is registered the fetch is
// skipped (logged) and no threshold record exists, so the daily ad-revenue milestones do
// not fire. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <vector>

namespace Ferrule {

class IRemoteConfigAccess {
 public:
  virtual ~IRemoteConfigAccess() = default;
  // ChangeableConfig.FetchDataAsync.
  virtual void FetchDataAsync(bool fetchImmediately) = 0;
  // The `thresholds` of ChangeableConfig.GetTaichiAC25Config(), or nullopt when it gives
  // no record.
  virtual std::optional<std::vector<float>> GetTaichiAC25Thresholds() = 0;
};

// Installs `access`; null puts back the default (no fetch, no record).
void SetRemoteConfigAccess(std::shared_ptr<IRemoteConfigAccess> access);
std::shared_ptr<IRemoteConfigAccess> GetRemoteConfigAccess();

}  // namespace Ferrule
