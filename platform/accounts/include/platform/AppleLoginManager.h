// AppleLoginManager: the front of the hub's Sign in with Apple login service for the
// account: whether the platform has Sign in with Apple, sign-in and sign-out, each result
// handed to the one waiting caller. Main thread.
#pragma once

#include "core/Manager.h"
#include "platform/PluginStructs.h"

#include <functional>
#include <memory>
#include <string>

namespace BrindleCore::Account {

class AppleLoginManager : public Manager<AppleLoginManager> {
 public:
  using UserInfo = Ferrule::PluginStructs::UserInfo;
  using SDKError = Ferrule::PluginStructs::SDKError;
  // (plug-in id, the user or null, the error or null).
  using LoginCallback =
      std::function<void(const std::string& pluginId, const UserInfo* userInfo, const SDKError* error)>;

  // The Sign in with Apple interface's platform flag (false on this platform unless a test
  // says otherwise).
  static bool IsCurrentPlatformSupported();
  // No Apple account is bound and the platform has Sign in with Apple.
  bool CanShowAppleLogin() const;

  // Without an Apple login service in the hub (the start-up never creates one): IsLoggedIn
  // is false, GetUserInfo null, and Login and LogOut answer their callback on a later frame
  // with error 7 (kErrorNotSupported). A request that replaces a waiting callback answers
  // the replaced one on a later frame with error 1 (kErrorHasInProgress).
  bool IsLoggedIn();
  // The service's user; starts Login(null) first when not signed in.
  const UserInfo* GetUserInfo();
  // Signed in: the user, and `callback` is neither stored nor called. Otherwise a non-empty
  // `callback` becomes the waiting one, the service signs in, and null is returned.
  const UserInfo* Login(LoginCallback callback);
  void LogOut(LoginCallback callback);

  ~AppleLoginManager() override;

 protected:
  void InitImmediately() override;

 private:
  void EnsureRegistered();
  void StoreCallback(LoginCallback callback);
  static void AnswerLater(LoginCallback callback, int err, std::string message);
  void OnOver(const std::string& pluginId, const UserInfo* userInfo, const SDKError* error);

  LoginCallback m_callback;
  bool registered_ = false;
  std::shared_ptr<AppleLoginManager*> self_;
};

}  // namespace BrindleCore::Account
