/*
 * Keeps the player's session with the game server: it restores the session from stored tokens,
 * logs in with the chosen credential and renews a session that has lapsed. The login variants fill
 * in one request and meet in the Login overload that takes a CLogin, which sends it and passes a
 * good answer to OnLoginSuccess, where tokens, status and player storage are updated. loginStatus_
 * is the shared state: it admits one login at a time and tells Update whether to log in again.
 * InitImmediately has to come first, because it loads the tokens and the secret that the device
 * login signs with. The API client reads the token and reports its expiry through
 * AccountLoginState, which forwards to the manager.
 */
#include "platform/AccountManager.h"

#include "platform/AccountTokenStore.h"
#include "platform/AppleLoginManager.h"
#include "platform/Constants.h"
#include "platform/FacebookManager.h"

#include "core/BrindleNativeBridge.h"
#include "core/ConfigurationController.h"
#include "core/DebugUtil.h"
#include "core/DeviceHelper.h"
#include "core/EventManager.h"
#include "core/SDKEvents/AccountEvents.h"
#include "core/Sha1.h"
#include "core/SystemInfomation.h"
#include "engine/Application.h"
#include "engine/MainThread.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "network/ABTestManager.h"
#include "network/APIManager.h"
#include "network/ChangeableConfig.h"
#include "network/CommonGameEvents.h"
#include "network/ConfigHubManager.h"
#include "protocol/EnumText.h"
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"

#include "bi.pb.h"
#include "error_code.pb.h"

#include <exception>
#include <utility>

namespace BrindleCore::Account {
namespace {

namespace API = Network::API;
using GameEvent = API::Protocol::BiEventCommon;
using Storage::StorageCommon;
using Storage::StorageManager;

// The clock runs in milliseconds while the last active time is stored in seconds, so each needs
// its own divisor to become a day number.
constexpr std::uint64_t kMillisPerDay = 86'400'000;
constexpr std::uint64_t kSecondsPerDay = 86'400;

// Logs a login result of a maintenance login (automatic login, re-login).
AccountManager::BoolCallback LogOnly(std::string what) {
  return [what = std::move(what)](bool ok) { DebugUtil::Log("{0} {1}", what, ok ? "succeeded" : "failed"); };
}

}  // namespace

// ---- initialisation ----------------------------------------------------------------------

void AccountManager::InitImmediately() {
  if (const auto settings = ConfigurationController::Instance()) secret = settings->APIServerSecret();
  ReadStoredTokens();
  const std::uint64_t now = DeviceHelper::CurrentTimeMillis();
  // A token that is still valid resumes the session without a request. With an expired one, say
  // expiry 900 at time 1000, a refresh token gives TOKEN_EXPIRED, which Update turns into a
  // re-login. With neither, the status is LOGOUT and a full login is needed.
  if (token_.has_value() && !token_->empty() && now < tokenExpire_) {
    loginStatus_ = LoginStatus::LOGIN;
  } else if (refreshToken_.has_value() && !refreshToken_->empty()) {
    loginStatus_ = LoginStatus::TOKEN_EXPIRED;
  } else {
    loginStatus_ = LoginStatus::LOGOUT;
  }
  inited_ = true;
}

void AccountManager::Init() {
  // The flag keeps a later Init from reading the stored tokens over a session that has moved on
  // since.
  if (!inited_) InitImmediately();
}

void AccountManager::ReadStoredTokens() {
  const StoredLogin stored = AccountTokenStore::Read(engine::Prefs());
  // Values that could not be read leave the members as they were.
  if (stored.token) token_ = stored.token;
  if (stored.refreshToken) refreshToken_ = stored.refreshToken;
  if (stored.tokenExpire) tokenExpire_ = *stored.tokenExpire;
  // Never the values: they are credentials. An unparsable expiry counts as expired.
  if (!stored.unreadable.empty()) {
    DebugUtil::LogWarning("the stored {0} does not decipher or parse; treated as absent until the next login",
                          stored.unreadable);
  }
  // The key exists but gave no number. With 0 the test now < tokenExpire_ fails, so
  // InitImmediately falls back to the refresh token instead of relying on a token of unknown age.
  if (engine::Prefs().HasKey(kTokenExpireKey) && !stored.tokenExpire) tokenExpire_ = 0;
}

void AccountManager::StoreTokens() {
  std::string error;
  // A failed write is logged and goes no further: the caller is not told, and the running session
  // continues with the tokens in memory.
  if (!AccountTokenStore::Store(engine::Prefs(), token_, refreshToken_, tokenExpire_, error)) {
    DebugUtil::LogError("the login is kept in memory only: {0}", error);
  }
}

// ---- logins ----------------------------------------------------------------------------

AccountManager::BoolCallback AccountManager::WrapWithABTest(BoolCallback callback) {
  // The caller is answered first and the A/B tests are initialised after it, whether the login
  // succeeded or failed.
  return [callback = std::move(callback)](bool result) {
    if (callback) callback(result);
    Network::ABTest::ABTestManager::Instance()->Init();
  };
}

// Picks the credential in a fixed order: a live session, then a stored Facebook id, then a stored
// Apple id, then the device id. A player with both Facebook and Apple bound therefore logs in with
// Facebook. Setting loginCalled first also allows AutoLogin to repeat the attempt later.
void AccountManager::Login(BoolCallback callback, std::function<void()> cancelCallback) {
  loginCalled = true;
  BoolCallback wrapper = WrapWithABTest(std::move(callback));
  if (loginStatus_ == LoginStatus::LOGIN) {
    engine::Preferences& prefs = engine::Prefs();
    // A value of 1 marks a Facebook reauthorisation as due. It is reset once a token has been
    // obtained, so a failed or refused reauthorisation asks again at the next Login, while a
    // server login that fails afterwards does not.
    if (prefs.GetInt(kReauthKey, 0) == 1) {
      API::SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_REAUTH_FACEBOOK_ACCESS_TOKEN_POP);
      EventManager::Instance().Trigger<SDKEvents::ReauthFacebookAccessTokenPopEvent>().Trigger();
      ReauthFacebookToken([this, wrapper](const std::optional<std::string>& token) {
        if (!token.has_value() || token->empty()) {
          API::SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_REAUTH_FACEBOOK_ACCESS_TOKEN_FAILURE);
          EventManager::Instance().Trigger<SDKEvents::ReauthFacebookAccessTokenFailureEvent>().Trigger();
          wrapper(false);
          return;
        }
        API::SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_REAUTH_FACEBOOK_ACCESS_TOKEN_SUCCESS);
        EventManager::Instance().Trigger<SDKEvents::ReauthFacebookAccessTokenSuccessEvent>().Trigger();
        engine::Prefs().SetInt(kReauthKey, 0);
        static_cast<void>(engine::Prefs().Save());
        LoginWithFacebook(*token, wrapper);
      });
    } else {
      wrapper(true);
    }
    // Runs at once, even while a reauthorisation is still waiting for its answer; if that ends in
    // a new login, OnLoginSuccess calls it again.
    Quillmoor::ConfigHub::ConfigHubManager::Instance()->OnLoginSuccess();
    return;
  }
  const StorageCommon* common = Common();
  if (common != nullptr && !common->FacebookId().value_or("").empty()) {
    GetFacebookToken(
        [this, wrapper](const std::optional<std::string>& token) {
          if (!token.has_value() || token->empty()) {
            // Without a token the login ends here and does not fall through to Apple or the device
            // id. The status has not been touched, so from LOGOUT AutoLogin can try again.
            wrapper(false);
            return;
          }
          LoginWithFacebook(*token, wrapper);
        },
        std::move(cancelCallback));
    return;
  }
  if (HasBindApple()) {
    GetAppleToken(
        [this, wrapper](const std::optional<std::string>& token, const std::optional<std::string>& code) {
          if (!token.has_value() || token->empty() || !code.has_value() || code->empty()) {
            wrapper(false);
            return;
          }
          LoginWithApple(*token, *code, wrapper);
        },
        std::move(cancelCallback));
    return;
  }
  // No provider dialog is involved here, so there is nothing to cancel and cancelCallback is not
  // used.
  LoginWithDeviceId(DeviceHelper::GetDeviceId(), wrapper);
}

void AccountManager::LoginWithDeviceId(const std::string& deviceId, BoolCallback callback) {
  CLogin cLogin;
  cLogin.set_device_id(deviceId);
  // The checksum covers the id that goes out as device_id: Login(cLogin) replaces the
  // given id with the device's own, so the server checks that one.
  cLogin.set_checksum(Sha1::HashEx(DeviceHelper::GetDeviceId() + secret));
  cLogin.set_old_device_id(BrindleNativeBridge::getDeivceId());
  Login(std::move(cLogin), std::move(callback));
}

void AccountManager::Relogin(const std::string& refreshToken, BoolCallback callback) {
  CLogin cLogin;
  // The token is copied into the request at once. Update passes a reference to the refreshToken_
  // member itself, which may be replaced or reset before the answer arrives.
  cLogin.set_refresh_token(refreshToken);
  Login(std::move(cLogin), std::move(callback));
}

void AccountManager::LoginWithEmailAndPassword(const std::string& email, const std::string& password,
                                               BoolCallback callback) {
  CLogin cLogin;
  cLogin.set_email(email);
  cLogin.set_password(password);
  Login(std::move(cLogin), std::move(callback));
}

void AccountManager::LoginWithFacebook(const std::string& facebookToken, BoolCallback callback) {
  CLogin cLogin;
  cLogin.set_facebook_token(facebookToken);
  Login(std::move(cLogin), std::move(callback));
}

void AccountManager::LoginWithApple(const std::string& identityToken, const std::string& authorizationCode,
                                    BoolCallback callback) {
  CLogin cLogin;
  cLogin.set_apple_identity_token(identityToken);
  cLogin.set_apple_authorization_code(authorizationCode);
  Login(std::move(cLogin), std::move(callback));
}

void AccountManager::Login(CLogin cLogin, BoolCallback callback) {
  // LOGIN_LOCKING means a request is on its way. A second login is answered false inside the call,
  // and the first goes on undisturbed.
  if (loginStatus_ == LoginStatus::LOGIN_LOCKING) {
    if (callback) callback(false);
    return;
  }
  // Set before sending, so a login started while the request is out is refused and Update starts
  // none of its own. Both handlers must leave this state, success through OnLoginSuccess and
  // failure through LOGOUT; otherwise later logins would keep being refused.
  loginStatus_ = LoginStatus::LOGIN_LOCKING;
  if (const StorageCommon* common = Common()) {
    // Absent and empty values leave the request field unset instead of sending an empty string.
    const auto copy = [](const Storage::String& value, auto set) {
      if (value.has_value() && !value->empty()) set(*value);
    };
    copy(common->AdjustId(), [&](const std::string& v) { cLogin.set_adjust_id(v); });
    copy(common->InviteCode(), [&](const std::string& v) { cLogin.set_invite_code(v); });
    copy(common->Idfa(), [&](const std::string& v) { cLogin.set_idfa(v); });
    copy(common->Idfv(), [&](const std::string& v) { cLogin.set_idfv(v); });
    copy(common->Gaid(), [&](const std::string& v) { cLogin.set_gps_adid(v); });
    copy(common->FirebaseInstanceId(), [&](const std::string& v) { cLogin.set_firebase_instance_id(v); });
  }
  if (const std::string groups = Asset::ChangeableConfig::Instance()->GetGroups(); !groups.empty()) {
    cLogin.set_group_id(groups);
  }
  // Set for each kind of login, and it replaces the id LoginWithDeviceId filled in.
  cLogin.set_device_id(DeviceHelper::GetDeviceId());
  cLogin.set_platform(static_cast<API::Protocol::Platform>(DeviceHelper::GetPlatform()));
  API::SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_LOGIN_START);
  auto shared = std::make_shared<BoolCallback>(std::move(callback));
  API::APIManager::Instance()->Send<CLogin, SLogin>(
      cLogin,
      [this, shared](const SLogin& sLogin) {
        API::SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_LOGIN_SUCCESS);
        // The new token and status are in place before the profile is requested, because the API
        // client reads the token from this manager. As the caller then hears the profile's result,
        // it can be told false while the status is LOGIN.
        OnLoginSuccess(sLogin);
        StorageManager::Instance()->GetOrCreateProfile([shared](bool ok) {
          if (*shared) (*shared)(ok);
        });
      },
      [this, shared](API::ErrorCode code, const std::string& message, const SLogin*) {
        const std::string name = API::Protocol::EnumText(*API::Protocol::ErrorCode_descriptor(), code);
        API::SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_LOGIN_FAILURE, {name, message});
        DebugUtil::LogError("login failed errno = {0} errmsg = {1}", name, message);
        // The status is released before the callback runs, so the callback may start another
        // login. It becomes LOGOUT even after a failed re-login, which keeps Update from repeating
        // the refresh token on each frame; AutoLogin takes over after its interval.
        loginStatus_ = LoginStatus::LOGOUT;
        if (*shared) (*shared)(false);
      });
}

void AccountManager::OnLoginSuccess(const SLogin& sLogin) {
  token_ = sLogin.token();
  refreshToken_ = sLogin.refresh_token();
  // The server sends a lifetime in milliseconds, not a point in time. A lifetime of 3,600,000
  // received at 1,000,000 gives an expiry of 4,600,000, which InitImmediately later compares with
  // the clock.
  tokenExpire_ = sLogin.expire() + DeviceHelper::CurrentTimeMillis();
  StoreTokens();
  loginStatus_ = LoginStatus::LOGIN;
  // A copy is kept because the answer is passed by reference and the binding code applies the
  // login result again later.
  loginResult_ = std::make_unique<SLogin>(sLogin);
  UpdateStorageAfterLogin(sLogin);
  // Fired after tokens, status and storage are updated, so listeners already see the new player.
  EventManager::Instance().Trigger<SDKEvents::LoginEvent>().Trigger();
  API::APIManager& api = *API::APIManager::Instance();
  api.HeartBeat();
  api.CloseWebsocket();
  Asset::ChangeableConfig::Instance()->SetGroupId(sLogin.group_id());
  Quillmoor::ConfigHub::ConfigHubManager::Instance()->OnLoginSuccess();
}

void AccountManager::UpdateStorageAfterLogin(const SLogin& sLogin) {
  StorageCommon* common = Common();
  if (common == nullptr) return;
  // The comparison has to come before SetPlayerId, or the ids would always match. Going from
  // player 5 to player 7 clears the extensions; logging in again as 5 keeps them.
  if (common->PlayerId() != sLogin.player_id()) common->Extensions().Clear();
  common->SetPlayerId(sLogin.player_id());
  // Here a non-empty answer replaces the stored value, unlike after a binding, where the stored
  // value wins. An empty answer field does not erase what is stored.
  if (!sLogin.facebook_id().empty()) common->SetFacebookId(sLogin.facebook_id());
  if (!sLogin.facebook_name().empty()) common->SetFacebookName(sLogin.facebook_name());
  if (!sLogin.facebook_email().empty()) common->SetFacebookEmail(sLogin.facebook_email());
  // Zero stands for not yet known, so the time of the first login is kept through later ones.
  if (common->InstalledAt() == 0) common->SetInstalledAt(sLogin.timestamp());
  if (common->Adid().value_or("").empty()) common->SetAdid(SystemInfomation::ADID);
  // An answer without a region leaves country, region and time zone as they are.
  if (sLogin.has_region()) {
    const auto& region = sLogin.region();
    if (common->Country().value_or("").empty()) common->SetCountry(region.country_code());
    if (common->Region().value_or("").empty()) common->SetRegion(region.region_code());
    if (common->TimeZone().value_or("").empty()) common->SetTimeZone(region.time_zone());
  }
  if (common->AppleAccountId().value_or("").empty()) common->SetAppleAccountId(sLogin.apple_account_id());
}

// ---- provider credentials ----------------------------------------------------------------

void AccountManager::GetFacebookToken(TokenCallback callback, std::function<void()> cancelCallback) {
  FacebookManager& facebook = *FacebookManager::Instance();
  if (facebook.IsLoggedIn()) {
    // Being logged in does not guarantee a user, so the null case is answered with nullopt and
    // leaves a message for the caller to read.
    const Ferrule::PluginStructs::UserInfo* user = facebook.GetUserInfo();
    if (user == nullptr) LastErrorMessage = "IsLoggedInAndEmptyFacebookToken";
    if (callback) callback(user != nullptr ? std::optional<std::string>(user->userToken) : std::nullopt);
    return;
  }
  facebook.Login([this, callback = std::move(callback), cancelCallback = std::move(cancelCallback)](
                     const std::string&, const Ferrule::PluginStructs::UserInfo* user,
                     const Ferrule::PluginStructs::SDKError* error) {
    if (error != nullptr && error->err != Ferrule::Constants::kErrorSuccess) {
      // A cancellation goes to cancelCallback alone, so the token callback hears nothing and
      // whatever the caller chained to it does not run. Without a cancelCallback it is treated
      // like any other error and answered with nullopt.
      if (error->err == Ferrule::Constants::kErrorUserCanceled && cancelCallback) {
        cancelCallback();
        return;
      }
      LastErrorMessage = error->errmsg;
      if (callback) callback(std::nullopt);
      return;
    }
    if (callback) callback(user != nullptr ? std::optional<std::string>(user->userToken) : std::nullopt);
  });
}

// Asks the provider even when Facebook is logged in, since the point is a renewed token. There is
// no separate cancel path: a cancellation arrives as nullopt with the message in LastErrorMessage.
void AccountManager::ReauthFacebookToken(TokenCallback callback) {
  FacebookManager::Instance()->ReauthFacebookToken(
      [this, callback = std::move(callback)](const std::string&, const Ferrule::PluginStructs::UserInfo* user,
                                             const Ferrule::PluginStructs::SDKError* error) {
        if (error != nullptr && error->err != Ferrule::Constants::kErrorSuccess) {
          LastErrorMessage = error->errmsg;
          if (callback) callback(std::nullopt);
          return;
        }
        if (callback) callback(user != nullptr ? std::optional<std::string>(user->userToken) : std::nullopt);
      });
}

void AccountManager::GetAppleToken(AppleTokenCallback callback, std::function<void()> cancelCallback) {
  AppleLoginManager& apple = *AppleLoginManager::Instance();
  if (apple.IsLoggedIn()) {
    const Ferrule::PluginStructs::UserInfo* user = apple.GetUserInfo();
    if (user == nullptr) {
      LastErrorMessage = "IsLoggedInAndEmptyAppleToken";
      if (callback) callback(std::nullopt, std::nullopt);
    } else if (callback) {
      // Either value may be empty even with a user present, which is why the callers check both
      // before logging in or binding.
      callback(user->appleIdentityToken, user->appleAuthorizationCode);
    }
    return;
  }
  apple.Login([this, callback = std::move(callback), cancelCallback = std::move(cancelCallback)](
                  const std::string&, const Ferrule::PluginStructs::UserInfo* user,
                  const Ferrule::PluginStructs::SDKError* error) {
    if (error != nullptr && error->err != Ferrule::Constants::kErrorSuccess) {
      if (error->err == Ferrule::Constants::kErrorUserCanceled && cancelCallback) {
        cancelCallback();
        return;
      }
      LastErrorMessage = error->errmsg;
      if (callback) callback(std::nullopt, std::nullopt);
      return;
    }
    // Tested after the error branch, so that a failure still leaves its message when nobody waits
    // for the answer.
    if (!callback) return;
    if (user == nullptr) {
      callback(std::nullopt, std::nullopt);
    } else {
      callback(user->appleIdentityToken, user->appleAuthorizationCode);
    }
  });
}

// ---- token hooks -------------------------------------------------------------------------

void AccountManager::OnTokenExpire() {
  token_.reset();
  tokenExpire_ = kNoExpiry;
  engine::Preferences& prefs = engine::Prefs();
  prefs.DeleteKey(kTokenKey);
  prefs.DeleteKey(kTokenExpireKey);
  static_cast<void>(prefs.Save());
  // Only a live session changes state. During LOGIN_LOCKING the status must stay, or a second
  // login could start while the first request is still out.
  if (loginStatus_ == LoginStatus::LOGIN) {
    // Without a refresh token nothing could log in again from TOKEN_EXPIRED.
    loginStatus_ = refreshToken_.has_value() ? LoginStatus::TOKEN_EXPIRED : LoginStatus::LOGOUT;
  }
}

void AccountManager::OnRefreshTokenExpire() {
  refreshToken_.reset();
  engine::Preferences& prefs = engine::Prefs();
  prefs.DeleteKey(kRefreshTokenKey);
  static_cast<void>(prefs.Save());
  // No renewal is possible without the refresh token, so the next login has to use a full
  // credential. The status is set before the event, so listeners find the player logged out.
  loginStatus_ = LoginStatus::LOGOUT;
  EventManager::Instance().Trigger<SDKEvents::AccountLoginOtherDeviceEvent>().Trigger();
  API::SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_ACCOUNT_LOGIN_OTHER_DEVICE);
}

// Forgets the session but not the bindings: the Facebook and Apple ids stay in storage, so the
// next Login can still choose them. The old expiry may remain in memory because it is not
// consulted without a token.
void AccountManager::Clear() {
  token_.reset();
  refreshToken_.reset();
  loginStatus_ = LoginStatus::LOGOUT;
  engine::Preferences& prefs = engine::Prefs();
  // The three deletions are committed together as one change to the preferences.
  engine::Preferences::Transaction transaction = prefs.BeginTransaction();
  prefs.DeleteKey(kTokenKey);
  prefs.DeleteKey(kTokenExpireKey);
  prefs.DeleteKey(kRefreshTokenKey);
  static_cast<void>(transaction.Commit());
}

// ---- per frame ---------------------------------------------------------------------------

void AccountManager::Update() {
  AutoLogin();
  if (loginStatus_ == LoginStatus::TOKEN_EXPIRED && refreshToken_.has_value()) {
    // Login sets LOGIN_LOCKING inside this call, so the next frame no longer sees TOKEN_EXPIRED
    // and sends no second request.
    Relogin(*refreshToken_, LogOnly("re-login with the refresh token"));
  }
  refreshActiveTimer += engine::Time::DeltaTime();
  if (refreshActiveTimer > REFRESH_ACTIVE_INTERVAL) {
    refreshActiveTimer = 0;
    RefreshActiveDays();
  }
}

void AccountManager::AutoLogin() {
  // Until the game has called Login once, nothing logs in by itself. The timer advances in LOGOUT
  // alone, so time spent logged in does not count toward the interval.
  if (!loginCalled || loginStatus_ != LoginStatus::LOGOUT) return;
  autoLoginTimer += engine::Time::DeltaTime();
  // Without a network the timer is not reset, so once the interval has passed the login starts on
  // the first frame that has a connection.
  if (autoLoginTimer > AUTO_LOGIN_INTERVAL && API::APIManager::Instance()->HasNetwork()) {
    autoLoginTimer = 0;
    // With no cancelCallback, a user who cancels the provider's dialog shows up in the log as a
    // failed login.
    Login(LogOnly("automatic login"), nullptr);
  }
}

void AccountManager::RefreshActiveDays() {
  StorageCommon* common = Common();
  if (common == nullptr) return;
  Storage::StorageActiveData& active = common->ActiveData();
  const std::uint64_t now = DeviceHelper::CurrentTimeMillis();
  // Both times become day numbers. A last activity at 864,005 seconds is day 10, and a clock of
  // 950,400,000 milliseconds is day 11: the total and the streak each grow by one. On day 13 the
  // total still grows by one, but the streak restarts at 1.
  const auto today = static_cast<std::uint32_t>(now / kMillisPerDay);
  const auto last = static_cast<std::uint32_t>(active.LastActiveTime() / kSecondsPerDay);
  // A day is counted once however often this runs, and a clock set back to an earlier day changes
  // nothing.
  if (today <= last) return;
  active.SetTotalActiveDays(active.TotalActiveDays() + 1);
  // Stored in seconds, to match the division by kSecondsPerDay above.
  active.SetLastActiveTime(now / 1000);
  active.SetContinuousActiveDays(last + 1 == today ? active.ContinuousActiveDays() + 1 : 1);
}

// ---- bindings ----------------------------------------------------------------------------

StorageCommon* AccountManager::Common() const {
  StorageManager* manager = StorageManager::Instance();
  return manager != nullptr ? manager->GetStorage<StorageCommon>() : nullptr;
}

// An empty id counts as unbound, which is what LogoutWithFacebook leaves behind.
bool AccountManager::HasBindFacebook() const {
  const StorageCommon* common = Common();
  return common != nullptr && !common->FacebookId().value_or("").empty();
}

bool AccountManager::HasBindEmail() const {
  const StorageCommon* common = Common();
  return common != nullptr && !common->Email().value_or("").empty();
}

bool AccountManager::HasBindApple() const {
  const StorageCommon* common = Common();
  // An Apple id stored in the player's data does not count on a platform without Apple login, so
  // Login goes on to the device id there.
  return AppleLoginManager::IsCurrentPlatformSupported() && common != nullptr &&
         !common->AppleAccountId().value_or("").empty();
}

std::string AccountManager::GetFacebookId() const {
  const StorageCommon* common = Common();
  return common != nullptr ? common->FacebookId().value_or("") : std::string();
}

// ---- the login state of the API client ---------------------------------------------------

LoginStatus AccountLoginState::loginStatus() const { return AccountManager::Instance()->loginStatus(); }
// The API client gets an empty string when there is no token.
std::string AccountLoginState::token() const { return AccountManager::Instance()->Token().value_or(""); }
void AccountLoginState::OnTokenExpire() { AccountManager::Instance()->OnTokenExpire(); }
void AccountLoginState::OnRefreshTokenExpire() { AccountManager::Instance()->OnRefreshTokenExpire(); }
void AccountLoginState::Clear() { AccountManager::Instance()->Clear(); }

void InstallAccountLoginState() {
  // The manager is obtained before the state is handed over, because the methods of
  // AccountLoginState dereference its instance directly.
  static_cast<void>(AccountManager::Instance());
  Network::API::SetLoginState(std::make_shared<AccountLoginState>());
}

// Passing null takes the forwarding state away from the API client again.
void UninstallAccountLoginState() { Network::API::SetLoginState(nullptr); }

}  // namespace BrindleCore::Account
