// FacebookSDKPlugin: the hub's login service for Facebook over the Facebook SDK: the game's
// permission codes turned into Facebook permission names, login (a still-valid token that
// carries every requested permission is reused), reauthorisation, permission changes, the
// user's name and e-mail, logout, each outcome reported through the hub's login dispatcher
// as ("FaceBook", user, error); and ad impressions and clicks as app events. Main thread:
// results the SDK delivers on its own thread are moved to the main thread before anything
// else happens.
#pragma once

#include "platform/Providers.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vendor {
struct FacebookAccessToken;
struct FacebookResult;
}  // namespace vendor

namespace Ferrule {

class FacebookSDKPlugin final : public IUserLogin {
 public:
  static constexpr const char* kPluginName = "FaceBook";
  static constexpr const char* kPluginVersion = "1.0";

  FacebookSDKPlugin();
  ~FacebookSDKPlugin() override;

  // Names the plug-in, then activates the app when the SDK is initialised, else
  // initialises it (a failed initialisation only warns).
  void Initialize();

  void DisposePlugin(const std::string& pluginName) override;
  const PluginStructs::UserInfo* GetUserInfo() override;
  // The user's status, kLoginStatusUnknown (3) without a user.
  int GetUserLoginStatus() override;
  // Reported as a login: success (err 0) with the user built from the new token; 5 without
  // a result, 3 when cancelled, 8 (channel errno -1) with the SDK's error text.
  void Login(const std::vector<int>& allPermission) override;
  // Reported as a reauthorisation, with the texts of a reauthorisation.
  void ReauthToken(const std::vector<int>& allPermission) override;
  bool CheckLoggedIn() override;
  // Graph "/me?fields=name,id,email,picture": reported as a refresh; 10 without a user.
  void RefreshUserInfo() override;
  // Reported as a permission change; before any login: 10 "should login first".
  void ChangePermission(const std::vector<int>& allPermission) override;
  void Logout() override;
  void LogAdEvent(AD_Type ad_Type, AD_Event_Type event_Type) override;

  std::optional<vendor::FacebookAccessToken> GetAccessToken() const;
  std::string GetAppId() const;

  // The Facebook names of the permission codes: 2 "public_profile" and "email", 3
  // "publish_actions", 4 "user_friends" (in that order); 1 and others nothing.
  static std::vector<std::string> DecodePermissions(const std::vector<int>& codes);
  // The codes of the granted names: 3 first, then 2 for "public_profile", 3 for
  // "publish", 4 for "user_friends".
  static std::vector<int> EncodePermissions(const std::vector<std::string>& granted);

  // The engine's time scale saved while Facebook covers the game.
  float LastTimeScale() const { return m_LastTimeScale; }

 private:
  enum class Report { Login, Reauth, ChangePermission, Refresh, Logout };

  void Dispatch(Report report, const PluginStructs::SDKError& error) const;
  // The user made from the current token; it becomes m_UserInfo.
  void BuildUserFromToken();
  bool HasValidToken() const;
  void OpenLogin(const std::vector<std::string>& names, std::function<void(const vendor::FacebookResult*)> then);
  void OnHideUnity(bool isGameShown);

  float m_LastTimeScale = 1.0f;
  std::unique_ptr<PluginStructs::UserInfo> m_UserInfo;
  std::optional<PluginStructs::PluginDefine> m_MyDefine;
  // Shared with the SDK's callbacks, which do nothing once the plug-in is gone.
  std::shared_ptr<FacebookSDKPlugin*> self_;
};

}  // namespace Ferrule
