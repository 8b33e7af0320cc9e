// The part of the simulated Facebook SDK that the native plugin bridge uses: refreshing
// the current access token, answered on a later frame with a scripted outcome. Main
// thread only; every call is recorded in the CallLog under kClassName.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vendor {

struct AccessTokenRefreshResult {
  bool success = true;
  std::string error;  // empty on success
};

class FacebookSdk {
 public:
  static constexpr std::string_view kClassName = "Facebook.AccessToken";

  // Asks for a fresh access token; `callback` runs once on the main thread's next drain
  // (a later frame), never inside this call. An empty callback is allowed.
  static void RefreshCurrentAccessToken(std::function<void(const AccessTokenRefreshResult&)> callback);
  // The outcome of the next refreshes (success until told otherwise).
  static void SetRefreshSucceeds(bool succeeds);
};

}  // namespace vendor
