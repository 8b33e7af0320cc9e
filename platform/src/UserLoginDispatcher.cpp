/*
 * Passes the outcomes of account operations on to whoever listens: each Process method invokes its
 * own event with the plug-in id, the user info and the error exactly as received. The dispatcher
 * keeps no record of these outcomes and does not judge whether one was a success.
 */
#include "platform/UserLoginDispatcher.h"

namespace Ferrule {

// The language guarantees that the static is built once, even if several threads make the first
// call together.
UserLoginDispatcher& UserLoginDispatcher::GetInstance() {
  static UserLoginDispatcher s_Instance;
  return s_Instance;
}

// Both pointers go on unchecked, so a null from the caller reaches the handlers as null.
void UserLoginDispatcher::ProcessLoginOver(const std::string& pluginId, const PluginStructs::UserInfo* userInfo,
                                           const PluginStructs::SDKError* error) const {
  onLoginOver.Invoke(pluginId, userInfo, error);
}

void UserLoginDispatcher::ProcessLogoutOver(const std::string& pluginId, const PluginStructs::UserInfo* userInfo,
                                            const PluginStructs::SDKError* error) const {
  onLogoutOver.Invoke(pluginId, userInfo, error);
}

void UserLoginDispatcher::ProcessRefreshUserInfoOver(const std::string& pluginId,
                                                     const PluginStructs::UserInfo* userInfo,
                                                     const PluginStructs::SDKError* error) const {
  onRefreshUserInfoOver.Invoke(pluginId, userInfo, error);
}

void UserLoginDispatcher::ProcessChangePermissionOver(const std::string& pluginId,
                                                      const PluginStructs::UserInfo* userInfo,
                                                      const PluginStructs::SDKError* error) const {
  onChangePermissionOver.Invoke(pluginId, userInfo, error);
}

// A renewed token is reported through this event alone; onLoginOver is not invoked here.
void UserLoginDispatcher::ProcessReauthAccessTokenOver(const std::string& pluginId,
                                                       const PluginStructs::UserInfo* userInfo,
                                                       const PluginStructs::SDKError* error) const {
  onReauthAccessTokenOver.Invoke(pluginId, userInfo, error);
}

}  // namespace Ferrule
