// What the Firebase bridge asks of the remote configuration: a fetch once Firebase is
// ready, and the ad-revenue thresholds of the player's country. The default is network's
// ChangeableConfig; tests install their own. Main thread.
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

// Installs `access`; null puts back the default (ChangeableConfig).
void SetRemoteConfigAccess(std::shared_ptr<IRemoteConfigAccess> access);
std::shared_ptr<IRemoteConfigAccess> GetRemoteConfigAccess();

}  // namespace Ferrule
