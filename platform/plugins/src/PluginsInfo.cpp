#include "platform/PluginsInfo.h"

#include "platform/Constants.h"

#include "engine/MainThread.h"

namespace Ferrule {

void PluginsInfoBase::VisitFields(PluginFieldVisitor& visitor) { visitor.Text("pluginName", pluginName); }

void AdsPluginInfoBase::VisitFields(PluginFieldVisitor& visitor) {
  PluginsInfoBase::VisitFields(visitor);
  visitor.Int("adsWeight", adsWeight);
  visitor.Int("interstitialWeight", interstitialWeight);
  visitor.Pairs("iOSInterstitialPlacementsWithEcpmFloor", iOSInterstitialPlacementsWithEcpmFloor);
  visitor.Pairs("AndroidInterstitialPlacementsWithEcpmFloor", AndroidInterstitialPlacementsWithEcpmFloor);
  visitor.Pairs("iOSRewardedPlacementsWithEcpmFloor", iOSRewardedPlacementsWithEcpmFloor);
  visitor.Pairs("AndroidRewardedPlacementsWithEcpmFloor", AndroidRewardedPlacementsWithEcpmFloor);
  visitor.Pairs("iOSOfferWallPlacements", iOSOfferWallPlacements);
  visitor.Pairs("AndroidOfferWallPlacements", AndroidOfferWallPlacements);
  visitor.Pairs("iOSBannerPlacementsWithEcpmFloor", iOSBannerPlacementsWithEcpmFloor);
  visitor.Pairs("AndroidBannerPlacementsWithEcpmFloor", AndroidBannerPlacementsWithEcpmFloor);
  visitor.Pairs("iOSMRECPlacementsWithEcpmFloor", iOSMRECPlacementsWithEcpmFloor);
  visitor.Pairs("AndroidMRECPlacementsWithEcpmFloor", AndroidMRECPlacementsWithEcpmFloor);
}

void AdmobConfigInfo::VisitFields(PluginFieldVisitor& visitor) {
  AdsPluginInfoBase::VisitFields(visitor);
  visitor.Text("iOSAppID", iOSAppID);
  visitor.Text("AndroidAppID", AndroidAppID);
}

void AdColonyConfigInfo::VisitFields(PluginFieldVisitor& visitor) {
  AdsPluginInfoBase::VisitFields(visitor);
  visitor.Text("iOSAppID", iOSAppID);
  visitor.Text("iOSZoneID", iOSZoneID);
  visitor.Text("AndroidAppID", AndroidAppID);
  visitor.Text("AndroidZoneID", AndroidZoneID);
}

void ChartboostConfigInfo::VisitFields(PluginFieldVisitor& visitor) {
  AdsPluginInfoBase::VisitFields(visitor);
  visitor.Text("iOSAppID", iOSAppID);
  visitor.Text("iOSAppSecret", iOSAppSecret);
  visitor.Text("AndroidAppID", AndroidAppID);
  visitor.Text("AndroidAppSecret", AndroidAppSecret);
  visitor.Bool("supportRewardVideo", supportRewardVideo);
  visitor.Bool("supportInterstitial", supportInterstitial);
}

void IronSourceConfigInfo::VisitFields(PluginFieldVisitor& visitor) {
  AdsPluginInfoBase::VisitFields(visitor);
  visitor.Text("iOSAppKey", iOSAppKey);
  visitor.Text("AndroidAppKey", AndroidAppKey);
  visitor.Bool("ExclusivehMaxiOS", ExclusivehMaxiOS);
  visitor.Bool("ExclusivehMaxAndroid", ExclusivehMaxAndroid);
}

EngineAdsConfigInfo::EngineAdsConfigInfo() { pluginName = Constants::EngineAds(); }

void EngineAdsConfigInfo::VisitFields(PluginFieldVisitor& visitor) {
  AdsPluginInfoBase::VisitFields(visitor);
  visitor.Text("iOSAppID", iOSAppID);
  visitor.Text("AndroidAppID", AndroidAppID);
}

void AppLovinConfigInfo::VisitFields(PluginFieldVisitor& visitor) {
  AdsPluginInfoBase::VisitFields(visitor);
  visitor.Text("SDKKey", SDKKey);
}

void MAXConfigInfo::VisitFields(PluginFieldVisitor& visitor) {
  AdsPluginInfoBase::VisitFields(visitor);
  visitor.Text("SDKKey", SDKKey);
}

void TapjoyConfigInfo::VisitFields(PluginFieldVisitor& visitor) {
  AdsPluginInfoBase::VisitFields(visitor);
  visitor.Text("iOSSDKKey", iOSSDKKey);
  visitor.Text("AndroidSDKKey", AndroidSDKKey);
}

void AdjustConfigInfo::VisitFields(PluginFieldVisitor& visitor) {
  PluginsInfoBase::VisitFields(visitor);
  visitor.Text("appToken", appToken);
  visitor.Pairs("events", events);
  visitor.Pairs("trackers", trackers);
}

namespace {
std::string FirstValue(const std::vector<KVPair>& pairs, std::string_view key) {
  for (const KVPair& pair : pairs) {
    if (pair.key == key) return pair.value;
  }
  return {};
}
}  // namespace

std::string AdjustConfigInfo::GetValue(std::string_view key) const { return FirstValue(events, key); }

std::string AdjustConfigInfo::GetTrackerToken(std::string_view name) const { return FirstValue(trackers, name); }

void OneSignalConfigInfo::VisitFields(PluginFieldVisitor& visitor) {
  PluginsInfoBase::VisitFields(visitor);
  visitor.Text("appID", appID);
}

void FacebookConfigInfo::VisitFields(PluginFieldVisitor& visitor) {
  PluginsInfoBase::VisitFields(visitor);
  visitor.Text("AppID", AppID);
}

void APTPluginInfo::VisitFields(PluginFieldVisitor& visitor) {
  PluginsInfoBase::VisitFields(visitor);
  visitor.Text("APIKey", APIKey);
}

const std::vector<PluginRecordKind>& PluginRecordKinds() {
  const auto make = []<class T>() -> std::unique_ptr<PluginsInfoBase> (*)() {
    return [] { return std::unique_ptr<PluginsInfoBase>(std::make_unique<T>()); };
  };
  // Built once per runtime, whose settings (the engine maker's ad-network key) are
  // read-only while it runs; main thread.
  static std::vector<PluginRecordKind> kinds;
  static std::uint64_t builtFor = 0;
  const std::uint64_t generation = engine::MainThread::Generation();
  if (kinds.empty() || builtFor != generation) {
    std::string engineAds = Constants::EngineAds();
    builtFor = generation;
    kinds = {
        {"Admob", make.operator()<AdmobConfigInfo>()},
        {"Adjust", make.operator()<AdjustConfigInfo>()},
        {"AdColony", make.operator()<AdColonyConfigInfo>()},
        {"AudienceNetWork", make.operator()<AudienceConfigInfo>()},
        {"FireBase", make.operator()<FirebaseConfigInfo>()},
        {"FaceBook", make.operator()<FacebookConfigInfo>()},
        {"Chartboost", make.operator()<ChartboostConfigInfo>()},
        {"IronSource", make.operator()<IronSourceConfigInfo>()},
        {std::move(engineAds), make.operator()<EngineAdsConfigInfo>()},
        {"OneSignal", make.operator()<OneSignalConfigInfo>()},
        {"AppLovin", make.operator()<AppLovinConfigInfo>()},
        {"MAX", make.operator()<MAXConfigInfo>()},
        {"Tapjoy", make.operator()<TapjoyConfigInfo>()},
        {"AndroidPerformanceTuner", make.operator()<APTPluginInfo>()},
    };
  }
  return kinds;
}

}  // namespace Ferrule
