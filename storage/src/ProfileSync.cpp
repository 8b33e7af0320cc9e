// StorageManager's profile operations: upload, fetch, create, conflicts and their
// resolution, over the API client's three profile routes. Replies arrive on later frames
// from the client's queues, on the main thread.
#include "storage/StorageManager.h"

#include "core/DebugUtil.h"
#include "core/EventManager.h"
#include "core/SDKEvents/ProfileEvents.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "network/APIManager.h"
#include "network/CommonGameEvents.h"
#include "network/LoginState.h"
#include "protocol/EnumText.h"
#include "storage/StorageCommon.h"

#include "bi.pb.h"

#include <string>
#include <utility>

namespace BrindleCore::Storage {
namespace {

namespace API = Network::API;
using GameEvent = API::Protocol::BiEventCommon;

std::string BoolText(bool value) { return value ? "True" : "False"; }

std::string ErrorText(API::ErrorCode code) { return API::Protocol::EnumText(code); }

template <class Event>
void Fire() {
  EventManager::Instance().Trigger<Event>().Trigger();
}

}  // namespace

void StorageManager::BeginProfileRequest(bool lock) {
  ++profileRequestsInFlight_;
  if (lock) syncLock_ = true;
}

void StorageManager::EndProfileRequest() {
  if (profileRequestsInFlight_ > 0) --profileRequestsInFlight_;
  if (profileRequestsInFlight_ == 0) syncLock_ = false;
}

void StorageManager::CommitAsSent(std::uint64_t syn, std::string_view request) {
  // S, the version the request carries and the local save reach the disk together, or a
  // crash could keep an older tree beside counters that say it was sent; and before the
  // request leaves, so that a reply lost to a kill settles by v == S at the next start.
  engine::Preferences::Transaction transaction = engine::Prefs().BeginTransaction();
  if (syn != remoteVersionSyn_) SetRemoteVersionSYN(syn);
  SaveToLocal();
  if (!transaction.Commit()) {
    DebugUtil::LogError("StorageManager: the {0}'s local save could not be committed; it is tried again", request);
    retrySave_ = true;
  }
}

void StorageManager::UploadProfile() {
  if (!API::GetLoginState().HasLogin() || syncLock_) return;
  BeginProfileRequest(true);
  API::Protocol::CUpdateProfile request;
  API::Protocol::Profile* profile = request.mutable_profile();
  profile->set_json(ToJson());
  profile->set_version(counters_->localVersion);
  request.set_old_version(remoteVersionAck_);
  CommitAsSent(remoteVersionAck_ >= remoteVersionSyn_ ? counters_->localVersion : remoteVersionSyn_, "upload");
  API::APIManager::Instance()->Send<API::Protocol::CUpdateProfile, API::Protocol::SUpdateProfile>(
      request,
      [this](const API::Protocol::SUpdateProfile& reply) {
        // A reply without a profile confirms nothing.
        if (reply.has_profile() && reply.profile().version() > remoteVersionAck_) {
          SetRemoteVersionACK(reply.profile().version());
        }
        EndProfileRequest();
      },
      [this](API::ErrorCode code, const std::string& message, const API::Protocol::SUpdateProfile* reply) {
        DebugUtil::Log("upload profile error {0}   {1}", ErrorText(code), message);
        if (code == API::Protocol::PROFILE_VERSION_CONFLICTION_ERROR && reply != nullptr && reply->has_profile()) {
          OnServerProfileConfict(reply->profile(), {});
          EndProfileRequest();
        } else if (code == API::Protocol::PROFILE_NOT_EXISTS_ERROR) {
          // The create request holds the lock on until it ends.
          CreateProfile([](bool created) {
            DebugUtil::Log("create profile when upload not exists result: {0}", BoolText(created));
          });
          EndProfileRequest();
        } else {
          EndProfileRequest();  // the frame loop tries again after RemoteInterval
        }
      });
}

void StorageManager::GetOrCreateProfile(Callback cb) {
  if (!API::GetLoginState().HasLogin()) {
    if (cb) cb(false);
    return;
  }
  BeginProfileRequest(true);
  API::Protocol::CGetProfile request;
  request.set_old_version(remoteVersionAck_);
  API::SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_GET_START);
  API::APIManager::Instance()->Send<API::Protocol::CGetProfile, API::Protocol::SGetProfile>(
      request,
      [this, cb](const API::Protocol::SGetProfile&) {
        API::SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_GET_SUCESS);
        EndProfileRequest();
        if (cb) cb(true);
        Fire<SDKEvents::ProfileFetchedEvent>();
      },
      [this, cb](API::ErrorCode code, const std::string& message, const API::Protocol::SGetProfile* reply) {
        API::SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_GET_FAILURE,
                                 {ErrorText(code), message});
        if (code == API::Protocol::PROFILE_NOT_EXISTS_ERROR) {
          CreateProfile(cb);
          EndProfileRequest();
        } else if (code == API::Protocol::PROFILE_VERSION_CONFLICTION_ERROR && reply != nullptr &&
                   reply->has_profile()) {
          EndProfileRequest();
          OnServerProfileConfict(reply->profile(), cb);
        } else {
          // A conflict without the server's profile cannot be placed: a plain failure.
          EndProfileRequest();
          if (cb) cb(false);
        }
      });
}

void StorageManager::CreateProfile(Callback cb) {
  API::Protocol::CCreateProfile request;
  API::Protocol::Profile* profile = request.mutable_profile();
  profile->set_json(ToJson());
  profile->set_version(counters_->localVersion);
  const std::uint64_t sent = counters_->localVersion;
  // The create is recorded as sent like an upload: the server holds no profile, so no
  // earlier upload can be waiting there, and S is the version of this one.
  CommitAsSent(sent, "create");
  API::SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_CREATE_START);
  BeginProfileRequest(false);
  API::APIManager::Instance()->Send<API::Protocol::CCreateProfile, API::Protocol::SCreateProfile>(
      request,
      [this, cb, sent](const API::Protocol::SCreateProfile&) {
        API::SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_CREATE_SUCCESS);
        EndProfileRequest();
        SetRemoteVersionACK(sent);
        if (cb) cb(true);
        Fire<SDKEvents::ProfileCreatedEvent>();
      },
      [this, cb](API::ErrorCode code, const std::string& message, const API::Protocol::SCreateProfile*) {
        API::SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_CREATE_FAILURE,
                                 {ErrorText(code), message});
        EndProfileRequest();
        DebugUtil::LogError("create profile failed errno = {0} errmsg = {1}", ErrorText(code), message);
        if (cb) cb(false);
      });
}

void StorageManager::OnServerProfileConfict(const Profile& serverProfile, Callback callback) {
  const std::uint64_t v = serverProfile.version();
  DebugUtil::LogWarning(
      "profile conflict: remote_version={0} remote_version_ack={1} remote_version_local={2}, local_version={3} "
      "force={4}",
      v, remoteVersionAck_, remoteVersionSyn_, counters_->localVersion, serverProfile.force());
  if (serverProfile.force()) {
    if (callback) conflictResolvedCallbacks_.push_back(std::move(callback));
    (void)ResolveProfileConfict(serverProfile, true);  // on failure the conflict is open
    return;
  }
  if (v == remoteVersionAck_) {
    // The server holds the confirmed version; the pending upload did not arrive and the
    // next one is sent afresh.
    SetRemoteVersionSYN(v);
  } else if (v == remoteVersionSyn_) {
    // The server holds the pending upload; only its confirmation was lost.
    SetRemoteVersionACK(v);
  } else {
    if (callback) conflictResolvedCallbacks_.push_back(std::move(callback));
    OpenConflict(serverProfile);
    return;
  }
  // Placed without asking anyone: the caller is in step now.
  if (callback) callback(true);
}

void StorageManager::OpenConflict(const Profile& serverProfile) {
  inConflictProfile_ = serverProfile;
  inConflict_ = true;
  EventManager::Instance()
      .Trigger<SDKEvents::ProfileConflictEvent>()
      .Data(std::make_shared<const Profile>(serverProfile))
      .Trigger();
  API::SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_CONFLICT,
                           {std::to_string(serverProfile.version()), std::to_string(remoteVersionAck_),
                            std::to_string(remoteVersionSyn_), std::to_string(counters_->localVersion),
                            BoolText(serverProfile.force())});
}

bool StorageManager::ResolveProfileConfict(const Profile& serverProfile, bool useServer) {
  const std::uint64_t v = serverProfile.version();
  // The take-over, the counters and the local save reach the disk together.
  engine::Preferences::Transaction transaction = engine::Prefs().BeginTransaction();
  if (useServer) {
    StorageCommon* common = Common();
    const String firebaseInstanceId = common != nullptr ? common->FirebaseInstanceId() : String();
    // Filled on copies first: a profile that does not fill changes nothing.
    std::vector<std::unique_ptr<StorageBase>> scratch;
    const engine::Status filled = FillScratch(serverProfile.json(), false, scratch);
    if (!filled) {
      DebugUtil::LogError("StorageManager: the server profile of version {0} does not fill the save ({1}); "
                          "nothing was taken over and the conflict stays open",
                          v, filled.Message());
      if (!inConflict_) OpenConflict(serverProfile);
      return false;
    }
    Clear();
    ApplyScratch(scratch);
    SetRemoteVersionACK(v);
    SetRemoteVersionSYN(v);
    counters_->localVersion = v;
    bool clear = false;
    if (common != nullptr) {
      // A token that differs from the server's counts a change, so it is uploaded later.
      if (firebaseInstanceId && !firebaseInstanceId->empty()) common->SetFirebaseInstanceId(firebaseInstanceId);
      clear = common->PlayerId() == 0;
    }
    EventManager::Instance().Trigger<SDKEvents::ProfileReplacedEvent>().Data(clear).Trigger();
    API::SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_REPLACED, {BoolText(clear)});
  } else {
    SetRemoteVersionACK(v);
    SetRemoteVersionSYN(remoteVersionAck_);
    // The next upload must carry a version above the server's.
    if (remoteVersionAck_ >= counters_->localVersion) counters_->localVersion = remoteVersionAck_ + 1;
  }
  SaveToLocal();
  if (!transaction.Commit()) {
    DebugUtil::LogError("StorageManager: the resolution's local save could not be committed; it is tried again");
    retrySave_ = true;
  }
  EventManager::Instance().Trigger<SDKEvents::ProfileResolvedEvent>().Data(useServer).Trigger();
  API::SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_CONFLICT_RESOLVED,
                           {BoolText(useServer)});
  CallWaitingCallbacks();
  inConflict_ = false;
  return true;
}

void StorageManager::ResolveProfileConfictWithServer() {
  if (!inConflictProfile_) return;
  const Profile profile = *inConflictProfile_;
  if (ResolveProfileConfict(profile, true)) inConflictProfile_.reset();
}

void StorageManager::CallWaitingCallbacks() {
  // Callbacks given while these run wait for the next resolution.
  std::vector<Callback> waiting = std::move(conflictResolvedCallbacks_);
  conflictResolvedCallbacks_.clear();
  for (Callback& callback : waiting) callback(true);
}

}  // namespace BrindleCore::Storage
