// The simulated Sign in with Apple interface: whether the platform has it (false by
// default, as on Android), the sign-in with its scripted outcome (a credential whose
// identity token names its user by the shared provider-token rule, a cancel, or an error)
// delivered on the main thread's next drain, never inside the call, and the sign-out. On a
// platform without it both calls fail. Calls from the main thread; the test side from any
// thread. Every call is recorded in the CallLog under kClassName; tokens never are.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vendor {

struct AppleCredential {
  std::string userId;
  std::string identityToken;
  std::string authorizationCode;
};

// A failed sign-in or sign-out.
struct AppleAuthError {
  enum class Code { Canceled, Failed, NotSupported };
  Code code = Code::Failed;
  std::string message;
};

struct AppleSignInOutcome {
  enum class Kind { Success, Cancel, Error };
  Kind kind = Kind::Success;
  std::string userId;  // Success: the user (empty: kDefaultUserId)
  std::string error;   // Error: the message

  static AppleSignInOutcome Of(Kind kind, std::string userId = {}, std::string error = {}) {
    AppleSignInOutcome outcome;
    outcome.kind = kind;
    outcome.userId = std::move(userId);
    outcome.error = std::move(error);
    return outcome;
  }
};

class SignInWithApple {
 public:
  static constexpr std::string_view kClassName = "AppleAuth.AppleAuthManager";
  static constexpr std::string_view kDefaultUserId = "sim-apple-user";

  static bool IsCurrentPlatformSupported();
  // Exactly one of the two is set when `callback` runs. An empty callback is allowed.
  static void LoginWithAppleId(std::function<void(const AppleCredential*, const AppleAuthError*)> callback);
  // Forgets the signed-in user; `callback` gets null on success.
  static void SignOut(std::function<void(const AppleAuthError*)> callback);

  // --- the test side ---
  static void SetPlatformSupported(bool supported);
  // The outcome of the next sign-in; unscripted sign-ins succeed.
  static void ScriptNextSignIn(AppleSignInOutcome outcome);
  // Not supported, nothing scripted.
  static void ResetState();
};

}  // namespace vendor
