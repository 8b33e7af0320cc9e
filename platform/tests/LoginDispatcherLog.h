// What a login dispatcher reported, in order: the kind of report, the plug-in id, the user
// and the error, and whether it was raised on the main thread. Test-only.
#pragma once

#include "platform/UserLoginDispatcher.h"

#include "engine/MainThread.h"

#include <optional>
#include <string>
#include <vector>

namespace Ferrule::testing {

struct LoginReport {
  std::string kind;  // "login", "logout", "refresh", "permission", "reauth"
  std::string pluginId;
  std::optional<PluginStructs::UserInfo> user;
  int err = -100;  // -100: no error given
  int channelErrno = 0;
  std::string errmsg;
  bool onMain = false;
};

class LoginDispatcherLog {
 public:
  explicit LoginDispatcherLog(UserLoginDispatcher& dispatcher) {
    const auto recorder = [this](const char* kind) {
      return [this, kind](const std::string& pluginId, const PluginStructs::UserInfo* user,
                          const PluginStructs::SDKError* error) {
        LoginReport report;
        report.kind = kind;
        report.pluginId = pluginId;
        if (user != nullptr) report.user = *user;
        if (error != nullptr) {
          report.err = error->err;
          report.channelErrno = error->channelErrno;
          report.errmsg = error->errmsg;
        }
        report.onMain = engine::MainThread::IsCurrent();
        reports.push_back(std::move(report));
      };
    };
    dispatcher.onLoginOver.Add(recorder("login"));
    dispatcher.onLogoutOver.Add(recorder("logout"));
    dispatcher.onRefreshUserInfoOver.Add(recorder("refresh"));
    dispatcher.onChangePermissionOver.Add(recorder("permission"));
    dispatcher.onReauthAccessTokenOver.Add(recorder("reauth"));
  }
  LoginDispatcherLog(const LoginDispatcherLog&) = delete;
  LoginDispatcherLog& operator=(const LoginDispatcherLog&) = delete;

  std::vector<LoginReport> reports;
};

}  // namespace Ferrule::testing
