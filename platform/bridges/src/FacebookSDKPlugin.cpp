/*
 * Drives Facebook login, permissions, profile refresh and ad events, and reports outcomes to the
 * registered login dispatcher. A request goes out through OpenLogin or the Graph API, its answer
 * comes back through OnMain on the main thread, and the handler updates m_UserInfo before Dispatch
 * passes that record on with an error code. The SDK owns the access token, while m_UserInfo is the
 * plug-in's own copy and exists only after a login has built it. ChangePermission and
 * RefreshUserInfo therefore need an earlier successful Login or ReauthToken.
 */
#include "platform/FacebookSDKPlugin.h"

#include "platform/Constants.h"
#include "platform/LoginDispatchers.h"
#include "platform/SDKLog.h"
#include "platform/UserLoginDispatcher.h"

#include "engine/Application.h"
#include "engine/MainThread.h"
#include "engine/Runtime.h"
#include "vendor/FacebookSdk.h"

#include <boost/json.hpp>

#include <algorithm>
#include <utility>

namespace Ferrule {
namespace {

using PluginStructs::SDKError;
using PluginStructs::UserInfo;

constexpr const char* kPublish = "publish_actions";

bool Contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// An SDK callback that runs `handle` on the main thread (at once when the SDK answers
// there, else on the next drain) while the plug-in lives, with a copy of the result.
template <class Handle>
vendor::FacebookResultCallback OnMain(std::weak_ptr<FacebookSDKPlugin*> self, Handle handle) {
  return [self = std::move(self), handle = std::move(handle)](const vendor::FacebookResult* result) {
    // The result is copied before posting because the SDK's pointer may not outlive the callback.
    // A null result stays null for the handler, so "no answer" remains distinct from an answer
    // that holds an error.
    std::optional<vendor::FacebookResult> copy;
    if (result != nullptr) copy = *result;
    auto run = [self, handle, copy = std::move(copy)] {
      // The lock fails once the plug-in and its self_ member are destroyed, so a late answer is
      // dropped instead of reaching a dead object.
      if (const auto plugin = self.lock()) handle(**plugin, copy ? &*copy : nullptr);
    };
    if (engine::MainThread::IsCurrent()) {
      run();
    } else {
      engine::MainThread::Post(std::move(run));
    }
  };
}

// The text member `key` of the Graph answer's top-level object; empty when absent or not
// text (UserInfo has no null text).
std::string TextMember(const boost::json::object& object, std::string_view key) {
  const boost::json::value* value = object.if_contains(key);
  return value != nullptr && value->is_string() ? std::string(value->get_string()) : std::string();
}

}  // namespace

// The shared pointer owns only a small cell holding this address, not the plug-in itself.
// Callbacks keep weak references to the cell, which expire when the member is destroyed.
FacebookSDKPlugin::FacebookSDKPlugin() : self_(std::make_shared<FacebookSDKPlugin*>(this)) {}

FacebookSDKPlugin::~FacebookSDKPlugin() = default;

void FacebookSDKPlugin::Initialize() {
  m_MyDefine = PluginStructs::PluginDefine("", kPluginName, kPluginVersion);
  // With the SDK already running, only the activation is repeated; Init is not called again and no
  // second hide callback is registered.
  if (vendor::FacebookSdk::IsInitialized()) {
    vendor::FacebookSdk::ActivateApp();
    return;
  }
  const std::weak_ptr<FacebookSDKPlugin*> self = self_;
  vendor::FacebookSdk::Init(
      [] {
        if (vendor::FacebookSdk::IsInitialized()) {
          vendor::FacebookSdk::ActivateApp();
        } else {
          SDKLog::FormatWarning("FacebookSDKPlugin ----> Failed to Initialize Facebook SDK");
        }
      },
      [self](bool isGameShown) {
        // The time scale is changed on the main thread only, so a call from another thread is
        // posted, with the same weak guard as in OnMain.
        auto run = [self, isGameShown] {
          if (const auto plugin = self.lock()) (*plugin)->OnHideUnity(isGameShown);
        };
        if (engine::MainThread::IsCurrent()) {
          run();
        } else {
          engine::MainThread::Post(std::move(run));
        }
      });
}

void FacebookSDKPlugin::OnHideUnity(bool isGameShown) {
  // A posted call may run when no runtime is current, and then there is no time scale to save or
  // restore.
  if (engine::Runtime::Current() == nullptr) return;
  if (!isGameShown) {
    // The scale must be saved before it is zeroed. For example, a game running at 0.5 stores 0.5,
    // stops at 0 while hidden, and returns to 0.5 when shown.
    m_LastTimeScale = engine::Time::TimeScale();
    engine::Time::SetTimeScale(0);
  } else {
    engine::Time::SetTimeScale(m_LastTimeScale);
  }
}

void FacebookSDKPlugin::DisposePlugin(const std::string&) { m_MyDefine.reset(); }

// The pointer is borrowed and may be null. BuildUserFromToken and Logout destroy the record it
// points to, so callers must not keep it across them.
const UserInfo* FacebookSDKPlugin::GetUserInfo() { return m_UserInfo.get(); }

int FacebookSDKPlugin::GetUserLoginStatus() {
  return m_UserInfo != nullptr ? m_UserInfo->status : Constants::kLoginStatusUnknown;
}

// Both halves are needed: the SDK may hold a session while no record has been built here, and the
// login handlers are what build it.
bool FacebookSDKPlugin::CheckLoggedIn() { return vendor::FacebookSdk::IsLoggedIn() && m_UserInfo != nullptr; }

std::optional<vendor::FacebookAccessToken> FacebookSDKPlugin::GetAccessToken() const {
  return vendor::FacebookSdk::CurrentAccessToken();
}

std::string FacebookSDKPlugin::GetAppId() const { return vendor::FacebookSdk::AppId(); }

bool FacebookSDKPlugin::HasValidToken() const {
  const std::optional<vendor::FacebookAccessToken> token = GetAccessToken();
  // The expiry is compared in UTC milliseconds, and a token that expires at exactly the current
  // millisecond is already invalid. The runtime test comes before the clock is read.
  return token.has_value() && engine::Runtime::Current() != nullptr &&
         token->ExpirationTime > engine::Time::UtcNowMilliseconds();
}

// The order of the names follows the tests below, not the input, and repeated codes add nothing.
// Codes for friend list and basic info, in that order, give public_profile, email, user_friends.
// Unknown codes are ignored.
std::vector<std::string> FacebookSDKPlugin::DecodePermissions(const std::vector<int>& codes) {
  std::vector<std::string> names;
  const auto has = [&](int code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); };
  if (has(Constants::kUserPermissionBasicInfo)) {
    names.emplace_back("public_profile");
    names.emplace_back("email");
  }
  if (has(Constants::kUserPermissionPublish)) names.emplace_back(kPublish);
  if (has(Constants::kUserPermissionFriendList)) names.emplace_back("user_friends");
  return names;
}

std::vector<int> FacebookSDKPlugin::EncodePermissions(const std::vector<std::string>& granted) {
  std::vector<int> codes{Constants::kUserPermissionPublish};
  if (Contains(granted, "public_profile")) codes.push_back(Constants::kUserPermissionBasicInfo);
  if (Contains(granted, "publish")) codes.push_back(Constants::kUserPermissionPublish);
  if (Contains(granted, "user_friends")) codes.push_back(Constants::kUserPermissionFriendList);
  return codes;
}

// Replaces the whole record, so a name and email fetched by RefreshUserInfo are lost until the
// next refresh. Callers check HasValidToken first, because the status becomes logged in even when
// no token was found.
void FacebookSDKPlugin::BuildUserFromToken() {
  const std::optional<vendor::FacebookAccessToken> token = GetAccessToken();
  auto user = std::make_unique<UserInfo>();
  if (token) {
    user->userToken = token->TokenString;
    user->userId = token->UserId;
    user->userPermissions = EncodePermissions(token->Permissions);
  }
  user->status = Constants::kLoginStatusUserLogin;
  m_UserInfo = std::move(user);
}

void FacebookSDKPlugin::Dispatch(Report report, const SDKError& error) const {
  const UserLoginDispatcher* dispatcher = GetLoginDispatchers().loginDispatcher();
  if (dispatcher == nullptr) return;
  // The user is null before a login and after Logout, so dispatchers must accept null. After a
  // failed request it is still the record of the earlier login, if there was one.
  const UserInfo* user = m_UserInfo.get();
  switch (report) {
    case Report::Login: dispatcher->ProcessLoginOver(kPluginName, user, &error); break;
    case Report::Reauth: dispatcher->ProcessReauthAccessTokenOver(kPluginName, user, &error); break;
    case Report::ChangePermission: dispatcher->ProcessChangePermissionOver(kPluginName, user, &error); break;
    case Report::Refresh: dispatcher->ProcessRefreshUserInfoOver(kPluginName, user, &error); break;
    case Report::Logout: dispatcher->ProcessLogoutOver(kPluginName, user, &error); break;
  }
}

void FacebookSDKPlugin::OpenLogin(const std::vector<std::string>& names,
                                  std::function<void(const vendor::FacebookResult*)> then) {
  // One publish permission sends the entire list, read permissions included, through the publish
  // dialog.
  if (Contains(names, kPublish)) {
    vendor::FacebookSdk::LogInWithPublishPermissions(names, std::move(then));
  } else {
    vendor::FacebookSdk::LogInWithReadPermissions(names, std::move(then));
  }
}

void FacebookSDKPlugin::Login(const std::vector<int>& allPermission) {
  const std::vector<std::string> names = DecodePermissions(allPermission);
  if (HasValidToken()) {
    const std::vector<std::string> granted = GetAccessToken()->Permissions;
    // The dialog is skipped only if each requested name is already granted. Basic info asks for
    // public_profile and email, so a token with public_profile alone still opens it. An empty
    // request is met by any valid token.
    const bool all = std::all_of(names.begin(), names.end(), [&](const std::string& name) { return Contains(granted, name); });
    if (all) {
      BuildUserFromToken();
      Dispatch(Report::Login, SDKError(Constants::kErrorSuccess, 0, ""));
      return;
    }
  }
  OpenLogin(names, OnMain(self_, [](FacebookSDKPlugin& plugin, const vendor::FacebookResult* result) {
    // The token is tested before the result, so a valid one counts as success even if the result
    // is null or cancelled. Only without one does the result select the error.
    if (plugin.HasValidToken()) {
      plugin.BuildUserFromToken();
      plugin.Dispatch(Report::Login, SDKError(Constants::kErrorSuccess, 0, ""));
    } else if (result == nullptr) {
      plugin.Dispatch(Report::Login, SDKError(Constants::kErrorUnknown, 0,
                                              "result is null, but token is illigal, this shouldn't happen"));
    } else if (result->Cancelled) {
      plugin.Dispatch(Report::Login, SDKError(Constants::kErrorUserCanceled, 0, "user canceled"));
    } else {
      plugin.Dispatch(Report::Login, SDKError(Constants::kErrorChannelError, -1, result->Error));
    }
  }));
}

// Unlike Login, this opens the dialog even when the current token is valid and covers the request.
void FacebookSDKPlugin::ReauthToken(const std::vector<int>& allPermission) {
  OpenLogin(DecodePermissions(allPermission), OnMain(self_, [](FacebookSDKPlugin& plugin, const vendor::FacebookResult* result) {
    if (result == nullptr) {
      plugin.Dispatch(Report::Reauth, SDKError(Constants::kErrorUnknown, 0,
                                               "ReAuthCallback result is null, but token is illigal, this shouldn't happen"));
    } else if (result->Cancelled) {
      plugin.Dispatch(Report::Reauth, SDKError(Constants::kErrorUserCanceled, 0, "ReAuthCallback user canceled"));
    } else if (plugin.HasValidToken()) {
      plugin.BuildUserFromToken();
      plugin.Dispatch(Report::Reauth, SDKError(Constants::kErrorSuccess, 0, ""));
    } else {
      plugin.Dispatch(Report::Reauth, SDKError(Constants::kErrorChannelError, -1, result->Error));
    }
  }));
}

void FacebookSDKPlugin::ChangePermission(const std::vector<int>& allPermission) {
  // The success path edits the existing record instead of creating one, so there must be a login
  // first.
  if (m_UserInfo == nullptr) {
    Dispatch(Report::ChangePermission, SDKError(Constants::kErrorNotLogin, 0, "should login first"));
    return;
  }
  OpenLogin(DecodePermissions(allPermission), OnMain(self_, [](FacebookSDKPlugin& plugin, const vendor::FacebookResult* result) {
    const std::optional<vendor::FacebookAccessToken> token = plugin.GetAccessToken();
    if (result != nullptr && result->Cancelled) {
      plugin.Dispatch(Report::ChangePermission, SDKError(Constants::kErrorUserCanceled, 0, "user canceled"));
    } else if (result != nullptr && !result->Error.empty()) {
      plugin.Dispatch(Report::ChangePermission, SDKError(Constants::kErrorChannelError, -1, result->Error));
    } else if (result == nullptr || !token || plugin.m_UserInfo == nullptr) {
      plugin.Dispatch(Report::ChangePermission, SDKError(Constants::kErrorUnknown, 0,
                                                         "result is null, but token is illigal, this shouldn't happen"));
    } else {
      // Editing in place keeps userName and email, which BuildUserFromToken would discard.
      UserInfo& user = *plugin.m_UserInfo;
      user.userToken = token->TokenString;
      user.userId = token->UserId;
      user.status = Constants::kLoginStatusUserLogin;
      user.userPermissions = EncodePermissions(token->Permissions);
      plugin.Dispatch(Report::ChangePermission, SDKError(Constants::kErrorSuccess, 0, ""));
    }
  }));
}

void FacebookSDKPlugin::RefreshUserInfo() {
  vendor::FacebookSdk::API(
      "/me?fields=name,id,email,picture", vendor::GraphMethod::GET,
      OnMain(self_, [](FacebookSDKPlugin& plugin, const vendor::FacebookResult* result) {
        if (result == nullptr) {
          plugin.Dispatch(Report::Refresh, SDKError(Constants::kErrorUnknown, 0, "result is null"));
        } else if (result->Cancelled) {
          plugin.Dispatch(Report::Refresh, SDKError(Constants::kErrorUserCanceled, 0, "canceled"));
        } else if (!result->Error.empty()) {
          plugin.Dispatch(Report::Refresh, SDKError(Constants::kErrorChannelError, -1, result->Error));
        } else if (plugin.m_UserInfo == nullptr) {
          plugin.Dispatch(Report::Refresh, SDKError(Constants::kErrorNotLogin, 0, "should login first"));
        } else {
          // The SDK's result dictionary: the answer's top-level object.
          boost::system::error_code error;
          // Passing an error code keeps malformed text from throwing. Text that is not a JSON
          // object gives no fields, and both members below become empty.
          const boost::json::value parsed = boost::json::parse(result->RawResult, error);
          // A named object lets the reference below bind to either choice without copying the
          // parsed fields or dangling.
          const boost::json::object empty;
          const boost::json::object& fields = !error && parsed.is_object() ? parsed.get_object() : empty;
          plugin.m_UserInfo->userName = TextMember(fields, "name");
          plugin.m_UserInfo->email = TextMember(fields, "email");
          plugin.Dispatch(Report::Refresh, SDKError(Constants::kErrorSuccess, 0, ""));
        }
      }));
}

void FacebookSDKPlugin::Logout() {
  vendor::FacebookSdk::LogOut();
  // The record is released before the report, so the dispatcher receives a null user with the
  // success code.
  m_UserInfo.reset();
  Dispatch(Report::Logout, SDKError(Constants::kErrorSuccess, 0, ""));
}

// Both enums are translated before the SDK state is looked at, so an unsupported value is warned
// about even when the SDK is not initialized. A click on a rewarded ad becomes AdClick with
// ad_type "Rewarded" and the value 1.
void FacebookSDKPlugin::LogAdEvent(AD_Type ad_Type, AD_Event_Type event_Type) {
  std::string type;
  if (ad_Type == AD_Type::Interstitial) {
    type = "Interstitial";
  } else if (ad_Type == AD_Type::RewardVideo) {
    type = "Rewarded";
  } else {
    SDKLog::FormatWarning("Ad Type Not Supported");
    return;
  }
  std::string name;
  if (event_Type == AD_Event_Type::Impression) {
    name = "AdImpression";
  } else if (event_Type == AD_Event_Type::Click) {
    name = "AdClick";
  } else {
    SDKLog::FormatWarning("Ad Event Type Not Supported");
    return;
  }
  if (!vendor::FacebookSdk::IsInitialized()) return;
  const vendor::AppEventParameters parameters{{"ad_type", type}};
  vendor::FacebookSdk::LogAppEvent(name, 1.0f, &parameters);
}

}  // namespace Ferrule
