/*
 * Adapts the hub's plug-ins and dispatchers to the interfaces that network, storage and the login
 * services ask through. Registration installs three stateless adapters, and each request then goes
 * through SDK::GetInstance() to the accessor concerned. Storage alone gets a wrapper object, built
 * anew for each request around the attribution plug-in the hub owns.
 */
#include "platform/HubSeams.h"

#include "platform/AdjustPlugin.h"
#include "platform/FirebasePlugin.h"
#include "platform/FirebaseState.h"
#include "platform/LoginDispatchers.h"
#include "platform/SDK.h"

#include "network/PluginHub.h"
#include "storage/AttributionPlugin.h"

namespace Ferrule {
namespace {

class NetworkHub final : public BrindleCore::Network::API::IPluginHub {
 public:
  // Readiness is separate from the pointer below: the hub stores the plug-in before starting it,
  // so a non-null plug-in can go with false here.
  bool FirebaseInitialized() const override { return FirebaseState::Instance().Initialized(); }
  BrindleCore::Network::API::IFirebasePlugin* firebasePlugin() override { return SDK::GetInstance().firebasePlugin(); }
  BrindleCore::Network::API::IAdjustPlugin* adjustPlugin() override { return SDK::GetInstance().adjustPlugin(); }
};

// The login services' view of the hub's dispatchers.
class HubDispatchers final : public ILoginDispatchers {
 public:
  UserLoginDispatcher* loginDispatcher() override { return SDK::GetInstance().loginDispatcher(); }
  UserLoginDispatcher* AppleLoginDispatcher() override { return SDK::GetInstance().AppleLoginDispatcher(); }
};

// Storage's view of the attribution plug-in.
class StorageAttribution final : public BrindleCore::Storage::IAttributionPlugin {
 public:
  explicit StorageAttribution(AdjustPlugin& plugin) : plugin_(plugin) {}
  // A missing id becomes "", so storage cannot tell it from an empty one.
  std::string GetTrackeeID() override { return plugin_.GetTrackeeID().value_or(std::string()); }
  std::string inviteCode() override { return plugin_.GetInviteCode(); }
  std::string GetIdfa() override { return plugin_.GetIdfa(); }
  std::optional<BrindleCore::Storage::AttributionData> attributionData() override {
    const auto& attribution = plugin_.GetAdjustAttribution();
    if (!attribution) return std::nullopt;
    // The values are matched by position, so their order must follow AttributionData's own.
    return BrindleCore::Storage::AttributionData{attribution->trackerName, attribution->network,
                                                 attribution->campaign,    attribution->adgroup,
                                                 attribution->creative,    attribution->clickLabel};
  }
  void SetSessionParameter(const std::string& key, const std::string& value) override {
    plugin_.SetSessionParameter(key, value);
  }
  void SetPushToken(const std::string& token) override { plugin_.SetPushToken(token); }

 private:
  // Not owned: the wrapper must not outlive the hub's plug-in, even if a caller keeps the
  // shared_ptr.
  AdjustPlugin& plugin_;
};

class StorageSource final : public BrindleCore::Storage::IAttributionPluginSource {
 public:
  // Asked before start-up step 6 this gives null; asked afterwards, a wrapper, even if the
  // plug-in's Initialize() threw.
  std::shared_ptr<BrindleCore::Storage::IAttributionPlugin> AttributionPlugin() override {
    AdjustPlugin* plugin = SDK::GetInstance().adjustPlugin();
    if (plugin == nullptr) return nullptr;
    return std::make_shared<StorageAttribution>(*plugin);
  }
};

}  // namespace

// The argument is unused, since the adapters look the hub up themselves.
void RegisterHubSeams(SDK& /*hub*/) {
  BrindleCore::Network::API::SetPluginHub(std::make_shared<NetworkHub>());
  BrindleCore::Storage::SetAttributionPluginSource(std::make_shared<StorageSource>());
  SetLoginDispatchers(std::make_shared<HubDispatchers>());
}

// Wrappers already handed out are not revoked.
void UnregisterHubSeams() {
  BrindleCore::Network::API::SetPluginHub(nullptr);
  BrindleCore::Storage::SetAttributionPluginSource(nullptr);
  SetLoginDispatchers(nullptr);
}

}  // namespace Ferrule
