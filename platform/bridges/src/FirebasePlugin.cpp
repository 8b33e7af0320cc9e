/*
 * Sends analytics events to Firebase and turns ad revenue into three kinds of revenue event.
 * TrackAdRevenue passes each finite amount to a lifetime-style sum that restarts after it is
 * reported, to a daily sum checked against remote thresholds, and to a plain event per ad. Both
 * sums live in the preferences and so carry over between calls. Events are sent only while the
 * shared FirebaseState is initialized, and the two threshold reports also go to the attribution
 * plug-in if there is one.
 */
#include "platform/FirebasePlugin.h"

#include "platform/CrashlyticsInit.h"
#include "platform/FirebaseState.h"
#include "platform/RemoteConfigAccess.h"

#include "core/DebugUtil.h"
#include "engine/Application.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "network/PluginHub.h"
#include "vendor/Firebase.h"
#include "vendor/FirebaseAnalytics.h"

#include <boost/json.hpp>

#include <cmath>
#include <cstdio>

namespace Ferrule {
namespace {

bool Ready() { return FirebaseState::Instance().Initialized(); }

engine::Preferences& Prefs() { return engine::Runtime::Current()->GetPreferences(); }

// {"fb_content_type":"ad_revenue","fb_content_id":<id>,"_valueToSum":<value>,"fb_currency":"USD"}.
std::string RevenueInfo(std::string_view contentId, double value) {
  boost::json::object info;
  info["fb_content_type"] = "ad_revenue";
  info["fb_content_id"] = contentId;
  info["_valueToSum"] = value;
  info["fb_currency"] = "USD";
  return boost::json::serialize(info);
}

// The event through the hub's attribution plug-in, when the hub holds one (network's plug-in
// hub, which the hub registers first in its start-up).
void TrackAttribution(std::string_view name, const std::string& info) {
  auto* adjust = BrindleCore::Network::API::GetPluginHub()->adjustPlugin();
  if (adjust != nullptr) adjust->TrackEvent(name, 0, info);
}

// Today in the local zone of the runtime, "yyyyMMdd".
std::string LocalDay() {
  const engine::LocalDateTime now = engine::Time::LocalZone().LocalTimeAt(engine::Time::UtcNowMilliseconds());
  char text[16];
  // Zero padding gives a fixed form, such as 20240305 for 5 March 2024; its eight digits and
  // terminator fit the buffer.
  std::snprintf(text, sizeof text, "%04d%02d%02d", now.year, now.month, now.day);
  return text;
}

}  // namespace

const std::vector<std::string>& FirebasePlugin::TAICHI_AC_25_AD_REVENUE_EVENTS() {
  static const std::vector<std::string> events{"AdLTV_OneDay_Top10Percent", "AdLTV_OneDay_Top20Percent",
                                               "AdLTV_OneDay_Top30Percent", "AdLTV_OneDay_Top40Percent",
                                               "AdLTV_OneDay_Top50Percent"};
  return events;
}

void FirebasePlugin::DisposePlugin(const std::string& /*pluginId*/) { m_MyDefine.reset(); }

void FirebasePlugin::Initialize() {
  // The flag is cleared before the component is added, so that a value set through the component
  // is not overwritten here.
  FirebaseState::Instance().SetInitialized(false);
  engine::SceneNode* node = engine::SceneNode::Create("CrashlyticsInitializer");
  // Keeps the node, and the initializer on it, alive across scene changes.
  node->DontDestroyOnLoad();
  node->AddComponent<CrashlyticsInit>();
}

void FirebasePlugin::TrackEvent(std::string_view eventId, std::int64_t /*secondsInUTC*/, std::string_view info) {
  if (!Ready()) return;
  vendor::FirebaseAnalytics::LogEvent(eventId, {{"param", std::string(info)}});
}

void FirebasePlugin::TrackEvent(std::string_view eventName, const FirebaseParameters* parameters) {
  if (!Ready()) return;
  std::vector<vendor::FirebaseParameter> built;
  // A null pointer and an empty list have the same effect: the event is logged without parameters.
  if (parameters != nullptr) {
    for (const auto& [name, value] : *parameters) {
      if (const auto* text = std::get_if<std::string>(&value)) {
        built.push_back({name, *text});
      } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        built.push_back({name, *integer});
      } else if (const auto* real = std::get_if<double>(&value)) {
        built.push_back({name, *real});
      }
    }
  }
  vendor::FirebaseAnalytics::LogEvent(eventName, built);
}

void FirebasePlugin::TrackEvent(std::string_view name, const BrindleCore::Network::API::TrackParameters* parameters) {
  if (parameters == nullptr) {
    // The cast selects the Firebase overload; a bare nullptr would fit both pointer overloads and
    // be ambiguous.
    TrackEvent(name, static_cast<const FirebaseParameters*>(nullptr));
    return;
  }
  FirebaseParameters converted;
  converted.reserve(parameters->size());
  for (const auto& [key, value] : *parameters) {
    // The visit converts whichever type the value holds. The init-capture gives the lambda a named
    // reference, since before C++20 a structured binding cannot be captured directly.
    std::visit([&, &key = key](const auto& v) { converted.emplace_back(key, FirebaseValue(v)); }, value);
  }
  TrackEvent(name, &converted);
}

void FirebasePlugin::TrackAdRevenue(double revenue, const std::string& network, const std::string& adUnit,
                                    const std::string& /*placement*/, const std::string& adFormat) {
  // A NaN or an infinity would stay in both stored sums for ever.
  if (!std::isfinite(revenue)) {
    BrindleCore::DebugUtil::LogWarning("FirebasePlugin.TrackAdRevenue: the revenue {0} of {1} is not a finite number; ignored",
                          revenue, adUnit);
    return;
  }
  trackTaichiAC30AdRevenue(revenue);
  trackTaichiAC25AdRevenue(revenue);
  trackTaichiAC40AdRevenue(revenue, network, adUnit, adFormat);
}

void FirebasePlugin::trackTaichiAC30AdRevenue(double revenue) {
  // A negative amount is ignored, so the stored sum cannot fall.
  if (revenue < 0) return;
  double acc = static_cast<double>(Prefs().GetFloat(TAICHI_AC_30_AD_REVENUE_KEY, 0)) + revenue;
  // Reaching the threshold while Firebase is not ready keeps the sum, and a later ad reports the
  // larger total. With a threshold of 1, say, a stored 0.75 plus 0.5 reports 1.25, not 1, and then
  // stores 0.
  if (acc >= static_cast<double>(TAICHI_AC_30_AD_REVENUE_THRESHOLD) && Ready()) {
    vendor::FirebaseAnalytics::LogEvent(TAICHI_AC_30_AD_REVENUE_EVENT, {{"currency", std::string("USD")}, {"value", acc}});
    TrackAttribution(TAICHI_AC_30_AD_REVENUE_EVENT, RevenueInfo("taichi_3.0", acc));
    acc = 0;
  }
  Prefs().SetFloat(TAICHI_AC_30_AD_REVENUE_KEY, static_cast<float>(acc));
}

void FirebasePlugin::trackTaichiAC25AdRevenue(double revenue) {
  if (revenue < 0) return;
  double acc = Prefs().GetFloat(TAICHI_AC_25_AD_REVENUE_KEY, 0);
  const std::string today = LocalDay();
  // The default matches no real date, so the first run is treated as a new day.
  const std::string last = Prefs().GetString(TAICHI_AC_25_DATE_KEY, "00000000");
  Prefs().SetString(TAICHI_AC_25_DATE_KEY, today);
  // The sum belongs to one local day and restarts before this ad's revenue is counted.
  if (last != today) acc = 0;
  const std::optional<std::vector<float>> thresholds = GetRemoteConfigAccess()->GetTaichiAC25Thresholds();
  if (thresholds && Ready()) {
    const auto& events = TAICHI_AC_25_AD_REVENUE_EVENTS();
    // Thresholds and event names pair by index, and surplus entries on either side are ignored.
    for (std::size_t i = 0; i < thresholds->size() && i < events.size(); ++i) {
      const double threshold = (*thresholds)[i];
      // Only a threshold crossed by this very ad is reported, which prevents repeats on later ads.
      // With thresholds 0.1, 0.2 and 0.5, a sum of 0.05 and revenue of 0.2 reach 0.25, so the
      // first two fire, each with its threshold as the value.
      if (acc < threshold && acc + revenue >= threshold) {
        vendor::FirebaseAnalytics::LogEvent(events[i], {{"currency", std::string("USD")}, {"value", threshold}});
        TrackAttribution(events[i], RevenueInfo("taichi_2.5", threshold));
      }
    }
  }
  // Added after the loop, because the crossing test needs the sum as it was before this ad.
  acc += revenue;
  Prefs().SetFloat(TAICHI_AC_25_AD_REVENUE_KEY, static_cast<float>(acc));
}

void FirebasePlugin::trackTaichiAC40AdRevenue(double revenue, const std::string& network, const std::string& adUnit,
                                              const std::string& adFormat) {
  if (!Ready()) return;
  vendor::FirebaseAnalytics::LogEvent("ad_impression", {{"ad_platform", std::string("AppLovin")},
                                                        {"ad_source", network},
                                                        {"ad_unit_name", adUnit},
                                                        {"ad_format", adFormat},
                                                        {"value", revenue},
                                                        {"currency", std::string("USD")}});
}

void FirebasePlugin::OnHideEngine(bool isGameShown) {
  if (!isGameShown) {
    // The running scale is saved before the pause so that showing the game again can restore it.
    m_LastTimeScale = engine::Time::TimeScale();
    engine::Time::SetTimeScale(0);
  } else {
    engine::Time::SetTimeScale(m_LastTimeScale);
  }
}

}  // namespace Ferrule
