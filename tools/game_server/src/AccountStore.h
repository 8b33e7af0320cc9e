// The game server's accounts: players, the devices and outside accounts (Facebook, Apple,
// e-mail) bound to them, login sessions and refresh tokens; the server side of the login,
// binding and unbinding routes and the session check of every route that needs a login,
// and the file that keeps them across runs (GameServerOptions::accountsFile). Every method
// may be called from any thread; one mutex guards the accounts and the file. Internal to
// the game_server library.
#pragma once

#include "account.pb.h"
#include "tools/GameServer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>

namespace tools::internal {

class AccountStore {
 public:
  // Keeps the accounts in `file`, or in memory only when it is empty; a file that cannot be
  // read is logged, moved aside like the profiles file and the store starts empty.
  // `secret` is the API secret of the device checksum; `now` the server's clock (ms).
  AccountStore(std::filesystem::path file, std::string secret, std::function<std::uint64_t()> now,
               AccountOptions options);
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  // The server side of CLogin (see GameServer::SetRoute's account rules).
  RouteResult Login(const BrindleCore::Network::API::Protocol::CLogin& request);
  // The player of the session `token`: 0 and `playerId` set; 16 for an unknown or expired
  // session; 17 for a session revoked by a login on another device.
  std::int32_t CheckSession(const std::string& token, std::uint64_t& playerId) const;

  RouteResult BindFacebook(const BrindleCore::Network::API::Protocol::CBindFacebook& request, std::uint64_t playerId);
  RouteResult BindApple(const BrindleCore::Network::API::Protocol::CBindApple& request, std::uint64_t playerId);
  RouteResult UnbindFacebook(std::uint64_t playerId);
  RouteResult UnbindApple(std::uint64_t playerId);
  // CBindFirebase: keeps the player's push-messaging token.
  RouteResult BindMessaging(const BrindleCore::Network::API::Protocol::CBindFirebase& request, std::uint64_t playerId);

  // Test calls: an e-mail account of a new player (its id returned), a session of `playerId`
  // issued directly (its token returned), a player's bound ids.
  std::uint64_t AddEmailAccount(const std::string& email, const std::string& password);
  std::string IssueSession(std::uint64_t playerId);
  // A login of `playerId` on `deviceId` (other devices' sessions revoked); its token.
  std::string LogInElsewhere(std::uint64_t playerId, const std::string& deviceId);
  std::optional<AccountRecord> Account(std::uint64_t playerId) const;
  std::size_t PlayerCount() const;
  void SetOptions(AccountOptions options);

 private:
  struct Player {
    std::set<std::string> devices;
    std::string facebookId;
    std::string appleId;
    std::string email;
    std::string passwordDigest;  // SHA-1 hex of salt + password
    std::string salt;
    std::string messagingToken;
  };
  struct Session {
    std::uint64_t playerId = 0;
    std::string deviceId;
    std::uint64_t expiresAt = 0;
    bool revoked = false;
  };
  struct Refresh {
    std::uint64_t playerId = 0;
    std::string deviceId;
    bool revoked = false;
  };

  // A new session and refresh token for `playerId` on `deviceId`, revoking the player's
  // sessions on other devices; the answer to the login. REQUIRES: mutex_ held.
  RouteResult StartSession(std::uint64_t playerId, const std::string& deviceId);
  // The player of `deviceId`, created when the device is new. REQUIRES: mutex_ held.
  std::uint64_t PlayerOfDevice(const std::string& deviceId);
  std::string NewSecretText();  // REQUIRES: mutex_ held
  // Writes the file, logging a failure. REQUIRES: mutex_ held.
  bool WriteOrLog() const;
  void Load();

  const std::filesystem::path file_;
  const std::string secret_;
  const std::function<std::uint64_t()> now_;
  bool writeFile_ = false;

  mutable std::mutex mutex_;
  AccountOptions options_;                          // Guarded by mutex_
  std::uint64_t nextPlayerId_ = 1001;               // Guarded by mutex_
  std::map<std::uint64_t, Player> players_;         // Guarded by mutex_
  std::map<std::string, std::uint64_t> devices_;    // Guarded by mutex_
  std::map<std::string, Session> sessions_;         // Guarded by mutex_
  std::map<std::string, Refresh> refreshTokens_;    // Guarded by mutex_
  std::mt19937_64 random_{std::random_device{}()};  // Guarded by mutex_
};

}  // namespace tools::internal
