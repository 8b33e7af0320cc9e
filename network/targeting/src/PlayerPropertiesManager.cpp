/*
 * Keeps the player's personas record and, apart from it, a purchase type that is settled on this
 * side. The record is read from the preferences at start, replaced by a pull that carries one, and
 * then written back as Base64. The push goes the other way and is built from the save and the
 * device, not from the pulled record. Init starts this work and Update repeats it on two timers.
 * The purchase type draws on the save, the remote configuration and a marketing table, and revenue
 * in the save outranks the rest.
 */
#include "network/PlayerPropertiesManager.h"

#include "core/Base64.h"
#include "core/DebugUtil.h"
#include "core/DeviceHelper.h"
#include "engine/Application.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "engine/Text.h"
#include "network/APIManager.h"
#include "network/ChangeableConfig.h"
#include "network/CommonRecord.h"
#include "network/PluginHub.h"
#include "vendor/FirebaseRemoteConfig.h"

#include "others.pb.h"
#include "personas_api.pb.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cctype>
#include <memory>

namespace BrindleCore::Network::PlayerProperties {
namespace {

namespace Protocol = API::Protocol;

// Makes names comparable by dropping white space and lowering ASCII letters: "Summer Sale" and
// "summersale" both give "summersale". The characters are read as unsigned because std::isspace is
// undefined for negative values.
std::string Squeezed(std::string_view text) {
  std::string out;
  for (const unsigned char c : text) {
    if (!std::isspace(c)) out.push_back(engine::LowerAscii(static_cast<char>(c)));
  }
  return out;
}

std::string_view NetworkName(DeviceHelper::NetworkStatus status) {
  switch (status) {
    case DeviceHelper::NetworkStatus::NoNetwork: return "NoNetwork";
    case DeviceHelper::NetworkStatus::Cellular: return "Cellular";
    case DeviceHelper::NetworkStatus::Wifi: return "Wifi";
    default: return "Unknown";
  }
}

// `value` as a purchase type; a number outside the enum is the unknown type, logged with
// `source`, where it came from.
PlayerPurchaseType PurchaseTypeOf(std::int64_t value, const std::string& source) {
  // The range is tested on the 64-bit number, before the cast, so a large value cannot be cut down
  // into a valid one. The test relies on UNKNOWN being the lowest and NO_POSSIBILITY_TO_PAY the
  // highest enumerator, so a type added outside these ends would be taken as UNKNOWN.
  if (value >= static_cast<std::int64_t>(PlayerPurchaseType::UNKNOWN) &&
      value <= static_cast<std::int64_t>(PlayerPurchaseType::NO_POSSIBILITY_TO_PAY)) {
    return static_cast<PlayerPurchaseType>(value);
  }
  DebugUtil::LogWarning("{0}", "PlayerProperties: " + source + " holds " + std::to_string(value) +
                                   ", which is no purchase type; taken as UNKNOWN");
  return PlayerPurchaseType::UNKNOWN;
}

}  // namespace

// Loads the stored copy before the pull starts, so `personas` can hold earlier data until the
// server answers. `cb` gets the outcome of the pull alone; a stored copy that was read does not
// set isInitialized.
void PlayerPropertiesManager::Init(std::function<void(bool)> cb) {
  engine::Preferences& prefs = engine::Prefs();
  const std::string key(PLAYER_PROPERTIES_KEY);
  if (prefs.HasKey(key)) {
    // Parsed into a local, so that a parse that fails halfway leaves `personas` untouched.
    Protocol::Personas stored;
    bool read = false;
    try {
      const std::vector<std::uint8_t> bytes = Base64Decode(prefs.GetString(key));
      read = stored.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
    } catch (const std::exception&) {
      read = false;
    }
    if (read) {
      personas = std::move(stored);
    } else {
      // A decode that throws and a parse that fails end here alike. The key is removed so that the
      // same unreadable text is not met again at the next start.
      DebugUtil::LogError("{0}", "PlayerProperties: the stored copy under " + key + " cannot be read; dropped");
      prefs.DeleteKey(key);
    }
  }
  Sync(std::move(cb));
  Upload();
  FetchPlayerPurchaseType();
}

// The timer restarts as well, so the next periodic push comes a full UPLOAD_INTERVAL after this
// one.
void PlayerPropertiesManager::ManualUpload() {
  uploadTimer = 0;
  Upload();
}

// Adds the frame time to both timers. A timer that fires goes back to 0 rather than down by its
// interval, so time beyond the interval is dropped and one long frame gives one call, not several.
void PlayerPropertiesManager::Update() {
  const float dt = engine::Time::DeltaTime();
  syncTimer += dt;
  uploadTimer += dt;
  if (syncTimer >= SYNC_INTERVAL) {
    syncTimer = 0;
    Sync(nullptr);
    FetchPlayerPurchaseType();
    // The type was refreshed just above, so a paying player costs no marketing request. This
    // return also passes over the upload check for this frame; uploadTimer keeps its sum, so a
    // push that is due goes out on the next frame that gets there.
    if (m_PlayerType == PlayerPurchaseType::PAID) return;
    const engine::Handle<PlayerPropertiesManager> self(this);
    FetchMarketingOverrides([self](PlayerPurchaseType value) {
      if (PlayerPropertiesManager* manager = self.Get()) manager->OnOverride(value);
    });
  }
  if (uploadTimer >= UPLOAD_INTERVAL) {
    uploadTimer = 0;
    Upload();
  }
}

// Lets one pull run at a time: a caller that comes while one is under way gets false at once and
// is not queued.
void PlayerPropertiesManager::Sync(std::function<void(bool)> cb) {
  if (syncLock) {
    if (cb) cb(false);
    return;
  }
  // Must be set before Send, which can call the error handler before it returns. Set afterwards,
  // the flag would stay true and block later pulls.
  syncLock = true;
  (void)Asset::ChangeableConfig::Instance()->FetchDataAsync(false);
  // The answer can arrive after the manager is gone. The handle then gives null, where a captured
  // `this` would dangle.
  const engine::Handle<PlayerPropertiesManager> self(this);
  // Both handlers need the one callback, and it can be moved only once, so they share it.
  auto shared = std::make_shared<std::function<void(bool)>>(std::move(cb));
  API::APIManager::Instance()->Send<Protocol::CGetPersonas, Protocol::SGetPersonas>(
      Protocol::CGetPersonas(),
      [self, shared](const Protocol::SGetPersonas& reply) {
        PlayerPropertiesManager* manager = self.Get();
        if (manager == nullptr) return;
        manager->syncLock = false;
        // An answer without a record counts as a failure and leaves `personas` and the stored copy
        // as they were.
        if (!reply.has_personas()) {
          DebugUtil::LogWarning("{0}", std::string("PlayerProperties: the pull answered without a record"));
          if (*shared) (*shared)(false);
          return;
        }
        manager->personas = reply.personas();
        manager->Store();
        manager->isInitialized = true;
        if (*shared) (*shared)(true);
      },
      [self, shared](API::ErrorCode, const std::string& message, const Protocol::SGetPersonas*) {
        DebugUtil::LogError("{0}", message);
        if (PlayerPropertiesManager* manager = self.Get()) manager->syncLock = false;
        if (*shared) (*shared)(false);
      });
}

// The serialized record is binary and may hold zero bytes, so it is put into Base64 to fit a
// string preference. Init reads it back by the reverse steps, and the two must change together.
void PlayerPropertiesManager::Store() {
  engine::Preferences& prefs = engine::Prefs();
  const std::string bytes = personas.SerializeAsString();
  prefs.SetString(PLAYER_PROPERTIES_KEY,
                  Base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  if (!prefs.Save()) DebugUtil::LogError("{0}", std::string("PlayerProperties: the preferences could not be saved"));
}

// Builds a new request on each call and sends nothing while there is no save record. A failure is
// logged and not retried here; the next interval or ManualUpload tries again.
void PlayerPropertiesManager::Upload() {
  const std::optional<API::CommonRecord> record = API::GetCommonRecordSource()->GetCommonRecord();
  if (!record) return;
  try {
    Protocol::CUpdatePersonas request;
    Protocol::Personas& out = *request.mutable_personas();
    out.set_player_id(record->playerId);
    // This is the Facebook binding as 1 or 0 and has nothing to do with the purchase type in
    // m_PlayerType.
    out.set_player_type(record->HasBindFacebook() ? 1 : 0);
    out.set_platform("android");
    out.set_installed_at(record->installedAt);
    out.set_device_memory(std::to_string(DeviceHelper::GetTotalMemory()));
    out.set_device_model(DeviceHelper::GetDeviceModel());
    out.set_device_type(DeviceHelper::GetDeviceType());
    out.set_device_os_version(DeviceHelper::GetOSName());
    out.set_device_language(DeviceHelper::GetLanguage());
    out.set_network_type(std::string(NetworkName(DeviceHelper::GetNetworkStatus())));
    // An empty value is left unset, so the request carries nothing for that field.
    const auto optional = [](const std::string& value, auto setter) {
      if (!value.empty()) setter(value);
    };
    optional(record->naviveVersion, [&](const std::string& v) { out.set_client_version(v); });
    optional(record->country, [&](const std::string& v) { out.set_country(v); });
    optional(record->resVersion, [&](const std::string& v) { out.set_res_version(v); });
    optional(record->deviceId, [&](const std::string& v) { out.set_device_id(v); });
    optional(record->email, [&](const std::string& v) { out.set_email(v); });
    optional(record->facebookEmail, [&](const std::string& v) { out.set_facebook_email(v); });
    optional(record->facebookName, [&](const std::string& v) { out.set_facebook_name(v); });
    optional(record->facebookId, [&](const std::string& v) { out.set_facebook_id(v); });
    API::APIManager::Instance()->Send<Protocol::CUpdatePersonas, Protocol::SUpdatePersonas>(
        request, {}, [](API::ErrorCode, const std::string& message, const Protocol::SUpdatePersonas*) {
          DebugUtil::LogError("{0}", message);
        });
  } catch (const std::exception& failure) {
    DebugUtil::LogError("{0}", std::string("PlayerProperties: the push failed: ") + failure.what());
  }
}

// Settles the type by rank: revenue first, then a saved marketing override, then the remote flags.
// When none of them decides, the type already held stays.
void PlayerPropertiesManager::FetchPlayerPurchaseType() {
  if (const std::optional<API::CommonRecord> record = API::GetCommonRecordSource()->GetCommonRecord()) {
    const PlayerPurchaseType saved = PurchaseTypeOf(record->adsPredictUserGroup, "the save's adsPredictUserGroup");
    // The saved group is only a starting value. It does not replace a type already known, and the
    // flags below may still change it.
    if (m_PlayerType == PlayerPurchaseType::UNKNOWN) m_PlayerType = saved;
    if (record->revenueUSDCents != 0) {
      m_PlayerType = PlayerPurchaseType::PAID;
      return;
    }
    // A saved value of 1 or more that is a purchase type.
    if (record->adsUserGroupMarketingOverride && saved != PlayerPurchaseType::UNKNOWN) {
      m_PlayerType = saved;
      return;
    }
  }
  if (!API::GetPluginHub()->FirebaseInitialized()) return;
  (void)Asset::ChangeableConfig::Instance()->FetchDataAsync(false);
  using vendor::FirebaseRemoteConfig;
  // The first flag that is true wins. With the first false and the other two true, the type is
  // LOW_POSSIBILITY_TO_PAY; with all three false it is left alone.
  if (FirebaseRemoteConfig::GetValue("purchase_probability_most_likely").BooleanValue()) {
    m_PlayerType = PlayerPurchaseType::HIGH_POSSIBILITY_TO_PAY;
  } else if (FirebaseRemoteConfig::GetValue("purchase_probability_middle").BooleanValue()) {
    m_PlayerType = PlayerPurchaseType::LOW_POSSIBILITY_TO_PAY;
  } else if (FirebaseRemoteConfig::GetValue("purchase_probability_least_likely").BooleanValue()) {
    m_PlayerType = PlayerPurchaseType::NO_POSSIBILITY_TO_PAY;
  }
}

// Looks the player's campaign up in the server's campaigns_group table and gives the handler the
// type found. It gets UNKNOWN when there is no campaign, no match or a failed request. An unusable
// table is only logged, without a call.
void PlayerPropertiesManager::FetchMarketingOverrides(std::function<void(PlayerPurchaseType)> handler) {
  const std::optional<API::CommonRecord> record = API::GetCommonRecordSource()->GetCommonRecord();
  if (!record || record->marketingCampaign.empty()) {
    if (handler) handler(PlayerPurchaseType::UNKNOWN);
    return;
  }
  const std::string campaign = Squeezed(record->marketingCampaign);
  auto shared = std::make_shared<std::function<void(PlayerPurchaseType)>>(std::move(handler));
  Protocol::CGetConfig request;
  request.set_route("campaigns_group");
  API::APIManager::Instance()->Send<Protocol::CGetConfig, Protocol::SGetConfig>(
      request,
      [shared, campaign](const Protocol::SGetConfig& reply) {
        const std::string& text = reply.config().json();
        if (!text.empty()) {
          boost::system::error_code code;
          const boost::json::value root = boost::json::parse(text, code);
          if (code || !root.is_object()) {
            DebugUtil::LogError("{0}", std::string("PlayerProperties: the campaigns_group table is not a JSON object"));
            return;
          }
          for (const auto& member : root.as_object()) {
            // The key may stand anywhere in the campaign name: "US Summer Sale 01" becomes
            // "ussummersale01", which contains "summersale" from the key "Summer Sale".
            if (campaign.find(Squeezed(member.key())) == std::string::npos) continue;
            // Boost.JSON holds 1.5 as a double and a number above the int64 range as uint64, so
            // both are refused here. A negative number passes and becomes UNKNOWN below.
            if (!member.value().is_int64() || member.value().as_int64() > INT32_MAX) {
              DebugUtil::LogError("{0}", "PlayerProperties: the campaign group of " + std::string(member.key()) +
                                             " is not a 32-bit integer");
              return;
            }
            const std::int64_t value = member.value().as_int64();
            // A value above the enum counts as UNKNOWN, like 0: the next member is asked.
            const PlayerPurchaseType type =
                value > 0 ? PurchaseTypeOf(value, "the campaign group of " + std::string(member.key()))
                          : PlayerPurchaseType::UNKNOWN;
            // Members are visited in the order of the text, so when several keys match, the first
            // with a known type decides.
            if (type != PlayerPurchaseType::UNKNOWN) {
              if (*shared) (*shared)(type);
              return;
            }
          }
        }
        if (*shared) (*shared)(PlayerPurchaseType::UNKNOWN);
      },
      [shared](API::ErrorCode, const std::string& message, const Protocol::SGetConfig*) {
        DebugUtil::LogError("{0}", message);
        if (*shared) (*shared)(PlayerPurchaseType::UNKNOWN);
      });
}

// PAID is tested again because the request takes time and the player may have paid meanwhile.
// UNKNOWN means no override was found, so an earlier one is kept.
void PlayerPropertiesManager::OnOverride(PlayerPurchaseType value) {
  if (value == PlayerPurchaseType::UNKNOWN || m_PlayerType == PlayerPurchaseType::PAID) return;
  m_PlayerType = value;
  const auto save = API::GetCommonRecordSource();
  // The group and the flag belong together: without the flag, FetchPlayerPurchaseType takes the
  // saved group only as a starting value.
  save->SetAdsPredictUserGroup(static_cast<std::int32_t>(value));
  save->SetAdsUserGroupMarketingOverride(true);
}

bool PlayerPropertiesManager::PlayerPurchaseTypeMarketingOverride() const {
  const std::optional<API::CommonRecord> record = API::GetCommonRecordSource()->GetCommonRecord();
  return record && record->adsUserGroupMarketingOverride;
}

}  // namespace BrindleCore::Network::PlayerProperties
