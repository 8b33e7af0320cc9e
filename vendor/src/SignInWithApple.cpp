// The simulated Sign in with Apple interface.
#include "vendor/SignInWithApple.h"

#include "engine/MainThread.h"
#include "vendor/CallLog.h"
#include "vendor/ProviderTokens.h"

#include <deque>
#include <mutex>
#include <utility>

namespace vendor {
namespace {

struct State {
  std::mutex mutex;
  // Off by default, so logins end in NotSupported until SetPlatformSupported turns it on.
  bool supported = false;                   // Guarded by mutex
  std::deque<AppleSignInOutcome> scripted;  // Guarded by mutex
  std::uint64_t serial = 0;                 // Guarded by mutex
};

State& S() {
  static State state;
  return state;
}

// Has static storage because the posted tasks hand out its address after the posting call has
// returned.
const AppleAuthError kNotSupported{AppleAuthError::Code::NotSupported,
                                   "Sign in with Apple is not supported on this platform"};

}  // namespace

bool SignInWithApple::IsCurrentPlatformSupported() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.supported;
}

// The callback gets either a credential or an error, with the other pointer null. It is called
// from a posted main-thread task, while the outcome is fixed here, so scripted outcomes match
// logins in calling order.
void SignInWithApple::LoginWithAppleId(std::function<void(const AppleCredential*, const AppleAuthError*)> callback) {
  CallLog::Record(std::string(kClassName), "LoginWithAppleId", {});
  State& s = S();
  std::unique_lock lock(s.mutex);
  // An unsupported login uses up neither a scripted outcome nor a serial.
  if (!s.supported) {
    lock.unlock();
    engine::MainThread::Post([callback = std::move(callback)] {
      if (callback) callback(nullptr, &kNotSupported);
    });
    return;
  }
  // With nothing scripted, the default-constructed outcome is used.
  AppleSignInOutcome outcome;
  if (!s.scripted.empty()) {
    outcome = std::move(s.scripted.front());
    s.scripted.pop_front();
  }
  // Counts every supported login, successful or not: after a cancelled first login, a successful
  // second one gets code-2 and nonce i2.
  const std::string serial = std::to_string(++s.serial);
  lock.unlock();
  engine::MainThread::Post([outcome = std::move(outcome), serial, callback = std::move(callback)] {
    if (!callback) return;
    switch (outcome.kind) {
      case AppleSignInOutcome::Kind::Success: {
        const std::string user = outcome.userId.empty() ? std::string(kDefaultUserId) : outcome.userId;
        // A local of the task: the pointer passed on is valid only during the callback, which must
        // copy what it wants to keep. The same holds for the two errors below.
        const AppleCredential credential{user, MakeProviderToken(ProviderKind::Apple, user, "i" + serial),
                                         "code-" + serial};
        callback(&credential, nullptr);
        return;
      }
      case AppleSignInOutcome::Kind::Cancel: {
        const AppleAuthError error{AppleAuthError::Code::Canceled, "the user canceled the sign-in"};
        callback(nullptr, &error);
        return;
      }
      case AppleSignInOutcome::Kind::Error: {
        const AppleAuthError error{AppleAuthError::Code::Failed, outcome.error};
        callback(nullptr, &error);
        return;
      }
    }
  });
}

void SignInWithApple::SignOut(std::function<void(const AppleAuthError*)> callback) {
  CallLog::Record(std::string(kClassName), "SignOut", {});
  // Support is read at the call, so a change before the task runs does not alter the result. The
  // query locks the mutex itself and must not be made while holding it.
  const bool supported = IsCurrentPlatformSupported();
  engine::MainThread::Post([supported, callback = std::move(callback)] {
    if (callback) callback(supported ? nullptr : &kNotSupported);
  });
}

void SignInWithApple::SetPlatformSupported(bool supported) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.supported = supported;
}

void SignInWithApple::ScriptNextSignIn(AppleSignInOutcome outcome) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  // Appended, so several calls script several logins in order.
  s.scripted.push_back(std::move(outcome));
}

void SignInWithApple::ResetState() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.supported = false;
  s.scripted.clear();
  s.serial = 0;
}

}  // namespace vendor
