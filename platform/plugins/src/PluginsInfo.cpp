#include "platform/PluginsInfo.h"

#include "platform/Constants.h"

#include "engine/MainThread.h"

namespace Ferrule {

namespace {

using engine::Field;

std::string FirstValue(const std::vector<KVPair>& pairs, std::string_view key) {
  for (const KVPair& pair : pairs) {
    if (pair.key == key) return pair.value;
  }
  return {};
}

}  // namespace

// Each record class's fields, its bases' first, under the JSON names of the stored
// configuration; Type() answers them for a record held as its base.

const engine::RecordType& KVPair::Fields() {
  static const engine::RecordType type =
      engine::Record<KVPair>("KVPair", {Field<&KVPair::key>("key"), Field<&KVPair::value>("value")});
  return type;
}

const engine::RecordType& PluginsInfoBase::Fields() {
  static const engine::RecordType type =
      engine::Record<PluginsInfoBase>("PluginsInfoBase", {Field<&PluginsInfoBase::pluginName>("pluginName")});
  return type;
}
const engine::RecordType& PluginsInfoBase::Type() const { return Fields(); }

const engine::RecordType& AdsPluginInfoBase::Fields() {
  using C = AdsPluginInfoBase;
  static const engine::RecordType type = engine::DerivedRecord<C, PluginsInfoBase>(
      "AdsPluginInfoBase",
      {Field<&C::adsWeight>("adsWeight"), Field<&C::interstitialWeight>("interstitialWeight"),
       Field<&C::iOSInterstitialPlacementsWithEcpmFloor>("iOSInterstitialPlacementsWithEcpmFloor"),
       Field<&C::AndroidInterstitialPlacementsWithEcpmFloor>("AndroidInterstitialPlacementsWithEcpmFloor"),
       Field<&C::iOSRewardedPlacementsWithEcpmFloor>("iOSRewardedPlacementsWithEcpmFloor"),
       Field<&C::AndroidRewardedPlacementsWithEcpmFloor>("AndroidRewardedPlacementsWithEcpmFloor"),
       Field<&C::iOSOfferWallPlacements>("iOSOfferWallPlacements"),
       Field<&C::AndroidOfferWallPlacements>("AndroidOfferWallPlacements"),
       Field<&C::iOSBannerPlacementsWithEcpmFloor>("iOSBannerPlacementsWithEcpmFloor"),
       Field<&C::AndroidBannerPlacementsWithEcpmFloor>("AndroidBannerPlacementsWithEcpmFloor"),
       Field<&C::iOSMRECPlacementsWithEcpmFloor>("iOSMRECPlacementsWithEcpmFloor"),
       Field<&C::AndroidMRECPlacementsWithEcpmFloor>("AndroidMRECPlacementsWithEcpmFloor")});
  return type;
}
const engine::RecordType& AdsPluginInfoBase::Type() const { return Fields(); }

const engine::RecordType& AdmobConfigInfo::Fields() {
  using C = AdmobConfigInfo;
  static const engine::RecordType type = engine::DerivedRecord<C, AdsPluginInfoBase>(
      "AdmobConfigInfo", {Field<&C::iOSAppID>("iOSAppID"), Field<&C::AndroidAppID>("AndroidAppID")});
  return type;
}
const engine::RecordType& AdmobConfigInfo::Type() const { return Fields(); }

const engine::RecordType& AdColonyConfigInfo::Fields() {
  using C = AdColonyConfigInfo;
  static const engine::RecordType type = engine::DerivedRecord<C, AdsPluginInfoBase>(
      "AdColonyConfigInfo", {Field<&C::iOSAppID>("iOSAppID"), Field<&C::iOSZoneID>("iOSZoneID"),
                             Field<&C::AndroidAppID>("AndroidAppID"), Field<&C::AndroidZoneID>("AndroidZoneID")});
  return type;
}
const engine::RecordType& AdColonyConfigInfo::Type() const { return Fields(); }

const engine::RecordType& AudienceConfigInfo::Fields() {
  static const engine::RecordType type =
      engine::DerivedRecord<AudienceConfigInfo, AdsPluginInfoBase>("AudienceConfigInfo", {});
  return type;
}
const engine::RecordType& AudienceConfigInfo::Type() const { return Fields(); }

const engine::RecordType& ChartboostConfigInfo::Fields() {
  using C = ChartboostConfigInfo;
  static const engine::RecordType type = engine::DerivedRecord<C, AdsPluginInfoBase>(
      "ChartboostConfigInfo",
      {Field<&C::iOSAppID>("iOSAppID"), Field<&C::iOSAppSecret>("iOSAppSecret"),
       Field<&C::AndroidAppID>("AndroidAppID"), Field<&C::AndroidAppSecret>("AndroidAppSecret"),
       Field<&C::supportRewardVideo>("supportRewardVideo"), Field<&C::supportInterstitial>("supportInterstitial")});
  return type;
}
const engine::RecordType& ChartboostConfigInfo::Type() const { return Fields(); }

const engine::RecordType& IronSourceConfigInfo::Fields() {
  using C = IronSourceConfigInfo;
  static const engine::RecordType type = engine::DerivedRecord<C, AdsPluginInfoBase>(
      "IronSourceConfigInfo",
      {Field<&C::iOSAppKey>("iOSAppKey"), Field<&C::AndroidAppKey>("AndroidAppKey"),
       Field<&C::ExclusivehMaxiOS>("ExclusivehMaxiOS"), Field<&C::ExclusivehMaxAndroid>("ExclusivehMaxAndroid")});
  return type;
}
const engine::RecordType& IronSourceConfigInfo::Type() const { return Fields(); }

EngineAdsConfigInfo::EngineAdsConfigInfo() { pluginName = Constants::EngineAds(); }

const engine::RecordType& EngineAdsConfigInfo::Fields() {
  using C = EngineAdsConfigInfo;
  static const engine::RecordType type = engine::DerivedRecord<C, AdsPluginInfoBase>(
      "EngineAdsConfigInfo", {Field<&C::iOSAppID>("iOSAppID"), Field<&C::AndroidAppID>("AndroidAppID")});
  return type;
}
const engine::RecordType& EngineAdsConfigInfo::Type() const { return Fields(); }

const engine::RecordType& AppLovinConfigInfo::Fields() {
  static const engine::RecordType type = engine::DerivedRecord<AppLovinConfigInfo, AdsPluginInfoBase>(
      "AppLovinConfigInfo", {Field<&AppLovinConfigInfo::SDKKey>("SDKKey")});
  return type;
}
const engine::RecordType& AppLovinConfigInfo::Type() const { return Fields(); }

const engine::RecordType& MAXConfigInfo::Fields() {
  static const engine::RecordType type = engine::DerivedRecord<MAXConfigInfo, AdsPluginInfoBase>(
      "MAXConfigInfo", {Field<&MAXConfigInfo::SDKKey>("SDKKey")});
  return type;
}
const engine::RecordType& MAXConfigInfo::Type() const { return Fields(); }

const engine::RecordType& TapjoyConfigInfo::Fields() {
  using C = TapjoyConfigInfo;
  static const engine::RecordType type = engine::DerivedRecord<C, AdsPluginInfoBase>(
      "TapjoyConfigInfo", {Field<&C::iOSSDKKey>("iOSSDKKey"), Field<&C::AndroidSDKKey>("AndroidSDKKey")});
  return type;
}
const engine::RecordType& TapjoyConfigInfo::Type() const { return Fields(); }

const engine::RecordType& AdjustConfigInfo::Fields() {
  using C = AdjustConfigInfo;
  static const engine::RecordType type = engine::DerivedRecord<C, PluginsInfoBase>(
      "AdjustConfigInfo",
      {Field<&C::appToken>("appToken"), Field<&C::events>("events"), Field<&C::trackers>("trackers")});
  return type;
}
const engine::RecordType& AdjustConfigInfo::Type() const { return Fields(); }

std::string AdjustConfigInfo::GetValue(std::string_view key) const { return FirstValue(events, key); }

std::string AdjustConfigInfo::GetTrackerToken(std::string_view name) const { return FirstValue(trackers, name); }

const engine::RecordType& OneSignalConfigInfo::Fields() {
  static const engine::RecordType type = engine::DerivedRecord<OneSignalConfigInfo, PluginsInfoBase>(
      "OneSignalConfigInfo", {Field<&OneSignalConfigInfo::appID>("appID")});
  return type;
}
const engine::RecordType& OneSignalConfigInfo::Type() const { return Fields(); }

const engine::RecordType& FacebookConfigInfo::Fields() {
  static const engine::RecordType type = engine::DerivedRecord<FacebookConfigInfo, PluginsInfoBase>(
      "FacebookConfigInfo", {Field<&FacebookConfigInfo::AppID>("AppID")});
  return type;
}
const engine::RecordType& FacebookConfigInfo::Type() const { return Fields(); }

const engine::RecordType& FirebaseConfigInfo::Fields() {
  static const engine::RecordType type =
      engine::DerivedRecord<FirebaseConfigInfo, PluginsInfoBase>("FirebaseConfigInfo", {});
  return type;
}
const engine::RecordType& FirebaseConfigInfo::Type() const { return Fields(); }

const engine::RecordType& APTPluginInfo::Fields() {
  static const engine::RecordType type = engine::DerivedRecord<APTPluginInfo, PluginsInfoBase>(
      "APTPluginInfo", {Field<&APTPluginInfo::APIKey>("APIKey")});
  return type;
}
const engine::RecordType& APTPluginInfo::Type() const { return Fields(); }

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
