/*
 * Describes the plug-in configuration records field by field, so that they can be read and written
 * as JSON, and pairs each plug-in key with the record class behind it. A record class has one
 * static field table, built on first use, and a derived class's table extends that of its base.
 * PluginRecordKinds supplies the factories that make an empty record of the right class from a key
 * alone; the record's Type() then tells which fields to fill.
 */
#include "platform/PluginsInfo.h"

#include "platform/Constants.h"

#include "engine/MainThread.h"

namespace Ferrule {

namespace {

// Compares keys exactly and takes the first match: with the pairs a=1 and a=2, asking for a gives
// "1". A missing key gives an empty string, which looks the same as a pair whose value is empty.
std::string FirstValue(const std::vector<KVPair>& pairs, std::string_view key) {
  for (const KVPair& pair : pairs) {
    if (pair.key == key) return pair.value;
  }
  return {};
}

}  // namespace

// Every field of these records is read and written under its own name, its bases' fields
// first; Type() answers a record's own class's fields for a record held as its base.
#define FERRULE_FIELD(member) engine::Field<&C::member>(#member)
// Defines Fields() and Type() for one record class. The field names come from the member names
// themselves, so renaming a C++ member also renames its JSON key and existing configurations no
// longer fill it. Base must be the class whose fields are to be inherited. A class without fields
// of its own passes nothing after Base, which leaves C unused and is why it is marked
// maybe_unused.
#define FERRULE_RECORD(Class, Base, ...)                             \
  const engine::RecordType& Class::Fields() {                        \
    using C [[maybe_unused]] = Class;                                \
    static const engine::RecordType type =                           \
        engine::DerivedRecord<Class, Base>(#Class, {__VA_ARGS__});   \
    return type;                                                     \
  }                                                                  \
  const engine::RecordType& Class::Type() const { return Fields(); }

const engine::RecordType& KVPair::Fields() {
  using C = KVPair;
  static const engine::RecordType type = engine::Record<C>("KVPair", {FERRULE_FIELD(key), FERRULE_FIELD(value)});
  return type;
}

// Written out by hand because the root record has no base to give to the macro.
const engine::RecordType& PluginsInfoBase::Fields() {
  using C = PluginsInfoBase;
  static const engine::RecordType type = engine::Record<C>("PluginsInfoBase", {FERRULE_FIELD(pluginName)});
  return type;
}
const engine::RecordType& PluginsInfoBase::Type() const { return Fields(); }

// Shared by the ad network records below, which name it as their Base: a MAXConfigInfo thus has
// pluginName, then the weights and placement lists from here, then its own SDKKey.
FERRULE_RECORD(AdsPluginInfoBase, PluginsInfoBase, FERRULE_FIELD(adsWeight), FERRULE_FIELD(interstitialWeight),
               FERRULE_FIELD(iOSInterstitialPlacementsWithEcpmFloor),
               FERRULE_FIELD(AndroidInterstitialPlacementsWithEcpmFloor),
               FERRULE_FIELD(iOSRewardedPlacementsWithEcpmFloor), FERRULE_FIELD(AndroidRewardedPlacementsWithEcpmFloor),
               FERRULE_FIELD(iOSOfferWallPlacements), FERRULE_FIELD(AndroidOfferWallPlacements),
               FERRULE_FIELD(iOSBannerPlacementsWithEcpmFloor), FERRULE_FIELD(AndroidBannerPlacementsWithEcpmFloor),
               FERRULE_FIELD(iOSMRECPlacementsWithEcpmFloor), FERRULE_FIELD(AndroidMRECPlacementsWithEcpmFloor))
FERRULE_RECORD(AdmobConfigInfo, AdsPluginInfoBase, FERRULE_FIELD(iOSAppID), FERRULE_FIELD(AndroidAppID))
FERRULE_RECORD(AdColonyConfigInfo, AdsPluginInfoBase, FERRULE_FIELD(iOSAppID), FERRULE_FIELD(iOSZoneID),
               FERRULE_FIELD(AndroidAppID), FERRULE_FIELD(AndroidZoneID))
FERRULE_RECORD(AudienceConfigInfo, AdsPluginInfoBase)
FERRULE_RECORD(ChartboostConfigInfo, AdsPluginInfoBase, FERRULE_FIELD(iOSAppID), FERRULE_FIELD(iOSAppSecret),
               FERRULE_FIELD(AndroidAppID), FERRULE_FIELD(AndroidAppSecret), FERRULE_FIELD(supportRewardVideo),
               FERRULE_FIELD(supportInterstitial))
FERRULE_RECORD(IronSourceConfigInfo, AdsPluginInfoBase, FERRULE_FIELD(iOSAppKey), FERRULE_FIELD(AndroidAppKey),
               FERRULE_FIELD(ExclusivehMaxiOS), FERRULE_FIELD(ExclusivehMaxAndroid))
FERRULE_RECORD(EngineAdsConfigInfo, AdsPluginInfoBase, FERRULE_FIELD(iOSAppID), FERRULE_FIELD(AndroidAppID))
FERRULE_RECORD(AppLovinConfigInfo, AdsPluginInfoBase, FERRULE_FIELD(SDKKey))
FERRULE_RECORD(MAXConfigInfo, AdsPluginInfoBase, FERRULE_FIELD(SDKKey))
FERRULE_RECORD(TapjoyConfigInfo, AdsPluginInfoBase, FERRULE_FIELD(iOSSDKKey), FERRULE_FIELD(AndroidSDKKey))
FERRULE_RECORD(AdjustConfigInfo, PluginsInfoBase, FERRULE_FIELD(appToken), FERRULE_FIELD(events),
               FERRULE_FIELD(trackers))
FERRULE_RECORD(OneSignalConfigInfo, PluginsInfoBase, FERRULE_FIELD(appID))
FERRULE_RECORD(FacebookConfigInfo, PluginsInfoBase, FERRULE_FIELD(AppID))
FERRULE_RECORD(FirebaseConfigInfo, PluginsInfoBase)
FERRULE_RECORD(APTPluginInfo, PluginsInfoBase, FERRULE_FIELD(APIKey))

#undef FERRULE_RECORD
#undef FERRULE_FIELD

EngineAdsConfigInfo::EngineAdsConfigInfo() { pluginName = Constants::EngineAds(); }

// Gives an empty string for a key that is not among the events.
std::string AdjustConfigInfo::GetValue(std::string_view key) const { return FirstValue(events, key); }

std::string AdjustConfigInfo::GetTrackerToken(std::string_view name) const { return FirstValue(trackers, name); }

const std::vector<PluginRecordKind>& PluginRecordKinds() {
  // Turns a record class into a plain function pointer, which works because the inner lambda
  // captures nothing. The class appears in no argument, so it has to be named as
  // make.operator()<T>(). No record is made here; each call of the pointer makes a new one, owned
  // by the caller.
  const auto make = []<class T>() -> std::unique_ptr<PluginsInfoBase> (*)() {
    return [] { return std::unique_ptr<PluginsInfoBase>(std::make_unique<T>()); };
  };
  // Built once per runtime, whose settings (the engine maker's ad-network key) are
  // read-only while it runs; main thread.
  static std::vector<PluginRecordKind> kinds;
  static std::uint64_t builtFor = 0;
  const std::uint64_t generation = engine::MainThread::Generation();
  // A new runtime may bring another EngineAds key, so the table is rebuilt when the generation
  // changes. The same vector is refilled, so references to its elements must not be kept across
  // runtimes.
  if (kinds.empty() || builtFor != generation) {
    // Fetched before builtFor is updated: should this throw, the old generation stays recorded and
    // the next call tries again.
    std::string engineAds = Constants::EngineAds();
    builtFor = generation;
    // The keys are matched as spelt here, not by class name: FirebaseConfigInfo stands under
    // "FireBase" and AudienceConfigInfo under "AudienceNetWork". A new record class needs an entry
    // here as well as its field table.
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
