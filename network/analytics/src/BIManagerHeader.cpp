// BIManager: the common header of an event, built when the event is taken into a batch.
#include "network/BIManager.h"

#include "core/BrindleNativeBridge.h"
#include "core/DebugUtil.h"
#include "core/DeviceHelper.h"
#include "engine/Application.h"
#include "network/APIManager.h"
#include "network/LoginState.h"
#include "network/internal/TargetingHooks.h"

#include <charconv>
#include <exception>

namespace BrindleCore::Network::BI {
namespace {

// Without a default case the compiler can warn when a new status is not handled here. A value
// outside the enumerators leaves the switch and also gives "Unknown".
const char* NetworkTypeName(DeviceHelper::NetworkStatus status) {
  switch (status) {
    case DeviceHelper::NetworkStatus::NoNetwork:
      return "NoNetwork";
    case DeviceHelper::NetworkStatus::Cellular:
      return "Cellular";
    case DeviceHelper::NetworkStatus::Wifi:
      return "Wifi";
    case DeviceHelper::NetworkStatus::Unknown:
      break;
  }
  return "Unknown";
}

// The local zone's standard offset (no daylight saving) in hours, shortest decimal: "8",
// "-5", "5.5".
std::string TimeZoneHours() {
  // The offset is in seconds and is divided as a double to keep part hours: 19800 gives 5.5 and
  // 20700 gives 5.75, where integer division would give 5 for both.
  const double hours = static_cast<double>(engine::Time::LocalZone().BaseUtcOffset().count()) / 3600.0;
  char text[32];
  // to_chars ignores the locale, so the decimal separator is a point on every device. It writes no
  // terminating null, which is why the string is built from the end pointer.
  const auto result = std::to_chars(text, text + sizeof text, hours);
  return std::string(text, result.ptr);
}

// Takes the setter as a member pointer, so that one check serves all the optional strings of the
// record; an empty string leaves its header field unset.
void SetIfNotEmpty(const std::string& value, void (Protocol::BiEvent::Common::*setter)(const std::string&),
                   Protocol::BiEvent::Common& common) {
  if (!value.empty()) (common.*setter)(value);
}

}  // namespace

// No value and an empty map mean different things to getCommon: without a value it takes the
// groups from the targeting hooks, while an empty map sends no groups at all.
void BIManager::SetUserGroupDic(std::optional<std::map<std::string, std::string>> userGroups) {
  userGroupDic = std::move(userGroups);
}

// An empty function is ignored, so a filler can be replaced by another but not removed again.
void BIManager::SetCommonExtraFiller(ProtoMapFieldFillerFunc filler) {
  if (filler) extraCommonFiller = std::move(filler);
}

std::optional<Protocol::BiEvent::Common> BIManager::getCommon(const API::ICommonRecordSource& save,
                                                             const std::optional<API::CommonRecord>& record) {
  // Without an initialised save and a record there is no header. Returning here, before the
  // counter is touched, uses up no sequence number.
  if (!save.Inited() || !record) return std::nullopt;
  using Common = Protocol::BiEvent::Common;
  Common common;
  common.set_player_id(record->playerId);
  common.set_installed_at(record->installedAt);
  common.set_revenue_usd_cents(record->revenueUSDCents);
  // The cast carries the number over as it is, so the values of the two platform enums have to
  // agree.
  common.set_platform(static_cast<Protocol::Platform>(DeviceHelper::GetPlatform()));
  // The order decides for a player with both bindings: Facebook wins over email, and a guest is a
  // player with neither.
  common.set_player_type(record->HasBindFacebook() ? Protocol::PLAYER_TYPE_FACEBOOK
                         : record->HasBindEmail()  ? Protocol::PLAYER_TYPE_EMAIL
                                                   : Protocol::PLAYER_TYPE_GUEST);
  SetIfNotEmpty(record->name, &Common::set_player_name, common);
  SetIfNotEmpty(record->email, &Common::set_player_email, common);
  SetIfNotEmpty(record->facebookId, &Common::set_facebook_id, common);
  SetIfNotEmpty(record->facebookEmail, &Common::set_facebook_email, common);
  SetIfNotEmpty(record->facebookName, &Common::set_facebook_name, common);
  SetIfNotEmpty(record->adid, &Common::set_adid, common);
  SetIfNotEmpty(record->idfa, &Common::set_idfa, common);
  SetIfNotEmpty(record->adjustId, &Common::set_adjust_id, common);
  SetIfNotEmpty(record->country, &Common::set_device_country, common);
  common.set_device_timezone(TimeZoneHours());
  SetIfNotEmpty(record->resVersion, &Common::set_resource_version, common);
  common.set_member(false);
  common.set_member_age(0);
  common.set_member_time(0);
  common.set_environment("prod");
  // These defaults stand if the bridge throws, so the header is still built, with version "0" and
  // an empty name. If only the second call throws, the code already read is kept.
  std::int32_t versionCode = 0;
  std::string versionName;
  try {
    versionCode = BrindleNativeBridge::GetVersionCode();
    versionName = BrindleNativeBridge::GetVersionName();
  } catch (const std::exception& error) {
    // The bridge's one-time initialisation failed; it answers 0 and "" from now on.
    DebugUtil::LogWarning("native version unavailable for the analytics header: {0}", error.what());
  }
  common.set_client_version(std::to_string(versionCode));
  common.set_client_version_name(versionName);
  API::APIManager* client = API::APIManager::Instance();
  common.set_created_at(client->GetServerTime());
  common.set_device_id(DeviceHelper::GetDeviceId());
  common.set_device_os_name(DeviceHelper::GetOSName());
  common.set_device_os_version(DeviceHelper::GetOSName());
  common.set_device_screen_resolution(DeviceHelper::GetResolution());
  common.set_device_language(DeviceHelper::GetLanguage());
  common.set_device_memory(std::to_string(DeviceHelper::GetTotalMemory()));
  common.set_device_model(DeviceHelper::GetDeviceModel());
  common.set_device_type(DeviceHelper::GetDeviceType());
  common.set_network_type(NetworkTypeName(DeviceHelper::GetNetworkStatus()));
  common.set_ip(DeviceHelper::GetLocalIp());
  common.set_local_version(save.LocalVersion());
  common.set_remote_version_ack(save.RemoteVersionACK());
  common.set_remote_version_local(save.RemoteVersionSYN());
  common.set_has_login(API::GetLoginState().HasLogin());
  common.set_has_network(client->HasNetwork());
  // Going through 32 unsigned bits first stops a negative group from being sign-extended: -1 is
  // sent as 4294967295, not as 18446744073709551615.
  common.set_user_group_ad(static_cast<std::uint64_t>(static_cast<std::uint32_t>(record->adsPredictUserGroup)));
  // The filler writes straight into the header's own map; with no filler set, the extras stay
  // empty.
  if (extraCommonFiller) extraCommonFiller(*common.mutable_common_extras());
  auto& userGroups = *common.mutable_user_groups();
  // The two sources are alternatives and are not merged: once groups have been set, nothing from
  // the targeting hooks is added.
  if (userGroupDic) {
    for (const auto& [key, value] : *userGroupDic) userGroups[key] = value;
  } else {
    for (const auto& [key, value] : API::internal::GetTargetingHooks()->GetStatusInfo()) userGroups[key] = value;
  }
  common.set_campaign_type_code(record->campaignTypeCode);
  // The number is taken as the last step, so a return or an exception further up leaves no gap.
  // The header carries the value before the increment: with the counter at 5 it gets 5, and the
  // next header gets 6.
  common.set_sequence(sequence++);
  return common;
}

}  // namespace BrindleCore::Network::BI
