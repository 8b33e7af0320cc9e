/*
 * Keeps a map of profiles by login token in memory and writes the whole map to a JSON file after a
 * change. Construction loads the file through LoadStateFile and Decode, and the outcome decides
 * whether later changes are written. The direct setters keep their change when a write fails,
 * while the create and update routes go through Replace, which undoes it and reports an error. The
 * public methods take the mutex; Replace, Write and WriteOrLog rely on it being held, because
 * std::mutex cannot be locked twice by one thread.
 */
#include "ProfileStore.h"

#include "StateFile.h"

#include "engine/FileEnv.h"
#include "engine/Log.h"
#include "error_code.pb.h"

#include <boost/json.hpp>

#include <string_view>
#include <utility>

namespace tools::internal {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
namespace Protocol = BrindleCore::Network::API::Protocol;
using Profiles = std::map<std::string, StoredProfile, std::less<>>;

// The file: {"profiles":{"<token>":{"json":"...","version":7,"force":false},...}}. Texts
// are written byte for byte (a token from a header need not be UTF-8) and read back so.
std::string Encode(const Profiles& profiles) {
  json::object byToken;
  for (const auto& [token, profile] : profiles) {
    byToken[token] =
        json::object{{"json", profile.json}, {"version", profile.version}, {"force", profile.force}};
  }
  return json::serialize(json::object{{"profiles", std::move(byToken)}});
}

// Fills `profiles` from the text of the file; false with `error` set when it is not one.
bool Decode(std::string_view text, Profiles& profiles, std::string& error) {
  // Without this option a single token with invalid UTF-8 would make the parser refuse the file,
  // and the profiles of the other players with it.
  json::parse_options options;
  options.allow_invalid_utf8 = true;
  boost::system::error_code parseError;
  const json::value document = json::parse(text, parseError, {}, options);
  if (parseError) {
    error = "not JSON: " + parseError.message();
    return false;
  }
  const json::object* top = document.if_object();
  const json::value* listed = top != nullptr ? top->if_contains("profiles") : nullptr;
  if (listed == nullptr || !listed->is_object()) {
    error = "no \"profiles\" object";
    return false;
  }
  std::size_t position = 0;
  for (const auto& [token, entry] : listed->get_object()) {
    ++position;
    const json::object* fields = entry.if_object();
    const json::value* text = fields != nullptr ? fields->if_contains("json") : nullptr;
    const json::value* version = fields != nullptr ? fields->if_contains("version") : nullptr;
    const json::value* force = fields != nullptr ? fields->if_contains("force") : nullptr;
    boost::system::error_code numberError;
    // to_number sets the error for text or for -1, but accepts a double whose value is a whole
    // number. The is_double test below therefore turns away 3.0, while 3 passes.
    const std::uint64_t number = version != nullptr ? version->to_number<std::uint64_t>(numberError) : 0;
    if (text == nullptr || !text->is_string() || version == nullptr || version->is_double() || numberError ||
        force == nullptr || !force->is_bool()) {
      // The token is a player's login: not repeated in a log line.
      error = "profile " + std::to_string(position) + " of " + std::to_string(listed->get_object().size()) +
              " is not {json: text, version: unsigned integer, force: bool}";
      return false;
    }
    // Entries ahead of a bad one are already stored when false is returned, so the caller has to
    // discard the map on failure.
    profiles[std::string(token)] = {std::string(text->get_string()), number, force->get_bool()};
  }
  return true;
}

Protocol::Profile ToMessage(const StoredProfile& profile) {
  Protocol::Profile message;
  message.set_json(profile.json);
  message.set_version(profile.version);
  message.set_force(profile.force);
  return message;
}

std::string VersionMismatch(std::uint64_t stored, std::uint64_t old) {
  return "the profile's version is " + std::to_string(stored) + ", not " + std::to_string(old);
}

}  // namespace

ProfileStore::ProfileStore(fs::path file) : file_(std::move(file)) {
  // With no path writeFile_ stays false, and Write then reports success without touching the disk.
  if (file_.empty()) return;
  writeFile_ = true;
  Load();
}

void ProfileStore::Load() {
  // A missing file also yields true, so the first change creates it.
  writeFile_ = LoadStateFile(file_, "profiles", [this](const std::string& text, std::string& reason) {
    // Decoding fills a local map first, so a file that fails halfway leaves profiles_ as it was.
    Profiles loaded;
    if (!Decode(text, loaded, reason)) return false;
    std::lock_guard lock(mutex_);
    profiles_ = std::move(loaded);
    return true;
  });
}

bool ProfileStore::Write(std::string& error) const {
  if (!writeFile_) return true;
  // The full map is encoded for each change while the caller holds the mutex, so other calls wait
  // until the write is done.
  const engine::FileStatus written =
      engine::WriteFileAtomically(*engine::FileEnv::Default(), file_, Encode(profiles_));
  if (!written) error = written.Message();
  return written.ok();
}

void ProfileStore::WriteOrLog() const {
  if (std::string error; !Write(error))
    engine::Log::Error("game server: profiles kept in memory only: " + error);
}

std::optional<StoredProfile> ProfileStore::Get(const std::string& token) const {
  std::lock_guard lock(mutex_);
  const auto found = profiles_.find(token);
  // Returns a copy, which stays valid after the lock is released and the entry changes.
  return found == profiles_.end() ? std::nullopt : std::optional(found->second);
}

// Replaces the entry without a version check. The force flag is stored as given here, whereas the
// create and update routes store false.
void ProfileStore::Set(const std::string& token, StoredProfile profile) {
  std::lock_guard lock(mutex_);
  profiles_[token] = std::move(profile);
  WriteOrLog();
}

void ProfileStore::Clear(const std::string& token) {
  std::lock_guard lock(mutex_);
  profiles_.erase(token);
  WriteOrLog();
}

void ProfileStore::ClearAll() {
  std::lock_guard lock(mutex_);
  profiles_.clear();
  WriteOrLog();
}

// The map is changed before the write because Write encodes profiles_ itself. If version 7 is
// being replaced by 8 and the write fails, the saved 7 goes back. A token that was new is erased
// again, so that a later create is not refused because of a leftover entry.
bool ProfileStore::Replace(const std::string& token, StoredProfile profile, std::string& error) {
  std::optional<StoredProfile> old;
  auto [entry, added] = profiles_.try_emplace(token);
  if (!added) old = std::move(entry->second);
  entry->second = std::move(profile);
  if (Write(error)) return true;
  if (old) {
    entry->second = std::move(*old);
  } else {
    profiles_.erase(entry);
  }
  engine::Log::Error("game server: profile change refused: " + error);
  return false;
}

// Equal versions mean there is nothing to send. With 7 stored, old_version 7 gives an empty
// result, while 5 gives the conflict error together with the stored profile.
RouteResult ProfileStore::GetProfile(const Protocol::CGetProfile& request, const std::string& token) const {
  std::lock_guard lock(mutex_);
  const auto found = profiles_.find(token);
  if (found == profiles_.end())
    return {Protocol::PROFILE_NOT_EXISTS_ERROR, "no profile for this player", nullptr};
  if (found->second.version == request.old_version()) return {};
  auto answer = std::make_unique<Protocol::SGetProfile>();
  *answer->mutable_profile() = ToMessage(found->second);
  return {Protocol::PROFILE_VERSION_CONFLICTION_ERROR,
          VersionMismatch(found->second.version, request.old_version()), std::move(answer)};
}

RouteResult ProfileStore::CreateProfile(const Protocol::CCreateProfile& request, const std::string& token) {
  if (!request.has_profile()) return {Protocol::PARAMETER_ERROR, "CCreateProfile without a profile", nullptr};
  std::lock_guard lock(mutex_);
  // This check and the Replace below run under one lock, so two creates for the same token cannot
  // both pass it.
  if (profiles_.contains(token)) return {Protocol::PROFILE_EXISTS_ERROR, "the player has a profile", nullptr};
  std::string error;
  if (!Replace(token, StoredProfile{request.profile().json(), request.profile().version(), false}, error)) {
    return {Protocol::UNKNOWN_ERROR, "cannot store the profile: " + error, nullptr};
  }
  return {};
}

RouteResult ProfileStore::UpdateProfile(const Protocol::CUpdateProfile& request, const std::string& token) {
  if (!request.has_profile()) return {Protocol::PARAMETER_ERROR, "CUpdateProfile without a profile", nullptr};
  std::lock_guard lock(mutex_);
  const auto found = profiles_.find(token);
  if (found == profiles_.end())
    return {Protocol::PROFILE_NOT_EXISTS_ERROR, "no profile for this player", nullptr};
  auto answer = std::make_unique<Protocol::SUpdateProfile>();
  // A lower and a higher old version are both conflicts. Of two updates that start from version 7,
  // the second is refused once the first has stored 8, and it gets the stored profile back to work
  // from.
  if (found->second.version != request.old_version()) {
    *answer->mutable_profile() = ToMessage(found->second);
    return {Protocol::PROFILE_VERSION_CONFLICTION_ERROR,
            VersionMismatch(found->second.version, request.old_version()), std::move(answer)};
  }
  std::string error;
  if (!Replace(token, StoredProfile{request.profile().json(), request.profile().version(), false}, error)) {
    return {Protocol::UNKNOWN_ERROR, "cannot store the profile: " + error, nullptr};
  }
  // The answer leaves out the text, which the client has just sent. The version is the request's
  // own; the store does not count it up.
  answer->mutable_profile()->set_version(request.profile().version());
  return {0, {}, std::move(answer)};
}

}  // namespace tools::internal
