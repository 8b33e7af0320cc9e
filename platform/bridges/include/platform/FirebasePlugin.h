// The analytics plug-in over Firebase: analytics events (when Firebase is ready) and the
// ad-revenue milestones; its start creates the crash-reporting behaviour. Created and
// started by the hub. Main thread.
#pragma once

#include "network/PluginHub.h"
#include "platform/Providers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Ferrule {

// A parameter value as callers hand it over; only text, 64-bit integers and doubles reach
// Firebase, the other kinds (and a missing value) are dropped.
using FirebaseValue = std::variant<std::monostate, std::string, std::int64_t, double, std::int32_t, float, bool>;
using FirebaseParameters = std::vector<std::pair<std::string, FirebaseValue>>;

class FirebasePlugin final : public IDataStatProvider, public BrindleCore::Network::API::IFirebasePlugin {
 public:
  static constexpr std::string_view TAICHI_AC_25_AD_REVENUE_KEY = "taichi_ac_25_ad_revenue_per_day";
  static constexpr std::string_view TAICHI_AC_25_DATE_KEY = "taichi_ac_25_ad_revenue_date";
  static const std::vector<std::string>& TAICHI_AC_25_AD_REVENUE_EVENTS();
  static constexpr std::string_view TAICHI_AC_30_AD_REVENUE_KEY = "taichi_ac_30_ad_revenue";
  static constexpr std::string_view TAICHI_AC_30_AD_REVENUE_EVENT = "Total_Ads_Revenue_001";
  static constexpr float TAICHI_AC_30_AD_REVENUE_THRESHOLD = 0.01f;

  void DisposePlugin(const std::string& pluginId) override;
  // Firebase not ready; creates the node "CrashlyticsInitializer" (kept across scene loads)
  // with a CrashlyticsInit behaviour.
  void Initialize() override;
  // When ready: the event `eventId` with the one text parameter "param" = info.
  void TrackEvent(std::string_view eventId, std::int64_t secondsInUTC, std::string_view info) override;
  std::optional<std::string> GetTrackeeID() override { return "firebase"; }
  std::string GetTrackerUrl(const std::string&) override { return {}; }

  // When ready: the event with the parameters whose values are text, 64-bit integers or
  // doubles, in order; none (or null) logs the event without parameters.
  void TrackEvent(std::string_view eventName, const FirebaseParameters* parameters);
  // The analytics manager's forwarding (network's plug-in hub seam).
  void TrackEvent(std::string_view name, const BrindleCore::Network::API::TrackParameters* parameters) override;
  // The 3.0 milestone, the 2.5 milestones, then the impression event. A NaN or infinite
  // revenue is refused with a warning: nothing is stored, logged or forwarded.
  void TrackAdRevenue(double revenue, const std::string& network, const std::string& adUnit,
                      const std::string& placement, const std::string& adFormat);
  void OnHideEngine(bool isGameShown);

  float m_LastTimeScale = 1.0f;
  std::optional<PluginStructs::PluginDefine> m_MyDefine = PluginStructs::PluginDefine();

 private:
  void trackTaichiAC30AdRevenue(double revenue);
  void trackTaichiAC25AdRevenue(double revenue);
  void trackTaichiAC40AdRevenue(double revenue, const std::string& network, const std::string& adUnit,
                                const std::string& adFormat);
};

}  // namespace Ferrule
