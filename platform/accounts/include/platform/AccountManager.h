// AccountManager: the player's login with the game server: the login state machine, the
// access and refresh tokens with the access token's expiry (kept across runs in the
// preferences, the two tokens enciphered), every way of logging in, the re-login after a
// rejected token, the automatic login while logged out, the active-day counters of the
// common save record, and the binding of outside accounts. Main thread only.
#pragma once

#include "core/Manager.h"
#include "network/LoginState.h"

#include "account.pb.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace BrindleCore::Storage {
class StorageCommon;
}

namespace BrindleCore::Account {

using LoginStatus = Network::API::LoginStatus;
using SLogin = Network::API::Protocol::SLogin;
using CLogin = Network::API::Protocol::CLogin;

class AccountManager : public Manager<AccountManager> {
 public:
  using BoolCallback = std::function<void(bool)>;
  using TokenCallback = std::function<void(const std::optional<std::string>&)>;
  using AppleTokenCallback =
      std::function<void(const std::optional<std::string>& identityToken, const std::optional<std::string>& code)>;

  static constexpr float AUTO_LOGIN_INTERVAL = 30.0f;
  static constexpr float REFRESH_ACTIVE_INTERVAL = 20.0f;
  static constexpr std::uint64_t kNoExpiry = 18446744073709551615ull;

  // The preference keys (AccountTokenStore keeps the first three).
  static constexpr const char* kTokenKey = "token";
  static constexpr const char* kRefreshTokenKey = "refreshToken";
  static constexpr const char* kTokenExpireKey = "tokenExpire";
  static constexpr const char* kReauthKey = "FBAccessTokenReauth";

  // ---- state and queries ----
  LoginStatus loginStatus() const { return loginStatus_; }
  bool HasLogin() const { return loginStatus_ == LoginStatus::LOGIN; }
  // The last successful login answer; null before the first success.
  const SLogin* LoginResult() const { return loginResult_.get(); }
  // The access token; nullopt when none.
  const std::optional<std::string>& Token() const { return token_; }
  const std::optional<std::string>& RefreshToken() const { return refreshToken_; }
  std::uint64_t TokenExpire() const { return tokenExpire_; }
  bool Inited() const { return inited_; }
  void SetInited(bool inited) { inited_ = inited; }
  // Runs the initialisation again when Inited is false; otherwise nothing.
  void Init();

  // Text of the last failure a login or binding step recorded.
  std::string LastErrorMessage;

  // ---- logins; every callback may be empty and runs on a later frame unless said ----
  // The game logic's login. In LOGIN: true inside this call (unless the preference
  // "FBAccessTokenReauth" is 1, which reauthorises the Facebook token first), then the
  // A/B tests are requested and the configuration hub told. Otherwise the credential is
  // the bound Facebook account, else the bound Apple account, else the device; the user
  // cancelling a provider's sign-in reaches `cancelCallback` only. After `callback` the
  // A/B tests are always requested.
  void Login(BoolCallback callback, std::function<void()> cancelCallback);
  // Sends `cLogin` with the common fields filled in. Refused with false (inside the call,
  // nothing sent) while another login is in flight (LOGIN_LOCKING). Success: the tokens
  // are stored, the state is LOGIN and `callback` gets the result of the profile fetch
  // that follows. An error: LOGOUT, false, the stored tokens stay.
  void Login(CLogin cLogin, BoolCallback callback);
  void LoginWithDeviceId(const std::string& deviceId, BoolCallback callback);
  void Relogin(const std::string& refreshToken, BoolCallback callback);
  void LoginWithEmailAndPassword(const std::string& email, const std::string& password, BoolCallback callback);
  void LoginWithFacebook(const std::string& facebookToken, BoolCallback callback);
  void LoginWithApple(const std::string& identityToken, const std::string& authorizationCode,
                      BoolCallback callback);

  // ---- credentials of the login providers ----
  // The Facebook access token: the logged-in user's (inside the call; without user
  // information null, LastErrorMessage "IsLoggedInAndEmptyFacebookToken"), else after a
  // Facebook login. The user cancelling reaches only a non-empty `cancelCallback`; another
  // failure gives null with the provider's message in LastErrorMessage.
  void GetFacebookToken(TokenCallback callback, std::function<void()> cancelCallback);
  // The token after a Facebook reauthorisation; a failure gives null (LastErrorMessage set).
  void ReauthFacebookToken(TokenCallback callback);
  // The Sign in with Apple identity token and authorization code, in the same shape
  // ("IsLoggedInAndEmptyAppleToken"; failures give null, null).
  void GetAppleToken(AppleTokenCallback callback, std::function<void()> cancelCallback);

  // ---- hooks ----
  void OnLoginSuccess(const SLogin& sLogin);
  void UpdateStorageAfterLogin(const SLogin& sLogin);
  // The server rejected the access token (16): token and expiry dropped (memory and
  // preferences). LOGIN becomes TOKEN_EXPIRED while a refresh token is held (even an
  // empty one), LOGOUT without one; other states stay.
  void OnTokenExpire();
  // The server rejected the refresh token (17): the refresh token dropped, LOGOUT,
  // AccountLoginOtherDeviceEvent and its analytics event. "token" stays.
  void OnRefreshTokenExpire();
  // Drops both tokens and the three preferences; LOGOUT.
  void Clear();
  // The push error 32: nothing to do.
  void OnFacebookAuthExpire() {}

  // ---- per-frame maintenance ----
  void AutoLogin();
  void RefreshActiveDays();

  // ---- bindings (read from the common save record) ----
  bool HasBindFacebook() const;
  bool HasBindEmail() const;
  // False on a platform without Sign in with Apple, whatever the record holds.
  bool HasBindApple() const;
  std::string GetFacebookId() const;

  // Binds a Facebook account: true at once when one is bound; else a Facebook token, then
  // (logged in when it arrives) the bind request, or (logged out) a login with it. The
  // token's account held by another player (19) switches to that player: Clear, then a
  // login with the token; the bind reports that login's result. Cancelling reaches only
  // `cancelCallback`.
  void BindFacebook(BoolCallback callback, std::function<void()> cancelCallback);
  // The same for Sign in with Apple (20 switches).
  void BindApple(BoolCallback callback, std::function<void()> cancelCallback);
  void BindFacebookWithServer(const std::string& facebookToken, BoolCallback callback);
  void BindAppleWithServer(const std::string& appleToken, const std::string& code, BoolCallback callback);
  // Each id, name and e-mail taken only where the record's is empty and the answer's not.
  void UpdateStorageAfterBindFacebook(const Network::API::Protocol::SBindFacebook& sBindFacebook);
  void UpdateStorageAfterBindApple(const Network::API::Protocol::SBindApple& sBindApple);
  // Unbinds Facebook on the server, then logs out of Facebook. Once the server has unbound,
  // the record's facebookId is cleared (name and e-mail stay); the callback reports the
  // provider's logout. A server error reports false and changes nothing.
  void LogoutWithFacebook(BoolCallback callback);
  // The same for Sign in with Apple; false inside the call, nothing sent, on a platform
  // without it.
  void LogoutWithApple(BoolCallback callback);

 protected:
  void InitImmediately() override;
  void Update() override;

 private:
  // Stores the three keys in one preference transaction (the tokens enciphered).
  void StoreTokens();
  // Reads the stored values; a value that does not decipher or parse is logged by key and
  // counts as absent (an unparsable expiry as expired).
  void ReadStoredTokens();
  BoolCallback WrapWithABTest(BoolCallback callback);
  Storage::StorageCommon* Common() const;

  std::string secret;
  bool loginCalled = false;
  float autoLoginTimer = 0;
  LoginStatus loginStatus_ = LoginStatus::LOGOUT;
  std::unique_ptr<SLogin> loginResult_;
  float refreshActiveTimer = 0;
  std::optional<std::string> token_;
  std::optional<std::string> refreshToken_;
  std::uint64_t tokenExpire_ = kNoExpiry;
  bool inited_ = false;
};

// The login state that the API client reads, forwarded to the account manager. Install it
// with Network::API::SetLoginState at start-up (InstallAccountLoginState does).
class AccountLoginState final : public Network::API::ILoginState {
 public:
  LoginStatus loginStatus() const override;
  std::string token() const override;
  void OnTokenExpire() override;
  void OnRefreshTokenExpire() override;
  void Clear() override;
};

// Registers AccountLoginState as the API client's login state; Uninstall puts the
// logged-out stand-in back. REQUIRES: a runtime exists (the manager is created).
void InstallAccountLoginState();
void UninstallAccountLoginState();

}  // namespace BrindleCore::Account
