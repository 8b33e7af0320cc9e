/*
 * Handles Facebook login, logout and token renewal, and the social calls for friend lists,
 * requests and shares. Login results travel from the service through the dispatcher to OnOver,
 * which answers the single waiting callback. Friend queries first make sure of data access, then
 * call the Graph API, turn the JSON answer into models and deliver them either at once or through
 * a locked queue that Update drains. Callbacks that may arrive late hold a weak reference to
 * self_, so InitImmediately must set it before they are made.
 */
#include "platform/FacebookManager.h"

#include "platform/AccountManager.h"
#include "platform/Constants.h"
#include "platform/FacebookSDKPlugin.h"
#include "platform/SDK.h"

#include "bi.pb.h"
#include "core/BrindleNativeBridge.h"
#include "core/ConfigurationController.h"
#include "core/DebugUtil.h"
#include "core/EventManager.h"
#include "core/Format.h"
#include "core/SDKEvents/AccountEvents.h"
#include "engine/MainThread.h"
#include "engine/Text.h"
#include "network/BIManager.h"
#include "network/CommonGameEvents.h"
#include "vendor/FacebookSdk.h"

#include <boost/json.hpp>

#include <optional>
#include <utility>

namespace BrindleCore::Account {
namespace {

namespace json = boost::json;
using GameEvent = Network::API::Protocol::BiEventCommon;
using Ferrule::Constants;

// The fields asked for here are the ones ReadFriends takes out of the answer, so a new model field
// needs a change in both places.
constexpr const char* kFriendsInGame = "me/friends?fields=id,name,picture";
constexpr const char* kFriendsInvitable = "/me/invitable_friends?fields=id,name,picture";

template <class Event>
void Fire() {
  EventManager::Instance().Trigger<Event>().Trigger();
}

// The member of `object` named `key` without regard to case (the first such), or null.
const json::value* Member(const json::object& object, std::string_view key) {
  for (const auto& member : object) {
    if (engine::EqualsIgnoringAsciiCase(member.key(), key)) return &member.value();
  }
  return nullptr;
}
const json::object* ObjectMember(const json::object& object, std::string_view key) {
  const json::value* value = Member(object, key);
  return value != nullptr && value->is_object() ? &value->get_object() : nullptr;
}
// Only real JSON text counts: an id sent as the number 7 reads as empty, just like a missing one.
std::string TextMember(const json::object& object, std::string_view key) {
  const json::value* value = Member(object, key);
  return value != nullptr && value->is_string() ? std::string(value->get_string()) : std::string();
}
// The number must fit an int exactly: 50 and 50.0 give 50, while 50.5, 3000000000 and the text
// "50" give 0, the same as a missing member.
int IntMember(const json::object& object, std::string_view key) {
  const json::value* value = Member(object, key);
  if (value == nullptr) return 0;
  boost::system::error_code error;
  const auto number = value->to_number<int>(error);
  return error ? 0 : number;
}
bool BoolMember(const json::object& object, std::string_view key) {
  const json::value* value = Member(object, key);
  return value != nullptr && value->is_bool() && value->get_bool();
}

// A JSON value as text: text as it stands, numbers in decimal, anything else empty.
std::string AsText(const json::value* value) {
  if (value == nullptr) return {};
  if (value->is_string()) return std::string(value->get_string());
  // Whole numbers and text end up alike, so CheckGraphAPIError can compare a code of 190 and a
  // code of "190" with the same string.
  if (value->is_int64()) return std::to_string(value->get_int64());
  if (value->is_uint64()) return std::to_string(value->get_uint64());
  if (value->is_double()) return json::serialize(*value);
  // Booleans come out capitalised, while null, arrays and objects fall through to the empty text.
  if (value->is_bool()) return value->get_bool() ? "True" : "False";
  return {};
}

// A copy of the SDK's result, handled on the main thread while the manager lives.
template <class Handle>
vendor::FacebookResultCallback OnMain(std::weak_ptr<FacebookManager*> self, Handle handle) {
  return [self = std::move(self), handle = std::move(handle)](const vendor::FacebookResult* result) {
    std::optional<vendor::FacebookResult> copy;
    // The SDK's pointer is used only during this call. The copy is what the posted closure
    // carries, and a null result stays null for the handler.
    if (result != nullptr) copy = *result;
    auto run = [self, handle, copy = std::move(copy)] {
      // The manager is looked up when the closure runs, not when it is posted, so a manager
      // destroyed in between means the handler is skipped.
      if (const auto manager = self.lock()) handle(**manager, copy ? &*copy : nullptr);
    };
    if (engine::MainThread::IsCurrent()) {
      run();
    } else {
      engine::MainThread::Post(std::move(run));
    }
  };
}

// Logs the raw text of a result that is only logged.
vendor::FacebookResultCallback LogRaw(std::string what) {
  return [what = std::move(what)](const vendor::FacebookResult* result) {
    DebugUtil::Log("{0} result : {1}", what, result != nullptr ? result->RawResult : std::string("null"));
  };
}

}  // namespace

FacebookManager::~FacebookManager() = default;

void FacebookManager::InitImmediately() {
  // This must come before EnsureRegistered, whose handlers keep a weak copy of self_. Replacing
  // self_ later would cut off handlers already registered, because registered_ prevents a second
  // registration.
  self_ = std::make_shared<FacebookManager*>(this);
  EnsureRegistered();
}

void FacebookManager::EnsureRegistered() {
  if (registered_) return;
  Ferrule::UserLoginDispatcher* dispatcher = Ferrule::SDK::GetInstance().loginDispatcher();
  // Leaving registered_ false lets the next login, logout or renewal try again once the dispatcher
  // exists.
  if (dispatcher == nullptr) return;
  registered_ = true;
  const std::weak_ptr<FacebookManager*> self = self_;
  const auto handler = [self](const std::string& pluginId, const UserInfo* userInfo, const SDKError* error) {
    if (const auto manager = self.lock()) (*manager)->OnOver(pluginId, userInfo, error);
  };
  dispatcher->onLoginOver.Add(handler);
  dispatcher->onLogoutOver.Add(handler);
  // All three outcomes end in the same OnOver, so whichever is reported first answers the waiting
  // callback, whatever request it came from.
  dispatcher->onReauthAccessTokenOver.Add(handler);
}

bool FacebookManager::HasService() const { return Ferrule::SDK::GetInstance().loginService() != nullptr; }

void FacebookManager::OnOver(const std::string& pluginId, const UserInfo* userInfo, const SDKError* error) {
  if (!m_callback) return;
  // Taking the callback out first means each one is answered at most once, and that it may itself
  // call Login or LogOut and have its new callback kept.
  LoginCallback callback = std::move(m_callback);
  m_callback = nullptr;
  callback(pluginId, userInfo, error);
}

void FacebookManager::AnswerLater(LoginCallback callback, int err, std::string message) {
  if (!callback) return;
  // Posting keeps the caller from being called back before its own request has returned. The error
  // exists only while the callback runs, so its pointer must not be kept.
  engine::MainThread::Post([callback = std::move(callback), err, message = std::move(message)] {
    const SDKError error(err, 0, message);
    callback(Ferrule::FacebookSDKPlugin::kPluginName, nullptr, &error);
  });
}

void FacebookManager::StoreCallback(LoginCallback callback) {
  if (!callback) return;
  // Only one callback can wait. With A waiting and B arriving, A is answered later with
  // kErrorHasInProgress and B takes the slot; a null callback, as passed by GetUserInfo, returns
  // above and leaves A waiting.
  if (m_callback) {
    AnswerLater(std::move(m_callback), Constants::kErrorHasInProgress, "replaced by a later Facebook request");
  }
  m_callback = std::move(callback);
}

std::vector<int> FacebookManager::PermissionList() const {
  const std::shared_ptr<const ConfigurationController> settings = ConfigurationController::Instance();
  // The flags of a default-constructed controller stand in while no configuration is loaded. It is
  // declared here so that it outlives the reference below.
  const ConfigurationController defaults;
  const ConfigurationController& flags = settings != nullptr ? *settings : defaults;
  std::vector<int> permissions;
  if (flags.kUserPermissionLoginToken) permissions.push_back(Constants::kUserPermissionLoginToken);
  if (flags.kUserPermissionBasicInfo) permissions.push_back(Constants::kUserPermissionBasicInfo);
  if (flags.kUserPermissionPublish) permissions.push_back(Constants::kUserPermissionPublish);
  if (flags.kUserPermissionFriendList) permissions.push_back(Constants::kUserPermissionFriendList);
  return permissions;
}

bool FacebookManager::IsLoggedIn() {
  Ferrule::IUserLogin* service = Ferrule::SDK::GetInstance().loginService();
  return service != nullptr && service->CheckLoggedIn();
}

const FacebookManager::UserInfo* FacebookManager::GetUserInfo() {
  // This only starts a login and does not wait for it, so the value returned below may come from a
  // service whose login is still running. Login calls back into this method only when already
  // logged in, which keeps the two from looping.
  if (!IsLoggedIn()) Login(nullptr);
  Ferrule::IUserLogin* service = Ferrule::SDK::GetInstance().loginService();
  return service != nullptr ? service->GetUserInfo() : nullptr;
}

// Returns the service with the callback stored, or null after arranging a kErrorNotInitialize
// answer, so callers need no error handling of their own. Callers run EnsureRegistered first,
// because without handlers a stored callback would get no result from the dispatcher.
Ferrule::IUserLogin* FacebookManager::WaitOnService(LoginCallback callback) {
  Ferrule::IUserLogin* service = Ferrule::SDK::GetInstance().loginService();
  if (service == nullptr || !registered_) {
    AnswerLater(std::move(callback), Constants::kErrorNotInitialize, "the Facebook login service is not initialized");
    return nullptr;
  }
  StoreCallback(std::move(callback));
  return service;
}

const FacebookManager::UserInfo* FacebookManager::Login(LoginCallback callback) {
  EnsureRegistered();
  // Already logged in: the user info is the return value and the callback is not called. Otherwise
  // the return value is null and the outcome comes through the callback.
  if (IsLoggedIn()) return GetUserInfo();
  if (Ferrule::IUserLogin* service = WaitOnService(std::move(callback))) service->Login(PermissionList());
  return nullptr;
}

void FacebookManager::ReauthFacebookToken(LoginCallback callback) {
  // Unlike Login, this asks the service even when the user is logged in, since the aim is a
  // renewed token.
  EnsureRegistered();
  if (Ferrule::IUserLogin* service = WaitOnService(std::move(callback))) service->ReauthToken(PermissionList());
}

void FacebookManager::LogOut(LoginCallback callback) {
  EnsureRegistered();
  if (Ferrule::IUserLogin* service = WaitOnService(std::move(callback))) service->Logout();
}

// ---- the per-frame queue -----------------------------------------------------------------

void FacebookManager::EnqueueAction(std::function<void()> action) {
  std::lock_guard lock(actionQueueLock);
  callActionQueue.push_back(std::move(action));
}

std::size_t FacebookManager::QueuedActions() const {
  std::lock_guard lock(actionQueueLock);
  return callActionQueue.size();
}

// Runs queued actions in order until the queue is empty, including those added by the actions
// themselves. An action that always queues another would therefore keep this call from returning.
void FacebookManager::Update() {
  for (;;) {
    std::function<void()> action;
    {
      // The lock covers only taking the action out. Running it under the lock would block an
      // action that calls EnqueueAction or QueuedActions on the same queue.
      std::lock_guard lock(actionQueueLock);
      if (callActionQueue.empty()) return;
      action = std::move(callActionQueue.front());
      callActionQueue.pop_front();
    }
    if (action) action();
  }
}

// ---- social features ---------------------------------------------------------------------

void FacebookManager::RequestFBData(std::function<void(int)> action) {
  // Valid token and data access answer with 100 before this method returns. Expired data access
  // announces the prompt and passes on the code the bridge reports. Without an active token only
  // the token event is raised, and the action is not run.
  if (BrindleNativeBridge::isFaceBookAccessTokenActive()) {
    if (!BrindleNativeBridge::isFacebookDataAccessExpired()) {
      if (action) action(100);
      return;
    }
    Fire<SDKEvents::ReauthFacebookDataAccessPopEvent>();
    Network::API::SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_REAUTH_FACEBOOK_DATA_ACCESS_POP);
    BrindleNativeBridge::ReauthorizeFacebookDataAccess([action = std::move(action)](std::int32_t code) {
      if (action) action(code);
    });
    return;
  }
  Fire<SDKEvents::ReauthFacebookAccessTokenComfirmEvent>();
  Network::API::SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_REAUTH_FACEBOOK_ACCESS_TOKEN_COMFIRM);
}

void FacebookManager::GetFBFriendInGame(FriendsCallback action) {
  if (!AccountManager::Instance()->HasBindFacebook()) {
    if (action) action({});
    return;
  }
  // The true sends the answer through the queue, so the callback runs from Update; the empty
  // answer above, for an account with no Facebook binding, is given at once.
  QueryFriendsWithDataAccess(kFriendsInGame, true, std::move(action));
}

void FacebookManager::GetFBFriendInvitable(FriendsCallback action) {
  if (!AccountManager::Instance()->HasBindFacebook()) return;
  QueryFriendsWithDataAccess(kFriendsInvitable, false, std::move(action));
}

void FacebookManager::QueryFriendsWithDataAccess(const std::string& query, bool viaQueue, FriendsCallback action) {
  // The reauthorisation may answer long after this call, so the closure holds a weak reference and
  // gives up without an answer when the manager is gone.
  const std::weak_ptr<FacebookManager*> self = self_;
  RequestFBData([self, query, viaQueue, action = std::move(action)](int code) {
    const auto manager = self.lock();
    if (!manager) return;
    // A 1 is a reauthorisation that just succeeded: it is announced and then treated as 100. A 100
    // from RequestFBData means access was already valid, so it goes straight to the query without
    // the success event. Other codes count as failure.
    if (code == 1) {
      Fire<SDKEvents::ReauthFacebookDataAccessSuccessEvent>();
      Network::API::SendCommonGameEvent(
          GameEvent::COMMON_GAME_EVENT_TYPE_REAUTH_FACEBOOK_DATA_ACCESS_SUCCESS);
      code = 100;
    }
    if (code == 100) {
      (*manager)->QueryFriends(query, viaQueue, action);
      return;
    }
    Fire<SDKEvents::ReauthFacebookDataAccessFailureEvent>();
    Network::API::SendCommonGameEvent(GameEvent::COMMON_GAME_EVENT_TYPE_REAUTH_FACEBOOK_DATA_ACCESS_FAILURE);
    // The failure answer takes the same route as a successful one, so a caller that expects its
    // callback from Update gets it there in both cases.
    if (!viaQueue) {
      if (action) action({});
      return;
    }
    (*manager)->EnqueueAction([action] {
      if (action) action({});
    });
  });
}

void FacebookManager::QueryFriends(const std::string& query, bool viaQueue, FriendsCallback action) {
  vendor::FacebookSdk::API(
      query, vendor::GraphMethod::GET,
      OnMain(self_, [viaQueue, action = std::move(action)](FacebookManager& manager, const vendor::FacebookResult* result) {
        // The references captured here are used only while the handler runs. The queued action
        // below owns copies of the callback and the friends, because it runs after the handler has
        // returned.
        const auto deliver = [&](std::vector<FacebookFriendInfoModel> friends) {
          if (!viaQueue) {
            if (action) action(friends);
            return;
          }
          manager.EnqueueAction([action, friends = std::move(friends)] {
            if (action) action(friends);
          });
        };
        if (result == nullptr) {
          deliver({});
          return;
        }
        if (!result->Error.empty()) {
          // The caller gets its empty list before the error is examined, so the answer does not
          // depend on what CheckGraphAPIError finds.
          deliver({});
          manager.CheckGraphAPIError(*result);
          return;
        }
        bool hasData = false;
        std::vector<FacebookFriendInfoModel> friends = ReadFriends(result->RawResult, hasData);
        deliver(std::move(friends));
      }));
}

std::vector<FacebookManager::FacebookFriendInfoModel> FacebookManager::ReadFriends(std::string_view rawResult,
                                                                                   bool& hasData) {
  // Tells an empty friend list from an answer without one: {"data":[]} sets it to true with no
  // friends, while {} or broken JSON leaves it false.
  hasData = false;
  std::vector<FacebookFriendInfoModel> friends;
  boost::system::error_code error;
  const json::value parsed = json::parse(rawResult, error);
  if (error || !parsed.is_object()) {
    DebugUtil::LogWarning("the Facebook friends answer is no JSON object");
    return friends;
  }
  const json::value* data = Member(parsed.get_object(), "data");
  if (data == nullptr || !data->is_array()) return friends;
  hasData = true;
  friends.reserve(data->get_array().size());
  for (const json::value& entry : data->get_array()) {
    FacebookFriendInfoModel model;
    // An entry that is not an object still adds a model with default values, so the result has as
    // many models as "data" has entries. Missing members likewise give empty text, 0 or false.
    if (entry.is_object()) {
      const json::object& person = entry.get_object();
      model.Id = TextMember(person, "id");
      model.Name = TextMember(person, "name");
      if (const json::object* picture = ObjectMember(person, "picture")) {
        // The picture wraps its values in a "data" object of its own:
        // {"picture":{"data":{"url":"u","height":50}}} gives the address "u", height 50 and, with
        // no width present, width 0.
        if (const json::object* image = ObjectMember(*picture, "data")) {
          model.AvatarUrl = TextMember(*image, "url");
          model.AvatarHeight = IntMember(*image, "height");
          model.AvatarWidth = IntMember(*image, "width");
          model.Is_sihouette = BoolMember(*image, "is_silhouette");
        }
      }
    }
    friends.push_back(std::move(model));
  }
  return friends;
}

bool FacebookManager::SendRequest(const std::vector<std::string>& facebookIds) {
  if (facebookIds.empty()) return false;
  vendor::FacebookSdk::API(facebookIds.front() + "/apprequests", vendor::GraphMethod::POST, LogRaw("SendRequest"),
                           {{"action_type", "SEND"}, {"message", "Come play"}});
  return false;
}

bool FacebookManager::AppRequest(const std::string& message) {
  // The outcome goes to the log alone, so the true returned below says that the request was handed
  // over, not that it succeeded.
  vendor::FacebookSdk::AppRequest(message, LogRaw("AppRequest"));
  return true;
}

bool FacebookManager::MessangerShare(const std::string& linkUrl, const std::string& imageUrl,
                                     const std::string& pageId, const std::string& title,
                                     const std::string& subTitle, const std::string& buttonText) {
  return BrindleNativeBridge::FBMessagerShare(linkUrl, imageUrl, pageId, title, subTitle, buttonText);
}

bool FacebookManager::FeedShare(const std::string& link, const std::string& linkName, const std::string&,
                                const std::string& linkDescription, const std::string& picture, const std::string&) {
  // No result callback is passed, so the returned true does not tell whether the link was shared.
  // The two unnamed parameters are ignored.
  vendor::FacebookSdk::ShareLink(link, linkName, linkDescription, picture, nullptr);
  return true;
}

// Reports a failed Graph call to analytics, then decides whether the player must confirm the
// access token again. The report goes out before parsing, so failures whose body is not JSON are
// recorded too.
void FacebookManager::CheckGraphAPIError(const vendor::FacebookResult& result) {
  GameEvent::ErrorEvent event;
  event.set_errno("FacebookGraphAPIError");
  event.set_errmsg(FormatWith("error : {0} result : {1}", result.Error, result.RawResult));
  Network::BI::BIManager::Instance()->SendErrorEvent(event);

  json::object body;
  boost::system::error_code error;
  json::value parsed = json::parse(result.RawResult, error);
  if (error) {
    DebugUtil::Log("FB.API error json format = {0}", error.message());
  } else if (parsed.is_object()) {
    body = std::move(parsed.get_object());
  }
  // A body that did not parse or is not an object leaves this empty, so the search finds nothing
  // and the method ends here. These lookups are case-sensitive, unlike Member.
  const json::value* found = body.if_contains("error");
  if (found == nullptr || !found->is_object()) return;
  const json::object& details = found->get_object();
  const std::string type = engine::LowerAscii(AsText(details.if_contains("type")));
  const std::string code = AsText(details.if_contains("code"));
  const std::string subcode = AsText(details.if_contains("error_subcode"));
  if (type != "oauthexception") return;
  // With the flag off, an error of type "OAuthException" in whatever case raises the event. With
  // it on, the codes must match as well: 190 with subcode 460 raises it, while 190 with another
  // subcode or none does not.
  if (!ReauthFacebookAccessTokenCareCode || (code == "190" && subcode == "460")) {
    Fire<SDKEvents::ReauthFacebookAccessTokenComfirmEvent>();
  }
}

}  // namespace BrindleCore::Account
