// The parts of the simulated Facebook SDK that the native plugin bridge and analytics use:
// refreshing the current access token, answered on a later frame with a scripted outcome;
// the SDK's initialised flag (scripted) and the app-event log. Main thread only; every
// call is recorded in the CallLog (the token under kClassName, app events under
// kAppEventsClassName).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vendor {

// The parameters of an app event, in the order given: text, 64-bit integer or double values.
using AppEventParameters = std::vector<std::pair<std::string, std::variant<std::string, std::int64_t, double>>>;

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

  static constexpr std::string_view kAppEventsClassName = "Facebook.AppEvents";

  // FB.IsInitialized: false until a test (or the Facebook integration) says otherwise.
  static bool IsInitialized();
  static void SetInitialized(bool initialized);
  // FB.LogAppEvent: recorded as [name, value to sum or "null", parameters or "null"], the
  // parameters written "{key=value, key=value}" in their order (doubles in their shortest
  // form, text as it stands).
  static void LogAppEvent(std::string_view name, std::optional<float> valueToSum,
                          const AppEventParameters* parameters);
};

}  // namespace vendor
