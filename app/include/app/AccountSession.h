// The client's account for one run, until the script host takes it over: the account
// manager installed as the API client's login state once the save is open, the login made
// after the plug-in hub's start-up as the game logic makes it (Init, then Login(callback,
// null)) with each state change, the player and the heartbeat's server time printed, and the
// device's messaging token bound after the login. Tokens are never printed. Main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>

namespace engine {
class Runtime;
}

namespace app {

class SaveSession;
class ServerConnection;

class AccountSession {
 public:
  AccountSession() = default;
  // Puts the logged-out stand-in back as the login state.
  ~AccountSession();
  AccountSession(const AccountSession&) = delete;
  AccountSession& operator=(const AccountSession&) = delete;

  // Installs the account manager as the login state (its initialisation reads the stored
  // login) and writes what it found: "account: stored login found (LOGIN)", "account:
  // stored token expired, refresh token kept (TOKEN_EXPIRED)" or "account: no stored
  // login (LOGOUT)". REQUIRES: the save is open.
  void Open(std::ostream& out);

  // Logs in, with the profile check that follows a login (a stored login is reused, and the
  // profile checked by itself), writing each state change ("account: LOGOUT ->
  // LOGIN_LOCKING"), then "account: player <id>, new to the server" or "..., known to the
  // server", the heartbeat's server time, and, with the in-process server, the messaging
  // token's binding. Returns whether the player ended logged in.
  bool Login(engine::Runtime& runtime, std::ostream& out, std::int64_t maxFrames, SaveSession& save,
             ServerConnection& server, std::chrono::milliseconds wait = std::chrono::seconds(10));

 private:
  bool open_ = false;
};

}  // namespace app
