// The login state that the API client reads and the hooks it calls on token errors. The
// account manager (a higher folder) registers the real one at start-up; until then a
// logged-out state with no token stands in. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace BrindleCore::Network::API {

enum class LoginStatus : std::int32_t {
  LOGOUT = 0,
  LOGIN_LOCKING = 1,  // a login is in progress
  LOGIN = 2,
  TOKEN_EXPIRED = 3,
};

class ILoginState {
 public:
  virtual ~ILoginState() = default;

  virtual LoginStatus loginStatus() const = 0;
  // The current login token; empty when there is none.
  virtual std::string token() const = 0;
  // The server said the token expired (error 16): drop the token; LOGIN becomes
  // TOKEN_EXPIRED while a refresh token is held (the re-login uses it) and LOGOUT without
  // one (nothing could log in again from TOKEN_EXPIRED); other states stay.
  virtual void OnTokenExpire() = 0;
  // The server said the refresh token expired (error 17): log out and announce a login
  // from another device.
  virtual void OnRefreshTokenExpire() = 0;
  // Drops both tokens and logs out.
  virtual void Clear() = 0;

  bool HasLogin() const { return loginStatus() == LoginStatus::LOGIN; }
};

// Installs `state` as the login state; null puts the logged-out stand-in back. Shared
// because the registering account service and this registry both hold it.
void SetLoginState(std::shared_ptr<ILoginState> state);
// The registered login state, or the logged-out stand-in (whose hooks do nothing).
ILoginState& GetLoginState();

}  // namespace BrindleCore::Network::API
