/*
 * Gives the plug-ins replaceable access to remote configuration, with ChangeableConfig behind the
 * default implementation.
 */
#include "platform/RemoteConfigAccess.h"

#include "core/Registered.h"
#include "network/ChangeableConfig.h"

namespace Ferrule {
namespace {

// The remote configuration of the network folder.
class ChangeableConfigAccess final : public IRemoteConfigAccess {
 public:
  // The result of the fetch is discarded, so callers of this interface learn neither when it ends
  // nor whether it worked.
  void FetchDataAsync(bool fetchImmediately) override {
    (void)BrindleCore::Asset::ChangeableConfig::Instance()->FetchDataAsync(fetchImmediately);
  }
  // An empty optional makes FirebasePlugin skip its daily threshold events while still adding up
  // the revenue.
  std::optional<std::vector<float>> GetTaichiAC25Thresholds() override {
    return BrindleCore::Asset::ChangeableConfig::Instance()->GetTaichiAC25Config().thresholds;
  }
};

using RemoteConfigSlot = BrindleCore::Registered<IRemoteConfigAccess, ChangeableConfigAccess>;

}  // namespace

void SetRemoteConfigAccess(std::shared_ptr<IRemoteConfigAccess> access) {
  RemoteConfigSlot::Set(std::move(access));
}

std::shared_ptr<IRemoteConfigAccess> GetRemoteConfigAccess() { return RemoteConfigSlot::Shared(); }

}  // namespace Ferrule
