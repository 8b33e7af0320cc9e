// The attribution plug-in over the Adjust SDK: starts attribution tracking, sends named
// events by their attribution tokens, reports ad revenue, sets session parameters, passes
// the push token, and keeps the attribution (id, campaign data, invite code) for the common
// save record and analytics. Created and started by the hub. Main thread.
#pragma once

#include "network/PluginHub.h"
#include "platform/PluginsInfo.h"
#include "platform/Providers.h"
#include "vendor/AdjustSdk.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class SceneNode;
}

namespace Ferrule {

class AdjustPlugin final : public IDataStatProvider, public BrindleCore::Network::API::IAdjustPlugin {
 public:
  AdjustPlugin() = default;

  // Drops m_MyDefine.
  void DisposePlugin(const std::string& pluginId) override;
  // Reads the "Adjust" record, instantiates the SDK's template "Adjust" as the node
  // "Adjust" and starts the SDK (production, log level Info, no background sending, event
  // buffering, deferred links opened by the SDK, start delayed 10 s).
  // Throws std::runtime_error when the record or the template is missing (the hub's guard
  // logs it); the plug-in then stays unstarted.
  void Initialize() override;
  // Tracks `eventName` by its token (GetTrackerToken) with the members of the JSON object
  // `info` as partner parameters, in order. An unknown name logs the warning "config not
  // contain the event : <name>"; `info` that is not a JSON object logs "adjust send event
  // invalid json" and "Error is <failure>"; neither tracks anything. The time is not used.
  void TrackEvent(std::string_view eventName, std::int64_t secondsInUTC, std::string_view info) override;
  // The attribution id the SDK reports; nullopt before attribution.
  std::optional<std::string> GetTrackeeID() override;
  // The tracker-link base (setting) followed by GetTrackerToken(name).
  std::string GetTrackerUrl(const std::string& name) override;

  // The configuration's `events` value for the name (exact), else the tracking table's
  // adjustEventToken for it (underscores removed, lower case) when not empty; else "".
  std::string GetTrackerToken(std::string_view trackerName) const;
  void TrackEventWithToken(const std::string& eventToken);
  // Nothing for a negative revenue, nor (with a warning) for a NaN or an infinite one; else
  // one record of source "applovin_max_sdk" in USD, one impression, with the network, unit
  // and placement that are not empty.
  void TrackAdRevenue(double revenue, const std::string& network, const std::string& adUnit,
                      const std::string& placement);
  void SetPartnerParameter(std::string_view key, std::string_view value) override;
  void SetSessionParameter(const std::string& key, const std::string& value);
  std::string GetIdfa();
  // Ignores an empty token.
  void SetPushToken(const std::string& token);
  const std::optional<vendor::AdjustAttribution>& GetAdjustAttribution() const { return attributionData; }
  const std::string& GetInviteCode() const { return inviteCode; }
  // Hidden: keeps the time scale and sets it to 0; shown: restores it.
  void OnHideEngine(bool isGameShown);

  // The SDK's attribution callback: keeps the attribution, takes the invite code from a
  // tracker named exactly "Invite" with a click label, and reports AdjustIdUpdated when it
  // carries an id.
  void OnAttributionChanged(const vendor::AdjustAttribution& attribution);

  std::string inviteCode;
  std::optional<vendor::AdjustAttribution> attributionData;
  float m_LastTimeScale = 1.0f;
  engine::SceneNode* m_Agent = nullptr;  // the SDK's node; kept across scene loads
  std::optional<PluginStructs::PluginDefine> m_MyDefine = PluginStructs::PluginDefine();
  const AdjustConfigInfo* m_ConfigInfo = nullptr;  // owned by PluginsInfoManager
};

}  // namespace Ferrule
