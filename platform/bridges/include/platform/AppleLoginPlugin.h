// AppleLoginPlugin: a Sign in with Apple login service ("Apple", version "1.0") over the Sign
// in with Apple interface, reporting every sign-in and sign-out through the hub's Apple login
// dispatcher and remembering the signed-in user's id under the preference "AppleUserId".
// Nothing in the start-up creates it; tests install it through the hub's test hook. On a
// platform without Sign in with Apple its sign-in and sign-out fail with kErrorNotSupported.
// Main thread.
#pragma once

#include "platform/Providers.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ferrule {

class AppleLoginPlugin final : public IUserLogin {
 public:
  static constexpr const char* kPluginName = "Apple";
  static constexpr const char* kPluginVersion = "1.0";
  static constexpr const char* kUserIdKey = "AppleUserId";

  AppleLoginPlugin();
  ~AppleLoginPlugin() override;

  void DisposePlugin(const std::string& pluginName) override;
  const PluginStructs::UserInfo* GetUserInfo() override;
  int GetUserLoginStatus() override;
  // Reported as a login: the user with the identity token and authorization code (err 0),
  // 3 when cancelled, 7 without Sign in with Apple, 8 with the interface's message.
  void Login(const std::vector<int>& allPermission) override;
  // Sign in with Apple has no reauthorisation: reported as one with kErrorNotSupported.
  void ReauthToken(const std::vector<int>& allPermission) override;
  bool CheckLoggedIn() override;
  // Reported as a refresh: the user as it stands (10 without one).
  void RefreshUserInfo() override;
  // Reported as a permission change with kErrorNotSupported.
  void ChangePermission(const std::vector<int>& allPermission) override;
  // Reported as a logout: 0 (the user and "AppleUserId" forgotten), or 7 without Sign in
  // with Apple.
  void Logout() override;
  void LogAdEvent(AD_Type, AD_Event_Type) override {}

 private:
  std::unique_ptr<PluginStructs::UserInfo> m_UserInfo;
  std::optional<PluginStructs::PluginDefine> m_MyDefine;
  std::shared_ptr<AppleLoginPlugin*> self_;
};

}  // namespace Ferrule
