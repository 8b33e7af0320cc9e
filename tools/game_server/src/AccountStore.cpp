/*
 * Keeps the players, their linked accounts and their login sessions in memory, and mirrors them to
 * one JSON file when a path is given. Login picks or makes a player from whichever credential the
 * request carries, then StartSession ends the player's other sessions and issues a token pair;
 * CheckSession later turns such a token back into a player id. The public methods take mutex_ and
 * the helpers they share (StartSession, PlayerOfDevice, NewSecretText, WriteOrLog) do not, so
 * these must be called with it held. Changes are made in memory first, then WriteOrLog rewrites
 * the whole file.
 */
#include "AccountStore.h"

#include "StateFile.h"
#include "core/Sha1.h"
#include "engine/FileEnv.h"
#include "engine/Log.h"
#include "error_code.pb.h"
#include "vendor/ProviderTokens.h"

#include <boost/json.hpp>

#include <utility>

namespace tools::internal {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
namespace Protocol = BrindleCore::Network::API::Protocol;

// Sessions and refresh tokens are kept by the digest of their text, so that the file holds
// nothing a client could log in with.
std::string Digest(const std::string& secretText) { return Sha1::HashEx(secretText); }

// Throws when the key is missing or the number is negative or has a fraction; Load catches the
// exception and rejects the whole file with its text as the reason.
std::uint64_t U64(const json::object& object, std::string_view key) {
  const json::value* value = object.if_contains(key);
  boost::system::error_code error;
  const std::uint64_t number = value != nullptr ? value->to_number<std::uint64_t>(error) : 0;
  if (value == nullptr || error) throw std::runtime_error(std::string("no unsigned \"") + std::string(key) + "\"");
  return number;
}
// An empty text is accepted, since it is how an unset e-mail or linked account is stored; only a
// missing key or another type throws.
std::string Text(const json::object& object, std::string_view key) {
  const json::value* value = object.if_contains(key);
  if (value == nullptr || !value->is_string()) throw std::runtime_error(std::string("no text \"") + std::string(key) + "\"");
  return std::string(value->get_string());
}
bool Flag(const json::object& object, std::string_view key) {
  const json::value* value = object.if_contains(key);
  if (value == nullptr || !value->is_bool()) throw std::runtime_error(std::string("no bool \"") + std::string(key) + "\"");
  return value->get_bool();
}
// Returns a reference into `value`, so the parsed document must outlive the result; `what` only
// names the place in the error text.
const json::object& Object(const json::value& value, std::string_view what) {
  if (!value.is_object()) throw std::runtime_error(std::string(what) + " is not an object");
  return value.get_object();
}

}  // namespace

// With an empty path nothing is loaded. `now` gives milliseconds, the unit of sessionLifetimeMs,
// and is called while mutex_ is held.
AccountStore::AccountStore(fs::path file, std::string secret, std::function<std::uint64_t()> now,
                           AccountOptions options)
    : file_(std::move(file)), secret_(std::move(secret)), now_(std::move(now)), options_(std::move(options)) {
  if (file_.empty()) return;
  writeFile_ = true;
  Load();
}

// Replaces the state by the file's content, or leaves it as it was. LoadStateFile's result becomes
// writeFile_, so it also decides whether later changes are written to the file.
void AccountStore::Load() {
  writeFile_ = LoadStateFile(file_, "accounts", [this](const std::string& text, std::string& reason) {
    try {
      boost::system::error_code parseError;
      const json::value document = json::parse(text, parseError);
      if (parseError) throw std::runtime_error("not JSON: " + parseError.message());
      const json::object& top = Object(document, "the file");
      // Everything is read into locals first: an exception halfway through, from a helper, from
      // at() or from stoull, then leaves the members untouched.
      std::map<std::uint64_t, Player> players;
      std::map<std::string, std::uint64_t> devices;
      std::map<std::string, Session> sessions;
      std::map<std::string, Refresh> refreshTokens;
      const std::uint64_t nextId = U64(top, "nextPlayerId");
      for (const auto& [key, entry] : Object(top.at("players"), "players")) {
        const json::object& fields = Object(entry, "a player");
        Player player;
        player.facebookId = Text(fields, "facebookId");
        player.appleId = Text(fields, "appleId");
        player.email = Text(fields, "email");
        player.salt = Text(fields, "salt");
        player.passwordDigest = Text(fields, "passwordDigest");
        player.messagingToken = Text(fields, "messagingToken");
        // JSON keys are text, so WriteOrLog stores the id 1001 as "1001" and it is turned back
        // into a number here; a key that does not start with a number throws.
        const std::uint64_t id = std::stoull(std::string(key));
        const json::value& listed = fields.at("devices");
        if (!listed.is_array()) throw std::runtime_error("devices is not a list");
        for (const json::value& device : listed.get_array()) {
          if (!device.is_string()) throw std::runtime_error("a device id is not text");
          player.devices.insert(std::string(device.get_string()));
          // devices_ is not stored but rebuilt from the players' lists. A device listed under
          // several players goes to the one read last.
          devices[std::string(device.get_string())] = id;
        }
        players[id] = std::move(player);
      }
      for (const auto& [key, entry] : Object(top.at("sessions"), "sessions")) {
        const json::object& fields = Object(entry, "a session");
        sessions[std::string(key)] = {U64(fields, "player"), Text(fields, "device"), U64(fields, "expiresAt"),
                                      Flag(fields, "revoked")};
      }
      for (const auto& [key, entry] : Object(top.at("refreshTokens"), "refreshTokens")) {
        const json::object& fields = Object(entry, "a refresh token");
        refreshTokens[std::string(key)] = {U64(fields, "player"), Text(fields, "device"), false};
      }
      // The lock covers only the moves, which come after all parsing, so that the five members
      // change together.
      std::lock_guard lock(mutex_);
      nextPlayerId_ = nextId;
      players_ = std::move(players);
      devices_ = std::move(devices);
      sessions_ = std::move(sessions);
      refreshTokens_ = std::move(refreshTokens);
      return true;
    } catch (const std::exception& error) {
      reason = error.what();
      return false;
    }
  });
}

// Writes the complete state, not just the change, and needs mutex_ held because it walks all the
// maps. Returns true when no file is in use, so callers treat memory-only running as success.
// After a failed write writeFile_ stays set, and the next change tries again.
bool AccountStore::WriteOrLog() const {
  if (!writeFile_) return true;
  json::object players;
  for (const auto& [id, player] : players_) {
    json::array devices;
    for (const std::string& device : player.devices) devices.emplace_back(device);
    players[std::to_string(id)] = json::object{{"devices", std::move(devices)},  {"facebookId", player.facebookId},
                                               {"appleId", player.appleId},      {"email", player.email},
                                               {"salt", player.salt},            {"passwordDigest", player.passwordDigest},
                                               {"messagingToken", player.messagingToken}};
  }
  json::object sessions;
  for (const auto& [digest, session] : sessions_) {
    sessions[digest] = json::object{{"player", session.playerId}, {"device", session.deviceId},
                                    {"expiresAt", session.expiresAt}, {"revoked", session.revoked}};
  }
  // Only the player and the device of a refresh token are stored; Load fills the third field with
  // false, as StartSession does.
  json::object refreshTokens;
  for (const auto& [digest, refresh] : refreshTokens_) {
    refreshTokens[digest] = json::object{{"player", refresh.playerId}, {"device", refresh.deviceId}};
  }
  const std::string text = json::serialize(json::object{{"nextPlayerId", nextPlayerId_},
                                                        {"players", std::move(players)},
                                                        {"sessions", std::move(sessions)},
                                                        {"refreshTokens", std::move(refreshTokens)}});
  const engine::FileStatus written = engine::WriteFileAtomically(*engine::FileEnv::Default(), file_, text);
  if (written) return true;
  engine::Log::Error("game server: accounts kept in memory only: " + written.Message());
  return false;
}

// Makes a text of 32 hex digits, used for session tokens, refresh tokens and password salts.
std::string AccountStore::NewSecretText() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 2; ++i) {
    std::uint64_t bits = random_();
    // Takes the lowest four bits first, so a draw ending in 0x2f begins with "f2"; 16 digits use
    // up the 64 bits of one draw.
    for (int d = 0; d < 16; ++d, bits >>= 4) text += kHex[bits & 15];
  }
  return text;
}

// Finds the player the device logs in as, or makes one: with nextPlayerId_ at 1001 a new device
// gets 1001 and the next one 1002. Does not write the file; the StartSession that follows in Login
// does.
std::uint64_t AccountStore::PlayerOfDevice(const std::string& deviceId) {
  if (const auto found = devices_.find(deviceId); found != devices_.end()) return found->second;
  const std::uint64_t id = nextPlayerId_++;
  players_[id].devices.insert(deviceId);
  devices_[deviceId] = id;
  return id;
}

// The common end of every successful login. The player must already be in players_, because at()
// below throws otherwise. Old entries are cleared before the new ones are added, or the new
// refresh token would be removed along with the old.
RouteResult AccountStore::StartSession(std::uint64_t playerId, const std::string& deviceId) {
  const std::uint64_t now = now_();
  // A login on another device ends the player's sessions and refresh tokens elsewhere; on
  // this device the new session replaces the player's earlier ones (so that repeated logins
  // do not pile up sessions); sessions that ran out are forgotten.
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    const bool samePlayer = it->second.playerId == playerId;
    if (it->second.expiresAt <= now || (samePlayer && it->second.deviceId == deviceId)) {
      it = sessions_.erase(it);
      continue;
    }
    // Marked rather than erased, so that CheckSession can tell a device that was logged out by
    // another login from one whose session ran out. The entry goes once it has expired and some
    // login sweeps the map.
    if (samePlayer) it->second.revoked = true;
    ++it;
  }
  std::erase_if(refreshTokens_, [&](const auto& entry) { return entry.second.playerId == playerId; });
  const std::string token = NewSecretText();
  const std::string refresh = NewSecretText();
  // Only the digest is kept as the key; the plain token leaves in the answer and cannot be read
  // back later.
  sessions_[Digest(token)] = {playerId, deviceId, now + options_.sessionLifetimeMs, false};
  refreshTokens_[Digest(refresh)] = {playerId, deviceId, false};
  // The client never receives these tokens when the write fails, so their entries are taken out
  // again.
  if (!WriteOrLog()) {
    sessions_.erase(Digest(token));
    refreshTokens_.erase(Digest(refresh));
    return {Protocol::UNKNOWN_ERROR, "cannot store the session", nullptr};
  }
  const Player& player = players_.at(playerId);
  auto answer = std::make_unique<Protocol::SLogin>();
  answer->set_player_id(playerId);
  answer->set_token(token);
  answer->set_refresh_token(refresh);
  answer->set_timestamp(now);
  // This is a duration, while the session holds an end time: at now 1000000 with a lifetime of
  // 7200000, expiresAt is 8200000 and the answer says 7200000.
  answer->set_expire(options_.sessionLifetimeMs);
  // The region message is left out altogether unless at least one of its three options is set.
  if (!options_.countryCode.empty() || !options_.regionCode.empty() || !options_.timeZone.empty()) {
    answer->mutable_region()->set_country_code(options_.countryCode);
    answer->mutable_region()->set_region_code(options_.regionCode);
    answer->mutable_region()->set_time_zone(options_.timeZone);
  }
  answer->set_group_id(options_.groupId);
  answer->set_facebook_id(player.facebookId);
  answer->set_apple_account_id(player.appleId);
  return {0, {}, std::move(answer)};
}

// The first credential present decides, in the order refresh token, Facebook, Apple, e-mail,
// device checksum; a failure there is answered at once and does not fall through to the next.
RouteResult AccountStore::Login(const Protocol::CLogin& request) {
  std::lock_guard lock(mutex_);
  if (request.device_id().empty()) return {Protocol::PARAMETER_ERROR, "CLogin without a device_id", nullptr};
  const std::string& device = request.device_id();
  if (!request.refresh_token().empty()) {
    const auto found = refreshTokens_.find(Digest(request.refresh_token()));
    if (found == refreshTokens_.end())
      return {Protocol::REFRESH_TOKEN_EXPIRE_ERROR, "the refresh token is unknown or was revoked", nullptr};
    // Copied before the erase, which invalidates `found`.
    const std::uint64_t playerId = found->second.playerId;
    refreshTokens_.erase(found);  // each refresh token serves once
    return StartSession(playerId, device);
  }
  const bool facebook = !request.facebook_token().empty();
  if (facebook || !request.apple_identity_token().empty()) {
    const auto kind = facebook ? vendor::ProviderKind::Facebook : vendor::ProviderKind::Apple;
    const std::optional<std::string> user =
        vendor::ProviderTokenUser(kind, facebook ? request.facebook_token() : request.apple_identity_token());
    if (!user) {
      return {Protocol::PARAMETER_ERROR,
              facebook ? "the Facebook token names no user" : "the Apple identity token names no user", nullptr};
    }
    // A player who already holds this provider account wins over the device's own player. A device
    // new to that player is pointed at it, so a later checksum login from the device reaches the
    // same player.
    for (auto& [id, player] : players_) {
      if ((facebook ? player.facebookId : player.appleId) == *user) {
        if (player.devices.insert(device).second) devices_[device] = id;
        return StartSession(id, device);
      }
    }
    // No player holds the account yet. If the device's player has none of this kind, it is linked
    // there and the player keeps its id. If 1001 is already linked to another account, a new
    // player, say 1002, takes both the account and the device, and 1001 keeps its link.
    std::uint64_t id = PlayerOfDevice(device);
    std::string& bound = facebook ? players_[id].facebookId : players_[id].appleId;
    if (!bound.empty()) {  // the device's player has another account: a new player for this one
      id = nextPlayerId_++;
      players_[id].devices.insert(device);
      devices_[device] = id;
    }
    (facebook ? players_[id].facebookId : players_[id].appleId) = *user;
    return StartSession(id, device);
  }
  // An unknown e-mail and a wrong password get the same answer. The device is not added to the
  // player, so a checksum login from it still goes to the device's own player.
  if (!request.email().empty()) {
    for (const auto& [id, player] : players_) {
      if (!player.email.empty() && player.email == request.email() &&
          Sha1::HashEx(player.salt + request.password()) == player.passwordDigest) {
        return StartSession(id, device);
      }
    }
    return {Protocol::PARAMETER_ERROR, "the e-mail or the password does not match", nullptr};
  }
  // The checksum is the SHA-1 of the device id followed directly by the secret. It is compared
  // before PlayerOfDevice runs, so a wrong one creates no player.
  if (request.checksum() != Sha1::HashEx(device + secret_))
    return {Protocol::CHECKSUM_ERROR, "the device checksum does not match", nullptr};
  return StartSession(PlayerOfDevice(device), device);
}

// Returns 0 and sets `playerId` for a live session; on an error code `playerId` is left alone.
std::int32_t AccountStore::CheckSession(const std::string& token, std::uint64_t& playerId) const {
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(Digest(token));
  // Expiry is tested before revocation, so a session that is both counts as expired, the same
  // answer as after it has been swept away. With expiresAt 8200000 the token still works at
  // 8199999 and no longer at 8200000.
  if (found == sessions_.end() || found->second.expiresAt <= now_()) return Protocol::TOKEN_EXPIRE_ERROR;
  if (found->second.revoked) return Protocol::REFRESH_TOKEN_EXPIRE_ERROR;
  playerId = found->second.playerId;
  return 0;
}

// Links the account to the player, replacing an earlier one. The token is resolved before the lock
// is taken, so other requests do not wait for it.
RouteResult AccountStore::BindFacebook(const Protocol::CBindFacebook& request, std::uint64_t playerId) {
  const std::optional<std::string> user = vendor::ProviderTokenUser(vendor::ProviderKind::Facebook, request.facebook_token());
  if (!user) return {Protocol::PARAMETER_ERROR, "the Facebook token names no user", nullptr};
  std::lock_guard lock(mutex_);
  // An account may belong to one player only, since Login takes the first match. The player itself
  // is skipped, so linking the same account again succeeds.
  for (const auto& [id, player] : players_) {
    if (id != playerId && player.facebookId == *user)
      return {Protocol::FACEBOOK_ALREADY_BINDED_ERROR, "another player holds this Facebook account", nullptr};
  }
  players_[playerId].facebookId = *user;
  if (!WriteOrLog()) return {Protocol::UNKNOWN_ERROR, "cannot store the binding", nullptr};
  auto answer = std::make_unique<Protocol::SBindFacebook>();
  answer->set_facebook_id(*user);
  return {0, {}, std::move(answer)};
}

// Follows the same steps as BindFacebook on the Apple id, with its own error code for an account
// that is taken.
RouteResult AccountStore::BindApple(const Protocol::CBindApple& request, std::uint64_t playerId) {
  const std::optional<std::string> user =
      vendor::ProviderTokenUser(vendor::ProviderKind::Apple, request.apple_identity_token());
  if (!user) return {Protocol::PARAMETER_ERROR, "the Apple identity token names no user", nullptr};
  std::lock_guard lock(mutex_);
  for (const auto& [id, player] : players_) {
    if (id != playerId && player.appleId == *user)
      return {Protocol::APPLE_ID_ALREADY_BINDED_ERROR, "another player holds this Apple account", nullptr};
  }
  players_[playerId].appleId = *user;
  if (!WriteOrLog()) return {Protocol::UNKNOWN_ERROR, "cannot store the binding", nullptr};
  auto answer = std::make_unique<Protocol::SBindApple>();
  answer->set_apple_account_id(*user);
  return {0, {}, std::move(answer)};
}

// An empty id means not linked, which frees the account for another player. An unknown player
// changes nothing and is not an error.
RouteResult AccountStore::UnbindFacebook(std::uint64_t playerId) {
  std::lock_guard lock(mutex_);
  if (const auto found = players_.find(playerId); found != players_.end()) found->second.facebookId.clear();
  if (!WriteOrLog()) return {Protocol::UNKNOWN_ERROR, "cannot store the unbinding", nullptr};
  return {};
}

RouteResult AccountStore::UnbindApple(std::uint64_t playerId) {
  std::lock_guard lock(mutex_);
  if (const auto found = players_.find(playerId); found != players_.end()) found->second.appleId.clear();
  if (!WriteOrLog()) return {Protocol::UNKNOWN_ERROR, "cannot store the unbinding", nullptr};
  return {};
}

// Keeps one messaging token per player: a new one replaces the last, and an empty one clears it.
RouteResult AccountStore::BindMessaging(const Protocol::CBindFirebase& request, std::uint64_t playerId) {
  std::lock_guard lock(mutex_);
  players_[playerId].messagingToken = request.firebase_instance_id();
  if (!WriteOrLog()) return {Protocol::UNKNOWN_ERROR, "cannot store the messaging token", nullptr};
  return {};
}

std::uint64_t AccountStore::AddEmailAccount(const std::string& email, const std::string& password) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = nextPlayerId_++;
  Player& player = players_[id];
  player.email = email;
  // The salt must be set before the digest is computed, and Login joins them in the same order,
  // salt then password.
  player.salt = NewSecretText();
  player.passwordDigest = Sha1::HashEx(player.salt + password);
  // The result is ignored: the account works from memory even if the write failed, which
  // WriteOrLog has logged.
  WriteOrLog();
  return id;
}

// Gives a player a session without a login: no refresh token is made and the player's other
// sessions stay valid. The device is empty, so the player's next Login, which requires a device
// id, ends this session.
std::string AccountStore::IssueSession(std::uint64_t playerId) {
  std::lock_guard lock(mutex_);
  players_.try_emplace(playerId);
  // Keeps new ids clear of one chosen by the caller: for player 1005 with nextPlayerId_ at 1001 it
  // becomes 1006, so 1005 is not handed out again.
  if (nextPlayerId_ <= playerId) nextPlayerId_ = playerId + 1;
  const std::string token = NewSecretText();
  sessions_[Digest(token)] = {playerId, "", now_() + options_.sessionLifetimeMs, false};
  WriteOrLog();
  return token;
}

// Acts as a login of the player on `deviceId`, without credentials, so the sessions on other
// devices become revoked. Returns the new token, or an empty text when the session could not be
// stored.
std::string AccountStore::LogInElsewhere(std::uint64_t playerId, const std::string& deviceId) {
  std::lock_guard lock(mutex_);
  if (nextPlayerId_ <= playerId) nextPlayerId_ = playerId + 1;
  // The [] also creates a missing player, which StartSession relies on.
  if (players_[playerId].devices.insert(deviceId).second) devices_[deviceId] = playerId;
  const RouteResult started = StartSession(playerId, deviceId);
  // A failed start carries a null response, for which the cast gives null as well.
  const auto* answer = dynamic_cast<const BrindleCore::Network::API::Protocol::SLogin*>(started.response.get());
  return answer != nullptr ? answer->token() : std::string();
}

// Leaves out the salt and the password digest; nullopt means the player does not exist.
std::optional<AccountRecord> AccountStore::Account(std::uint64_t playerId) const {
  std::lock_guard lock(mutex_);
  const auto found = players_.find(playerId);
  if (found == players_.end()) return std::nullopt;
  return AccountRecord{found->second.devices, found->second.facebookId, found->second.appleId, found->second.email,
                       found->second.messagingToken};
}

std::size_t AccountStore::PlayerCount() const {
  std::lock_guard lock(mutex_);
  return players_.size();
}

// A changed lifetime applies to sessions started afterwards; existing ones keep the end time they
// were given.
void AccountStore::SetOptions(AccountOptions options) {
  std::lock_guard lock(mutex_);
  options_ = std::move(options);
}

}  // namespace tools::internal
