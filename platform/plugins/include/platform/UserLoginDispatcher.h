// The event fan-out of a login service: five callback lists, each changed copy-on-write
// under its lock so that subscriptions from any thread are never lost, and raised
// synchronously on the raising thread in subscription order.
#pragma once

#include "engine/AtomicDelegate.h"
#include "platform/PluginStructs.h"

#include <string>

namespace Ferrule {

// (plug-in id, the user info or null, the error or null).
using UserLoginCallback = void(const std::string& pluginId, const PluginStructs::UserInfo* userInfo,
                               const PluginStructs::SDKError* error);

class UserLoginDispatcher {
 public:
  // The type's own instance, created on first use. The hub creates the two instances in
  // use (for Facebook and for Apple); this one only exists for old callers.
  static UserLoginDispatcher& GetInstance();

  void ProcessLoginOver(const std::string& pluginId, const PluginStructs::UserInfo* userInfo,
                        const PluginStructs::SDKError* error) const {
    onLoginOver.Invoke(pluginId, userInfo, error);
  }
  void ProcessLogoutOver(const std::string& pluginId, const PluginStructs::UserInfo* userInfo,
                         const PluginStructs::SDKError* error) const {
    onLogoutOver.Invoke(pluginId, userInfo, error);
  }
  void ProcessRefreshUserInfoOver(const std::string& pluginId, const PluginStructs::UserInfo* userInfo,
                                  const PluginStructs::SDKError* error) const {
    onRefreshUserInfoOver.Invoke(pluginId, userInfo, error);
  }
  void ProcessChangePermissionOver(const std::string& pluginId, const PluginStructs::UserInfo* userInfo,
                                   const PluginStructs::SDKError* error) const {
    onChangePermissionOver.Invoke(pluginId, userInfo, error);
  }
  void ProcessReauthAccessTokenOver(const std::string& pluginId, const PluginStructs::UserInfo* userInfo,
                                    const PluginStructs::SDKError* error) const {
    onReauthAccessTokenOver.Invoke(pluginId, userInfo, error);
  }

  engine::AtomicDelegate<UserLoginCallback> onLoginOver;
  engine::AtomicDelegate<UserLoginCallback> onLogoutOver;
  engine::AtomicDelegate<UserLoginCallback> onRefreshUserInfoOver;
  engine::AtomicDelegate<UserLoginCallback> onChangePermissionOver;
  engine::AtomicDelegate<UserLoginCallback> onReauthAccessTokenOver;
};

}  // namespace Ferrule
