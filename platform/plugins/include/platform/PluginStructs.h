// The records that pass between the plug-ins and their users (identity of a plug-in,
// errors, user info, messages, parameters, ad units) and the ad enumerations they carry.
// Plain data, created by whoever sends them and owned by the receiver; main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Ferrule {

enum class AD_Type : std::int32_t {
  Unknown = 0,
  Interstitial = 1,
  RewardVideo = 2,
  CrossPromotion = 3,
  Banner = 4,
  OfferWall = 5,
  Mrec = 6,
  Count = 7
};

enum class AD_PlayingProgress : std::int32_t { Idle = 0, Playing = 1, Rewarded = 2 };

enum class AD_Event_Type : std::int32_t { Impression = 0, Click = 1 };

namespace PluginStructs {

class PluginDefine {
 public:
  PluginDefine() = default;
  PluginDefine(std::string pluginId, std::string pluginType, std::string pluginVersion);
  // The services list is not kept.
  PluginDefine(std::string pluginId, std::string pluginType, std::string pluginVersion,
               const std::vector<int>& services);

  // "[PluginDefine pluginId(<id>), pluginType(<name>), pluginVersion(<version>))]".
  std::string ToString() const;

  std::string m_PluginParam;    // the plug-in's id or parameter (its app token, say)
  std::string m_PluginName;     // its configuration key ("Adjust")
  std::string m_PluginVersion;
};

class SDKError {
 public:
  SDKError() = default;
  SDKError(int errorNo, int channelErrorNo, std::string msg)
      : err(errorNo), channelErrno(channelErrorNo), errmsg(std::move(msg)) {}

  // "[SDKPluginError err(<err>), channelErrno(<code>), errmsg(<text>)]".
  std::string ToString() const;

  int err = 0;           // Constants::kError*
  int channelErrno = 0;  // the vendor's own code
  std::string errmsg;
};

struct SDKPluginError {
  std::string pluginId;
  SDKError error;
};

class UserInfo {
 public:
  // A record from consecutive `parts` starting at `startIndex`, in the order userId,
  // userName, userToken, email, status, userPermissions; a field whose part lies beyond
  // the array keeps its default. nullopt for no parts. Permissions are the comma-separated
  // decimal pieces of their part; a piece that does not parse is skipped and logged
  // through SDKLog::FormatError.
  // Throws std::invalid_argument when the status part is not a decimal integer.
  static std::optional<UserInfo> Decode(const std::vector<std::string>& parts, int startIndex);

  std::string userId;
  std::string userName;
  std::string userToken;
  std::string email;
  int status = 0;  // Constants::kLoginStatus*
  std::vector<int> userPermissions;
  std::string appleIdentityToken;
  std::string appleAuthorizationCode;
};

class AdsUnitDefine {
 public:
  // "<m_PluginParam>@<m_PluginName>", computed at the first call and kept: later changes
  // of the two fields do not change it.
  const std::string& GetKey();

  std::string _key;
  std::string m_PluginParam;  // the ad unit id
  std::string m_PluginName;   // the provider's key
  std::string m_Placement;
  AD_Type m_Type = AD_Type::Unknown;
  bool m_DestorySelf = true;
  float m_EcpmFloor = 0.0f;
  int m_Weight = 0;
  bool m_Need_Reward = false;
  std::function<void(bool)> show_pre_callback;
  std::function<void(bool)> show_post_callback;
  int m_wait_request_millisecond = 0;
};

class MessageBase {
 public:
  virtual ~MessageBase() = default;
  // msg 0, pluginId and context "", no error.
  void Clear();

  int msg = 0;  // Constants::kMessageType*
  std::string pluginId;
  std::string context;
  std::optional<SDKError> error;
};

class MSGAdsLoaded : public MessageBase {
 public:
  AdsUnitDefine adsUnit;
};
class MSGAdsWatched : public MessageBase {
 public:
  AdsUnitDefine adsUnit;
};
class MSGAdsPlayFinished : public MessageBase {
 public:
  AdsUnitDefine adsUnit;
};
class MSGAdsAvailabilityChanged : public MessageBase {
 public:
  AdsUnitDefine adsUnit;
  bool newAvailability = false;
};
class MSGNetworkStatusChanged : public MessageBase {
 public:
  int newStatus = 0;  // Constants::kNetworkStatus*
};

struct PARAMLogin {
  std::vector<int> permissions;
  std::string context;
};

struct PARAMErrorReport {
  std::string logFilePath;
  std::string reason;
  std::vector<std::string> stackTrace;
  std::string gameVersion;
  int urgentLevel = 0;  // Constants::kUrgentLevel*
  std::string userId;
  std::string userContact;
  std::int64_t utcTimeInSeconds = 0;
  std::string description;
};

struct RETPluginArray {
  std::vector<PluginDefine> allPlugins;
};

struct RETAdsUnitArray {
  std::vector<AdsUnitDefine> units;
};

struct PreloadAdsParam {
  std::string m_Placement;
  AD_Type m_Type = AD_Type::Unknown;
};

struct DataStatLogin {
  std::string userId;
};

}  // namespace PluginStructs
}  // namespace Ferrule
