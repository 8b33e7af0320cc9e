/*
 * Signs the player in and out with an Apple id and reports how each request ended. Login and
 * Logout give the SDK a callback that updates the user record and the stored user id, then reports
 * through Dispatch; the other requests are answered at once, without the SDK. The record exists
 * only from a successful login to a successful logout, and the status queries rest on it.
 */
#include "platform/AppleLoginPlugin.h"

#include "platform/Constants.h"
#include "platform/LoginDispatchers.h"
#include "platform/UserLoginDispatcher.h"

#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "vendor/SignInWithApple.h"

#include <utility>

namespace Ferrule {
namespace {

using PluginStructs::SDKError;
using PluginStructs::UserInfo;

enum class Report { Login, Reauth, ChangePermission, Refresh, Logout };

// Looks the dispatcher up at each report, since the hub may register or unregister in between;
// without one the outcome is dropped. Both pointers are lent for the call only, as callers pass a
// temporary error.
void Dispatch(Report report, const UserInfo* user, const SDKError& error) {
  const UserLoginDispatcher* dispatcher = GetLoginDispatchers().AppleLoginDispatcher();
  if (dispatcher == nullptr) return;
  const char* id = AppleLoginPlugin::kPluginName;
  switch (report) {
    case Report::Login: dispatcher->ProcessLoginOver(id, user, &error); break;
    case Report::Reauth: dispatcher->ProcessReauthAccessTokenOver(id, user, &error); break;
    case Report::ChangePermission: dispatcher->ProcessChangePermissionOver(id, user, &error); break;
    case Report::Refresh: dispatcher->ProcessRefreshUserInfoOver(id, user, &error); break;
    case Report::Logout: dispatcher->ProcessLogoutOver(id, user, &error); break;
  }
}

// Cancelled and unsupported requests keep their own codes with 0 as second value; other failures
// become a channel error with -1.
SDKError FromAppleError(const vendor::AppleAuthError& error) {
  switch (error.code) {
    case vendor::AppleAuthError::Code::Canceled: return SDKError(Constants::kErrorUserCanceled, 0, error.message);
    case vendor::AppleAuthError::Code::NotSupported: return SDKError(Constants::kErrorNotSupported, 0, error.message);
    case vendor::AppleAuthError::Code::Failed: break;
  }
  return SDKError(Constants::kErrorChannelError, -1, error.message);
}

}  // namespace

AppleLoginPlugin::AppleLoginPlugin()
    : m_MyDefine(PluginStructs::PluginDefine("", kPluginName, kPluginVersion)),
      self_(std::make_shared<AppleLoginPlugin*>(this)) {}

AppleLoginPlugin::~AppleLoginPlugin() = default;

void AppleLoginPlugin::DisposePlugin(const std::string&) { m_MyDefine.reset(); }

const UserInfo* AppleLoginPlugin::GetUserInfo() { return m_UserInfo.get(); }

int AppleLoginPlugin::GetUserLoginStatus() {
  return m_UserInfo != nullptr ? m_UserInfo->status : Constants::kLoginStatusUnknown;
}

bool AppleLoginPlugin::CheckLoggedIn() { return m_UserInfo != nullptr; }

void AppleLoginPlugin::Login(const std::vector<int>&) {
  // The callback may run after the plug-in is gone. It holds self_ weakly, so the lock then fails
  // before the raw pointer is used.
  const std::weak_ptr<AppleLoginPlugin*> self = self_;
  vendor::SignInWithApple::LoginWithAppleId(
      [self](const vendor::AppleCredential* credential, const vendor::AppleAuthError* error) {
        const auto plugin = self.lock();
        if (!plugin) return;
        AppleLoginPlugin& me = **plugin;
        // A missing credential is a failure even without an error, then reported as unknown. The
        // user of an earlier login stays and goes along with the report.
        if (credential == nullptr) {
          Dispatch(Report::Login, me.m_UserInfo.get(),
                   error != nullptr ? FromAppleError(*error) : SDKError(Constants::kErrorUnknown, 0, "no credential"));
          return;
        }
        auto user = std::make_unique<UserInfo>();
        user->userId = credential->userId;
        user->appleIdentityToken = credential->identityToken;
        user->appleAuthorizationCode = credential->authorizationCode;
        user->status = Constants::kLoginStatusUserLogin;
        // Replaces any earlier user, so pointers that GetUserInfo returned before end here. It
        // precedes the report, so a listener that asks during it finds the new user.
        me.m_UserInfo = std::move(user);
        engine::Prefs().SetString(kUserIdKey, credential->userId);
        static_cast<void>(engine::Prefs().Save());
        Dispatch(Report::Login, me.m_UserInfo.get(), SDKError(Constants::kErrorSuccess, 0, ""));
      });
}

void AppleLoginPlugin::ReauthToken(const std::vector<int>&) {
  Dispatch(Report::Reauth, m_UserInfo.get(),
           SDKError(Constants::kErrorNotSupported, 0, "Sign in with Apple has no reauthorisation"));
}

void AppleLoginPlugin::RefreshUserInfo() {
  if (m_UserInfo == nullptr) {
    Dispatch(Report::Refresh, nullptr, SDKError(Constants::kErrorNotLogin, 0, "should login first"));
    return;
  }
  Dispatch(Report::Refresh, m_UserInfo.get(), SDKError(Constants::kErrorSuccess, 0, ""));
}

void AppleLoginPlugin::ChangePermission(const std::vector<int>&) {
  Dispatch(Report::ChangePermission, m_UserInfo.get(),
           SDKError(Constants::kErrorNotSupported, 0, "Sign in with Apple has no permissions"));
}

void AppleLoginPlugin::Logout() {
  const std::weak_ptr<AppleLoginPlugin*> self = self_;
  vendor::SignInWithApple::SignOut([self](const vendor::AppleAuthError* error) {
    const auto plugin = self.lock();
    if (!plugin) return;
    AppleLoginPlugin& me = **plugin;
    if (error != nullptr) {
      Dispatch(Report::Logout, me.m_UserInfo.get(), FromAppleError(*error));
      return;
    }
    // Cleared only once the sign-out succeeded, hence the null user in the report.
    me.m_UserInfo.reset();
    engine::Prefs().DeleteKey(kUserIdKey);
    static_cast<void>(engine::Prefs().Save());
    Dispatch(Report::Logout, nullptr, SDKError(Constants::kErrorSuccess, 0, ""));
  });
}

}  // namespace Ferrule
