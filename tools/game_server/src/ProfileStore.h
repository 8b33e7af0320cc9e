// The game server's player profiles: one StoredProfile per login token, the server side of
// the profile routes, and the file that keeps them across runs (GameServerOptions::
// profilesFile). Every method may be called from any thread; one mutex guards the profiles
// and the file. Internal to the game_server library.
#pragma once

#include "profile.pb.h"
#include "tools/GameServer.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tools::internal {

class ProfileStore {
 public:
  // Keeps the profiles in `file`, or in memory only when it is empty. Reads the file when
  // it exists; one that cannot be read is logged, moved aside (GameServerOptions::
  // profilesFile) and the store starts empty. When it cannot be moved aside either, the
  // store keeps its profiles in memory only, so that the unread file is never overwritten.
  explicit ProfileStore(std::filesystem::path file);
  ProfileStore(const ProfileStore&) = delete;
  ProfileStore& operator=(const ProfileStore&) = delete;

  std::optional<StoredProfile> Get(const std::string& token) const;
  // Set, Clear and ClearAll write the file after the change; a failed write is logged and
  // the change kept in memory.
  void Set(const std::string& token, StoredProfile profile);
  void Clear(const std::string& token);
  void ClearAll();

  // The routes' answers for the player of `token` (not empty: the server answers requests
  // without a token itself). See GameServer for the rules.
  RouteResult GetProfile(const BrindleCore::Network::API::Protocol::CGetProfile& request,
                         const std::string& token) const;
  RouteResult CreateProfile(const BrindleCore::Network::API::Protocol::CCreateProfile& request,
                            const std::string& token);
  RouteResult UpdateProfile(const BrindleCore::Network::API::Protocol::CUpdateProfile& request,
                            const std::string& token);

 private:
  // Stores `profile` as the profile of `token` and writes the file. On a failed write the
  // earlier state is put back; returns false with `error` set. REQUIRES: mutex_ held.
  bool Replace(const std::string& token, StoredProfile profile, std::string& error);
  // Writes every profile to the file, when there is one. REQUIRES: mutex_ held.
  bool Write(std::string& error) const;
  // Write, logging a failure. REQUIRES: mutex_ held.
  void WriteOrLog() const;
  void Load();

  const std::filesystem::path file_;
  bool writeFile_ = false;  // set once by the constructor

  mutable std::mutex mutex_;
  std::map<std::string, StoredProfile, std::less<>> profiles_;  // Guarded by mutex_
};

}  // namespace tools::internal
