#include "platform/AdjustPlugin.h"

#include "platform/PluginSettings.h"
#include "platform/PluginsInfoManager.h"
#include "platform/SecretText.h"

#include "bi.pb.h"
#include "core/DebugUtil.h"
#include "engine/Application.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "network/BIManager.h"
#include "network/CommonGameEvents.h"

#include <boost/json.hpp>

#include <charconv>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace Ferrule {
namespace {

using BrindleCore::DebugUtil;
namespace json = boost::json;
using BrindleCore::Network::BI::BIManager;
using BrindleCore::Network::API::Protocol::BiEventCommon;

// A number as its shortest text that reads back to the same value ("312.5", "4.99", "1e+21"),
// written into `buffer`; "" when it does not fit.
template <class Number>
std::string_view NumberText(Number number, std::span<char, 32> buffer) {
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
  return error == std::errc() ? std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data()))
                              : std::string_view();
}

// The JSON text of `value`, as json::serialize writes it: in `buffer` when it fits, which
// the texts of the info's arrays and objects usually do, else in `longer`.
std::string_view JsonText(const json::value& value, std::span<char, 256> buffer, std::string& longer) {
  json::serializer serializer;
  serializer.reset(&value);
  const json::string_view first = serializer.read(buffer.data(), buffer.size());
  if (serializer.done()) return std::string_view(first.data(), first.size());
  longer.assign(first.data(), first.size());
  while (!serializer.done()) {
    const json::string_view more = serializer.read(buffer.data(), buffer.size());
    longer.append(more.data(), more.size());
  }
  return longer;
}

// Room for the text of one member's value.
struct ParameterScratch {
  char number[32];
  char nested[256];
  std::string longer;
};

// A member's value as a partner parameter: strings without quotes, numbers and flags as
// their plain text, objects and arrays as their JSON text, null as "". The text lies in
// `value` itself or in `scratch`, so it lives as long as they do.
std::string_view ParameterText(const json::value& value, ParameterScratch& scratch) {
  switch (value.kind()) {
    case json::kind::string: {
      const json::string& text = value.get_string();
      return std::string_view(text.data(), text.size());
    }
    case json::kind::null: return {};
    case json::kind::bool_: return value.get_bool() ? "true" : "false";
    case json::kind::int64: return NumberText(value.get_int64(), scratch.number);
    case json::kind::uint64: return NumberText(value.get_uint64(), scratch.number);
    case json::kind::double_: return NumberText(value.get_double(), scratch.number);
    case json::kind::array:
    case json::kind::object: break;
  }
  return JsonText(value, scratch.nested, scratch.longer);
}

}  // namespace

void AdjustPlugin::DisposePlugin(const std::string& /*pluginId*/) { m_MyDefine.reset(); }

void AdjustPlugin::Initialize() {
  m_ConfigInfo = PluginsInfoManager::Instance().GetPluginConfig<AdjustConfigInfo>("Adjust");
  if (m_ConfigInfo == nullptr) throw std::runtime_error("the plug-in configuration holds no Adjust record");
  m_MyDefine = PluginStructs::PluginDefine(m_ConfigInfo->appToken, "Adjust", "1.0");

  engine::Runtime& runtime = *engine::Runtime::Current();
  const std::shared_ptr<engine::SceneTemplate> agent = runtime.GetResources().Load<engine::SceneTemplate>("Adjust");
  if (agent == nullptr) throw std::runtime_error("the built-in resource \"Adjust\" is missing");
  m_Agent = runtime.Instantiate(*agent);
  m_Agent->SetName("Adjust");
  m_Agent->DontDestroyOnLoad();

  vendor::AdjustConfig config(m_ConfigInfo->appToken, vendor::AdjustEnvironment::Production);
  config.setLogLevel(vendor::AdjustLogLevel::Info);
  config.setSendInBackground(false);
  config.setEventBufferingEnabled(true);
  config.setLaunchDeferredDeeplink(true);
  config.setLogDelegate([](const std::string& line) { DebugUtil::Log("{0}", line); });
  config.setEventSuccessDelegate([](const vendor::AdjustEventSuccess& success) {
    DebugUtil::Log("Adjust event tracked: {0} {1}", success.eventToken, success.message);
  });
  config.setEventFailureDelegate([](const vendor::AdjustEventFailure& failure) {
    DebugUtil::Log("Adjust event failed: {0} {1} retry {2}", failure.eventToken, failure.message, failure.willRetry);
  });
  config.setSessionSuccessDelegate(
      [](const vendor::AdjustSessionSuccess& success) { DebugUtil::Log("Adjust session tracked: {0}", success.message); });
  config.setSessionFailureDelegate([](const vendor::AdjustSessionFailure& failure) {
    DebugUtil::Log("Adjust session failed: {0} retry {1}", failure.message, failure.willRetry);
  });
  config.setDeferredDeeplinkDelegate([](const std::string& url) {
    DebugUtil::Log("Adjust deferred deep link: {0}", url.empty() ? std::string("Deeplink URL is null!") : url);
  });
  config.setAttributionChangedDelegate(
      [this](const vendor::AdjustAttribution& attribution) { OnAttributionChanged(attribution); }, "Adjust");
  config.setDelayStart(10.0);
  vendor::Adjust::start(config);
  // The app token is an account secret: only its masked form is logged.
  DebugUtil::Log("AdjustPlugin.Initialize ----> the adjust appId is {0}", MaskSecret(m_ConfigInfo->appToken));
}

std::string AdjustPlugin::GetTrackerToken(std::string_view trackerName) const {
  if (m_ConfigInfo != nullptr) {
    std::string token = m_ConfigInfo->GetValue(trackerName);
    if (!token.empty()) return token;
  }
  const auto row = BIManager::Instance()->GetThirdPartyTrackingConfig(trackerName);
  if (row && !row->adjustEventToken.empty()) return row->adjustEventToken;
  return {};
}

void AdjustPlugin::TrackEvent(std::string_view eventName, std::int64_t /*secondsInUTC*/, std::string_view info) {
  std::string token = GetTrackerToken(eventName);
  if (token.empty()) {
    DebugUtil::LogWarning("config not contain the event : {0}", eventName);
    return;
  }
  vendor::AdjustEvent event(std::move(token));
  // The parsed info lives only while its members are copied out: its nodes come from one
  // arena instead of one heap block each, and the parser keeps its working memory from one
  // event to the next (one parser per thread).
  unsigned char arena[4096];
  json::monotonic_resource resource(arena, sizeof(arena));
  static thread_local json::parser parser;
  parser.reset(json::storage_ptr(&resource));
  boost::system::error_code error;
  parser.write(info.data(), info.size(), error);
  // A failed parse leaves partial values in the parser: dropped now, while their arena lives.
  if (error) parser.reset();
  const json::value parsed = error ? json::value() : parser.release();
  if (error || !parsed.is_object()) {
    DebugUtil::LogWarning("adjust send event invalid json");
    DebugUtil::LogWarning("Error is {0}", error ? error.message() : std::string("the info is not a JSON object"));
    return;
  }
  event.reservePartnerParameters(parsed.get_object().size());
  // Each key and value is copied once, into the event, whose texts the record takes over.
  ParameterScratch scratch;
  for (const auto& member : parsed.get_object()) {
    const json::string_view key = member.key();
    event.addPartnerParameter(std::string_view(key.data(), key.size()), ParameterText(member.value(), scratch));
  }
  vendor::Adjust::trackEvent(std::move(event));
}

std::optional<std::string> AdjustPlugin::GetTrackeeID() {
  std::string adid = vendor::Adjust::getAdid();
  if (adid.empty()) return std::nullopt;
  return adid;
}

std::string AdjustPlugin::GetTrackerUrl(const std::string& name) {
  return PluginSettings::Instance()->AdjustTrackerLinkBase + GetTrackerToken(name);
}

void AdjustPlugin::TrackEventWithToken(const std::string& eventToken) {
  vendor::Adjust::trackEvent(vendor::AdjustEvent(eventToken));
}

void AdjustPlugin::TrackAdRevenue(double revenue, const std::string& network, const std::string& adUnit,
                                  const std::string& placement) {
  if (!std::isfinite(revenue)) {
    DebugUtil::LogWarning("AdjustPlugin.TrackAdRevenue: the revenue {0} of {1} is not a finite number; ignored",
                          revenue, adUnit);
    return;
  }
  if (revenue < 0) return;
  vendor::AdjustAdRevenue record("applovin_max_sdk");
  record.setRevenue(revenue, "USD");
  record.setAdImpressionsCount(1);
  if (!network.empty()) record.setAdRevenueNetwork(network);
  if (!adUnit.empty()) record.setAdRevenueUnit(adUnit);
  if (!placement.empty()) record.setAdRevenuePlacement(placement);
  vendor::Adjust::trackAdRevenue(record);
}

void AdjustPlugin::SetPartnerParameter(std::string_view key, std::string_view value) {
  vendor::Adjust::addSessionPartnerParameter(std::string(key), std::string(value));
}

void AdjustPlugin::SetSessionParameter(const std::string& key, const std::string& value) {
  vendor::Adjust::addSessionCallbackParameter(key, value);
}

std::string AdjustPlugin::GetIdfa() { return vendor::Adjust::getIdfa(); }

void AdjustPlugin::SetPushToken(const std::string& token) {
  if (token.empty()) return;
  vendor::Adjust::setDeviceToken(token);
}

void AdjustPlugin::OnHideEngine(bool isGameShown) {
  if (!isGameShown) {
    m_LastTimeScale = engine::Time::TimeScale();
    engine::Time::SetTimeScale(0);
  } else {
    engine::Time::SetTimeScale(m_LastTimeScale);
  }
}

void AdjustPlugin::OnAttributionChanged(const vendor::AdjustAttribution& attribution) {
  attributionData = attribution;
  DebugUtil::Log("Adjust attribution: tracker {0}, network {1}, campaign {2}, ad group {3}, creative {4}, adid {5}",
                 attribution.trackerName, attribution.network, attribution.campaign, attribution.adgroup,
                 attribution.creative, attribution.adid);
  if (attribution.trackerName == "Invite" && !attribution.clickLabel.empty()) inviteCode = attribution.clickLabel;
  // An attribution without its id has no id to report.
  if (attribution.adid.empty()) return;
  BrindleCore::Network::API::SendCommonGameEvent(BiEventCommon::COMMON_GAME_EVENT_TYPE_ADJUST_ID_UPDATED,
                                                 {attribution.adid});
}

}  // namespace Ferrule
