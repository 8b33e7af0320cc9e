/*
 * Joins the SDK's plug-ins to the network and storage code through small adapters that implement
 * the interfaces those modules define. RegisterHubSeams installs the adapters and
 * UnregisterHubSeams sets both places back to null. The adapters look the plug-ins up through
 * SDK::GetInstance when asked, not when they are registered. Access to the remote configuration
 * goes through a slot of its own, which neither of those two calls changes.
 */
#include "platform/HubSeams.h"

#include "platform/AdjustPlugin.h"
#include "platform/FirebasePlugin.h"
#include "platform/FirebaseState.h"
#include "platform/RemoteConfigAccess.h"
#include "platform/SDK.h"

#include "network/ChangeableConfig.h"
#include "core/Registered.h"
#include "network/PluginHub.h"
#include "storage/AttributionPlugin.h"

namespace Ferrule {
namespace {

class NetworkHub final : public BrindleCore::Network::API::IPluginHub {
 public:
  bool FirebaseInitialized() const override { return FirebaseState::Instance().Initialized(); }
  BrindleCore::Network::API::IFirebasePlugin* firebasePlugin() override { return SDK::GetInstance().firebasePlugin(); }
  BrindleCore::Network::API::IAdjustPlugin* adjustPlugin() override { return SDK::GetInstance().adjustPlugin(); }
};

// Storage's view of the attribution plug-in.
class StorageAttribution final : public BrindleCore::Storage::IAttributionPlugin {
 public:
  // Keeps a reference only, so an adapter must not be used after its plug-in is gone.
  explicit StorageAttribution(AdjustPlugin& plugin) : plugin_(plugin) {}
  // A missing id becomes an empty string, so storage cannot tell the two apart.
  std::string GetTrackeeID() override { return plugin_.GetTrackeeID().value_or(std::string()); }
  std::string inviteCode() override { return plugin_.GetInviteCode(); }
  std::string GetIdfa() override { return plugin_.GetIdfa(); }
  std::optional<BrindleCore::Storage::AttributionData> attributionData() override {
    // No attribution yet gives nullopt. Otherwise the six values are passed by position, so their
    // order has to match AttributionData.
    const auto& attribution = plugin_.GetAdjustAttribution();
    if (!attribution) return std::nullopt;
    return BrindleCore::Storage::AttributionData{attribution->trackerName, attribution->network,
                                                 attribution->campaign,    attribution->adgroup,
                                                 attribution->creative,    attribution->clickLabel};
  }
  void SetSessionParameter(const std::string& key, const std::string& value) override {
    plugin_.SetSessionParameter(key, value);
  }
  void SetPushToken(const std::string& token) override { plugin_.SetPushToken(token); }

 private:
  AdjustPlugin& plugin_;
};

class StorageSource final : public BrindleCore::Storage::IAttributionPluginSource {
 public:
  // Makes a new adapter on each call, or returns null while the SDK has no Adjust plug-in. The
  // shared pointer owns the adapter, not the plug-in behind it.
  std::shared_ptr<BrindleCore::Storage::IAttributionPlugin> AttributionPlugin() override {
    AdjustPlugin* plugin = SDK::GetInstance().adjustPlugin();
    if (plugin == nullptr) return nullptr;
    return std::make_shared<StorageAttribution>(*plugin);
  }
};

// The remote configuration of the network folder.
class ChangeableConfigAccess final : public IRemoteConfigAccess {
 public:
  // The result of the fetch is dropped on purpose, so callers of this interface learn nothing of
  // its outcome.
  void FetchDataAsync(bool fetchImmediately) override {
    (void)BrindleCore::Asset::ChangeableConfig::Instance()->FetchDataAsync(fetchImmediately);
  }
  std::optional<std::vector<float>> GetTaichiAC25Thresholds() override {
    return BrindleCore::Asset::ChangeableConfig::Instance()->GetTaichiAC25Config().thresholds;
  }
};

using RemoteConfigSlot = BrindleCore::Registered<IRemoteConfigAccess, ChangeableConfigAccess>;

}  // namespace

// The parameter is unused because the adapters reach the SDK through its singleton.
void RegisterHubSeams(SDK& /*hub*/) {
  BrindleCore::Network::API::SetPluginHub(std::make_shared<NetworkHub>());
  BrindleCore::Storage::SetAttributionPluginSource(std::make_shared<StorageSource>());
}

// Code that already holds a shared pointer to an adapter keeps it alive beyond this call.
void UnregisterHubSeams() {
  BrindleCore::Network::API::SetPluginHub(nullptr);
  BrindleCore::Storage::SetAttributionPluginSource(nullptr);
}

void SetRemoteConfigAccess(std::shared_ptr<IRemoteConfigAccess> access) { RemoteConfigSlot::Set(std::move(access)); }

std::shared_ptr<IRemoteConfigAccess> GetRemoteConfigAccess() { return RemoteConfigSlot::Shared(); }

}  // namespace Ferrule
