// The simulated Facebook SDK: initialisation with its init-complete and hide-game
// callbacks, the app's activation and id, read and publish logins, logout, the current
// access token (its text names its user by the shared provider-token rule, its expiry is on
// the runtime's clock), Graph requests answered from canned responses by query, app events,
// app requests, link sharing, and the token refresh the native plugin bridge uses.
// Outcomes are scripted per call (success, cancel, error text, no result) and delivered on
// the main thread's next drain (a later frame, never inside the call) or, when scripted so,
// on the SDK's own thread. Calls from the main thread; the test side from any thread. Every
// call is recorded in the CallLog (the SDK under kFBClassName, the token under kClassName,
// app events under kAppEventsClassName); tokens are never recorded.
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

// AccessToken.CurrentAccessToken.
struct FacebookAccessToken {
  std::string TokenString;
  std::string UserId;
  std::vector<std::string> Permissions;  // the granted permission names
  std::int64_t ExpirationTime = 0;       // ms since 1970 UTC, on the runtime's clock
};

// What a login, Graph request, app request or share answers: a null result stands for "no
// result at all".
struct FacebookResult {
  bool Cancelled = false;
  std::string Error;      // empty: no error
  std::string RawResult;  // the answer's text (Graph: the JSON body)
};
using FacebookResultCallback = std::function<void(const FacebookResult* result)>;

enum class FacebookCall { Login, Graph, AppRequest, ShareLink };

// The scripted outcome of one call.
struct FacebookOutcome {
  enum class Kind { Success, Cancel, Error, NoResult };
  Kind kind = Kind::Success;
  std::string error;           // Kind::Error: the result's error text
  bool fromSdkThread = false;  // delivered on the SDK's thread instead of the next drain
  // Logins: the user a success logs in (empty: the default user) and the permissions the
  // new token carries (nullopt: those asked for, added to those granted before to the
  // same user).
  std::string userId;
  std::optional<std::vector<std::string>> granted;
  // Graph requests: a success answers the canned response of the query, or this text when
  // it is set; an error carries this text as its raw result (the error body).
  std::optional<std::string> rawResult;

  static FacebookOutcome Of(Kind kind, std::string error = {}) {
    FacebookOutcome outcome;
    outcome.kind = kind;
    outcome.error = std::move(error);
    return outcome;
  }
};

enum class GraphMethod { GET, POST };

class FacebookSdk {
 public:
  static constexpr std::string_view kClassName = "Facebook.AccessToken";
  static constexpr std::string_view kFBClassName = "Facebook.FB";
  static constexpr std::string_view kAppEventsClassName = "Facebook.AppEvents";
  static constexpr std::string_view kDefaultUserId = "sim-fb-user";
  static constexpr std::string_view kDefaultAppId = "000000000000001";
  // The lifetime of a token a login issues (60 days).
  static constexpr std::int64_t kTokenLifetimeMs = 60LL * 24 * 60 * 60 * 1000;

  // --- the SDK ---
  // FB.Init: on the next drain the SDK is initialised (unless SetInitSucceeds(false)) and
  // `onInitComplete` runs; `onHideUnity` is kept for the SDK's UI covering and uncovering
  // the game (HideGame below).
  static void Init(std::function<void()> onInitComplete, std::function<void(bool isGameShown)> onHideUnity);
  // FB.IsInitialized: false until Init completes (or a test says otherwise).
  static bool IsInitialized();
  static void SetInitialized(bool initialized);
  static void ActivateApp();
  // FB.AppId.
  static std::string AppId();
  // FB.IsLoggedIn: a current access token exists and has not expired.
  static bool IsLoggedIn();
  // The current access token, or nullopt.
  static std::optional<FacebookAccessToken> CurrentAccessToken();

  // FB.LogInWithReadPermissions / FB.LogInWithPublishPermissions: the dialog's outcome
  // (the next scripted Login outcome, a success by default) arrives as the callback's
  // result; a success first makes the new token current. An empty callback is allowed.
  static void LogInWithReadPermissions(const std::vector<std::string>& permissions, FacebookResultCallback callback);
  static void LogInWithPublishPermissions(const std::vector<std::string>& permissions,
                                          FacebookResultCallback callback);
  // FB.LogOut: no current token from now on.
  static void LogOut();

  // FB.API: a success answers the canned response of `query` (SetGraphResponse); a query
  // without one answers the error "no response for <query>". `formData` is recorded.
  static void API(const std::string& query, GraphMethod method, FacebookResultCallback callback,
                  const std::vector<std::pair<std::string, std::string>>& formData = {});
  // FB.AppRequest: the dialog's outcome; a success answers {"request":"<n>","to":[]}.
  static void AppRequest(const std::string& message, FacebookResultCallback callback);
  // FB.ShareLink: the dialog's outcome; a success answers {"postId":"<n>"}.
  static void ShareLink(const std::string& contentURL, const std::string& contentTitle,
                        const std::string& contentDescription, const std::string& photoURL,
                        FacebookResultCallback callback);

  // FB.LogAppEvent: recorded as [name, value to sum or "null", parameters or "null"], the
  // parameters written "{key=value, key=value}" in their order (doubles in their shortest
  // form, text as it stands).
  static void LogAppEvent(std::string_view name, std::optional<float> valueToSum,
                          const AppEventParameters* parameters);

  // Asks for a fresh access token; `callback` runs once on the main thread's next drain
  // (a later frame), never inside this call. A success moves the current token's expiry a
  // full lifetime ahead. An empty callback is allowed.
  static void RefreshCurrentAccessToken(std::function<void(const AccessTokenRefreshResult&)> callback);

  // --- the test side (any thread) ---
  // The outcome of the next refreshes (success until told otherwise).
  static void SetRefreshSucceeds(bool succeeds);
  // Whether the next Init initialises the SDK (true until told otherwise).
  static void SetInitSucceeds(bool succeeds);
  static void SetAppId(std::string appId);
  // Queues the outcome of the next call of the kind; unqueued calls succeed on the next drain.
  static void ScriptNext(FacebookCall call, FacebookOutcome outcome);
  // The canned answer (the JSON body) of the Graph query `query`, for GET and POST alike.
  static void SetGraphResponse(std::string query, std::string rawResult);
  // Replaces the current access token (nullopt: none).
  static void SetCurrentAccessToken(std::optional<FacebookAccessToken> token);
  // The SDK's UI covers (false) or uncovers (true) the game: Init's hide-game callback runs
  // with it on the next drain.
  static void HideGame(bool isGameShown);
  // Back to a fresh SDK: not initialised, no token, no scripts or canned answers, the
  // default app id; refreshes and initialisation succeed.
  static void ResetState();
};

}  // namespace vendor
