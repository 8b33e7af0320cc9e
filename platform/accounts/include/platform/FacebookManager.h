// FacebookManager: the game's front to Facebook. It fronts the hub's Facebook login service
// (log in with the permissions the settings choose, reauthorise, log out, each result handed
// to the one waiting caller) and offers the social features: the friends who play, the
// invitable friends (both after the access checks), app requests, sharing, and the check of
// Graph errors that asks the game to reauthorise. Main thread, except EnqueueAction.
#pragma once

#include "core/Manager.h"
#include "platform/PluginStructs.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vendor {
struct FacebookResult;
}

namespace Ferrule {
class IUserLogin;
}

namespace BrindleCore::Account {

class FacebookManager : public Manager<FacebookManager> {
 public:
  using UserInfo = Ferrule::PluginStructs::UserInfo;
  using SDKError = Ferrule::PluginStructs::SDKError;
  // (plug-in id, the user or null, the error or null).
  using LoginCallback =
      std::function<void(const std::string& pluginId, const UserInfo* userInfo, const SDKError* error)>;

  // A friend as the game logic receives it.
  struct FacebookFriendInfoModel {
    std::string Id;
    std::string Name;
    std::string AvatarUrl;
    int AvatarHeight = 0;
    int AvatarWidth = 0;
    bool Is_sihouette = false;

    bool operator==(const FacebookFriendInfoModel&) const = default;
  };
  using FriendsCallback = std::function<void(const std::vector<FacebookFriendInfoModel>& friends)>;

  // True at construction: only the OAuth error 190 with subcode 460 asks for reauthorisation;
  // false: every OAuth error does.
  bool ReauthFacebookAccessTokenCareCode = true;

  // ---- the login front ----
  // Without a Facebook login service in the hub (not configured, its start failed, or the
  // hub has not started): IsLoggedIn is false, GetUserInfo null, and Login,
  // ReauthFacebookToken and LogOut answer their callback on a later frame with error 9
  // (kErrorNotInitialize). A request that replaces a waiting callback answers the replaced
  // one on a later frame with error 1 (kErrorHasInProgress).
  bool IsLoggedIn();
  // The service's user (null or stale until a login completes); starts Login(null) first
  // when not logged in.
  const UserInfo* GetUserInfo();
  // Logged in: the user, and `callback` is neither stored nor called. Otherwise a non-empty
  // `callback` becomes the waiting one, the service logs in with PermissionList(), and null
  // is returned.
  const UserInfo* Login(LoginCallback callback);
  void ReauthFacebookToken(LoginCallback callback);
  void LogOut(LoginCallback callback);
  // The push error 32: nothing to do.
  void OnFacebookAuthExpire() {}
  // 1, 2, 3, 4, each while its settings flag is on.
  std::vector<int> PermissionList() const;

  // ---- social features ----
  // The friends who play. Without a bound Facebook account: an empty list inside the call.
  // Otherwise every answer reaches `action` through the per-frame queue, on a later frame;
  // an inactive token fires the confirm event and answers nothing.
  void GetFBFriendInGame(FriendsCallback action);
  // The invitable friends: like GetFBFriendInGame, but without a bound account nothing is
  // answered, and the answers reach `action` directly (on the main thread).
  void GetFBFriendInvitable(FriendsCallback action);
  // The access check of both lookups: 100 ready (inside the call), 1 data access
  // reauthorised, 0 reauthorisation failed (later); an inactive token answers nothing.
  void RequestFBData(std::function<void(int)> action);
  // An app request to the first id (nothing for an empty list); returns false.
  bool SendRequest(const std::vector<std::string>& facebookIds);
  // The SDK's app request dialog; returns true.
  bool AppRequest(const std::string& message);
  bool MessangerShare(const std::string& linkUrl, const std::string& imageUrl, const std::string& pageId,
                      const std::string& title, const std::string& subTitle, const std::string& buttonText);
  // The SDK's link share; `linkCaption` and `mediaSource` are not used. Returns true.
  bool FeedShare(const std::string& link, const std::string& linkName, const std::string& linkCaption,
                 const std::string& linkDescription, const std::string& picture, const std::string& mediaSource);
  // Reports the Graph error to analytics and asks the game to reauthorise when it is the
  // OAuth error that calls for it.
  void CheckGraphAPIError(const vendor::FacebookResult& result);
  void HandleFacebookDelegate(const vendor::FacebookResult&) {}
  void HandleFacebookDelegate1(const vendor::FacebookResult&) {}

  // Queues `action` for the per-frame drain. Any thread; never blocks for long and never
  // drops an action.
  void EnqueueAction(std::function<void()> action);
  // Actions waiting for the drain.
  std::size_t QueuedActions() const;

  // The friends of a Graph answer ({"data": [{"id", "name", "picture": {"data": {...}}}]},
  // names matched without regard to case), in order; `hasData` false when the answer has no
  // "data" list. A text that is no JSON object yields no friends and `hasData` false.
  static std::vector<FacebookFriendInfoModel> ReadFriends(std::string_view rawResult, bool& hasData);

  ~FacebookManager() override;

 protected:
  void InitImmediately() override;
  // Drains the queue: every action, in order; one that throws ends this frame's drain (the
  // exception goes on to the frame loop) and leaves the rest for the next frame.
  void Update() override;

 private:
  void EnsureRegistered();
  bool HasService() const;
  // Makes `callback` the waiting one; a replaced one is answered with kErrorHasInProgress.
  void StoreCallback(LoginCallback callback);
  // The login service with `callback` made the waiting one; null, with `callback` answered
  // kErrorNotInitialize on a later frame, when there is no service or it is not registered.
  Ferrule::IUserLogin* WaitOnService(LoginCallback callback);
  // Answers `callback` on a later frame with `err`.
  static void AnswerLater(LoginCallback callback, int err, std::string message);
  void OnOver(const std::string& pluginId, const UserInfo* userInfo, const SDKError* error);
  void QueryFriends(const std::string& query, bool viaQueue, FriendsCallback action);
  // Asks for the data access (RequestFBData), then runs `query` as QueryFriends does; without
  // the access `action` gets no friends (through the queue when `viaQueue`).
  void QueryFriendsWithDataAccess(const std::string& query, bool viaQueue, FriendsCallback action);

  LoginCallback m_callback;
  bool registered_ = false;
  // The dispatcher registrations hold this, so a late report finds the manager gone.
  std::shared_ptr<FacebookManager*> self_;

  mutable std::mutex actionQueueLock;
  std::deque<std::function<void()>> callActionQueue;  // Guarded by actionQueueLock
};

}  // namespace BrindleCore::Account
