// The records of the plug-in configuration: one class per configured plug-in, each field
// read from and written to JSON under its own name (each class's Fields(), its bases' fields
// first), and the map that holds them. Plain data; read-only once loaded, main thread.
#pragma once

#include "engine/Fields.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Ferrule {

struct KVPair {
  std::string key;
  std::string value;

  static const engine::RecordType& Fields();
};

class PluginsInfoBase {
 public:
  virtual ~PluginsInfoBase() = default;
  // The fields of the record's own class (its Fields()).
  virtual const engine::RecordType& Type() const;
  static const engine::RecordType& Fields();

  std::string pluginName;
};

class AdsPluginInfoBase : public PluginsInfoBase {
 public:
  const engine::RecordType& Type() const override;
  static const engine::RecordType& Fields();

  int adsWeight = 0;
  int interstitialWeight = 0;
  std::vector<KVPair> iOSInterstitialPlacementsWithEcpmFloor;
  std::vector<KVPair> AndroidInterstitialPlacementsWithEcpmFloor;
  std::vector<KVPair> iOSRewardedPlacementsWithEcpmFloor;
  std::vector<KVPair> AndroidRewardedPlacementsWithEcpmFloor;
  std::vector<KVPair> iOSOfferWallPlacements;
  std::vector<KVPair> AndroidOfferWallPlacements;
  std::vector<KVPair> iOSBannerPlacementsWithEcpmFloor;
  std::vector<KVPair> AndroidBannerPlacementsWithEcpmFloor;
  std::vector<KVPair> iOSMRECPlacementsWithEcpmFloor;
  std::vector<KVPair> AndroidMRECPlacementsWithEcpmFloor;
};

class AdmobConfigInfo : public AdsPluginInfoBase {
 public:
  AdmobConfigInfo() { pluginName = "Admob"; }
  const engine::RecordType& Type() const override;
  static const engine::RecordType& Fields();
  std::string iOSAppID;
  std::string AndroidAppID;
};

class AdColonyConfigInfo : public AdsPluginInfoBase {
 public:
  AdColonyConfigInfo() { pluginName = "AdColony"; }
  const engine::RecordType& Type() const override;
  static const engine::RecordType& Fields();
  std::string iOSAppID;
  std::string iOSZoneID;
  std::string AndroidAppID;
  std::string AndroidZoneID;
};

class AudienceConfigInfo : public AdsPluginInfoBase {
 public:
  AudienceConfigInfo() { pluginName = "AudienceNetWork"; }
  const engine::RecordType& Type() const override;
  static const engine::RecordType& Fields();
};

class ChartboostConfigInfo : public AdsPluginInfoBase {
 public:
  ChartboostConfigInfo() { pluginName = "Chartboost"; }
  const engine::RecordType& Type() const override;
  static const engine::RecordType& Fields();
  std::string iOSAppID;
  std::string iOSAppSecret;
  std::string AndroidAppID;
  std::string AndroidAppSecret;
  bool supportRewardVideo = false;
  bool supportInterstitial = false;
};

class IronSourceConfigInfo : public AdsPluginInfoBase {
 public:
  IronSourceConfigInfo() { pluginName = "IronSource"; }
  const engine::RecordType& Type() const override;
  static const engine::RecordType& Fields();
  std::string iOSAppKey;
  std::string AndroidAppKey;
  bool ExclusivehMaxiOS = false;
  bool ExclusivehMaxAndroid = false;
};

// The engine maker's ad network; its name is the setting PluginSettings.EngineAdsKey.
class EngineAdsConfigInfo : public AdsPluginInfoBase {
 public:
  EngineAdsConfigInfo();
  const engine::RecordType& Type() const override;
  static const engine::RecordType& Fields();
  std::string iOSAppID;
  std::string AndroidAppID;
};

class AppLovinConfigInfo : public AdsPluginInfoBase {
 public:
  AppLovinConfigInfo() { pluginName = "AppLovin"; }
  const engine::RecordType& Type() const override;
  static const engine::RecordType& Fields();
  std::string SDKKey;
};

class MAXConfigInfo : public AdsPluginInfoBase {
 public:
  MAXConfigInfo() { pluginName = "MAX"; }
  const engine::RecordType& Type() const override;
  static const engine::RecordType& Fields();
  std::string SDKKey;
};

class TapjoyConfigInfo : public AdsPluginInfoBase {
 public:
  TapjoyConfigInfo() { pluginName = "Tapjoy"; }
  const engine::RecordType& Type() const override;
  static const engine::RecordType& Fields();
  std::string iOSSDKKey;
  std::string AndroidSDKKey;
};

class AdjustConfigInfo : public PluginsInfoBase {
 public:
  AdjustConfigInfo() { pluginName = "Adjust"; }
  const engine::RecordType& Type() const override;
  static const engine::RecordType& Fields();

  // The value of the first entry of `events` whose key equals `key` exactly; "" for none.
  std::string GetValue(std::string_view key) const;
  // The same search in `trackers`.
  std::string GetTrackerToken(std::string_view name) const;

  std::string appToken;
  std::vector<KVPair> events;    // event name -> event token
  std::vector<KVPair> trackers;  // tracker name -> tracker token
};

class OneSignalConfigInfo : public PluginsInfoBase {
 public:
  OneSignalConfigInfo() { pluginName = "OneSignal"; }
  const engine::RecordType& Type() const override;
  static const engine::RecordType& Fields();
  std::string appID;
};

class FacebookConfigInfo : public PluginsInfoBase {
 public:
  FacebookConfigInfo() { pluginName = "FaceBook"; }
  const engine::RecordType& Type() const override;
  static const engine::RecordType& Fields();
  std::string AppID;
};

class FirebaseConfigInfo : public PluginsInfoBase {
 public:
  FirebaseConfigInfo() { pluginName = "FireBase"; }
  const engine::RecordType& Type() const override;
  static const engine::RecordType& Fields();
};

class APTPluginInfo : public PluginsInfoBase {
 public:
  APTPluginInfo() { pluginName = "AndroidPerformanceTuner"; }
  const engine::RecordType& Type() const override;
  static const engine::RecordType& Fields();
  std::string APIKey;
};

// The configuration: plug-in key -> its record (never null).
class PluginConfigInfo {
 public:
  std::map<std::string, std::unique_ptr<PluginsInfoBase>, std::less<>> m_Map;
};

// The keys read from a configuration, in reading order, each with a new record of its
// class. The engine maker's key comes from the settings.
struct PluginRecordKind {
  std::string key;
  std::unique_ptr<PluginsInfoBase> (*make)();
};
// The fourteen kinds in reading order. Main thread (the list is kept between calls).
const std::vector<PluginRecordKind>& PluginRecordKinds();

struct PluginJsonConfig {
  std::string id;
  std::string className;
  std::vector<int> services;  // Constants::k*Service
  std::string appId;
};

// The shape of a plug-in list for the native side; nothing in this system fills or reads it.
struct SDKJsonConfig {
  std::vector<PluginJsonConfig> managed;
  std::vector<PluginJsonConfig> native;
};

}  // namespace Ferrule
