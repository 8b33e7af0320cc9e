// The simulated Facebook SDK: scripted outcomes, canned Graph answers, the current token.
#include "vendor/FacebookSdk.h"

#include "SdkThread.h"
#include "engine/MainThread.h"
#include "engine/Runtime.h"
#include "vendor/CallLog.h"
#include "vendor/ProviderTokens.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace vendor {
namespace {

// Plays the part of the Facebook SDK from one mutex-guarded state and two atomic flags. A call is
// recorded, takes the next scripted outcome for its kind, and hands a task to the SDK's thread or
// the main thread; there Answer builds the result, applies any state change and runs the callback.
// Login, token refresh and SetCurrentAccessToken write the current token that IsLoggedIn checks
// against the clock. The setters and ScriptNext prepare later answers, so they must run before the
// call they are meant to affect.
struct State {
  std::mutex mutex;
  bool initSucceeds = true;                                   // Guarded by mutex
  std::function<void(bool)> onHideUnity;                      // Guarded by mutex
  std::string appId{FacebookSdk::kDefaultAppId};              // Guarded by mutex
  std::optional<FacebookAccessToken> current;                 // Guarded by mutex
  std::map<FacebookCall, std::deque<FacebookOutcome>> scripts;  // Guarded by mutex
  std::map<std::string, std::string, std::less<>> graph;      // Guarded by mutex
  std::uint64_t serial = 0;                                   // Guarded by mutex
};

// A function-local static is built on first use, so the order in which translation units
// initialize does not matter.
State& S() {
  static State state;
  return state;
}

// Kept outside State so that they can be read and written without taking its mutex.
std::atomic<bool> g_refreshSucceeds{true};
std::atomic<bool> g_initialized{false};

// to_chars without a precision writes the shortest text that reads back to the same value, so the
// float 0.1f gives "0.1" and not the digits of its nearest double. The text is not
// null-terminated, hence the end pointer in the return; 32 characters are enough for a float or
// double in this form.
template <class Number>
std::string Shortest(Number value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string ValueText(const std::variant<std::string, std::int64_t, double>& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  return Shortest(std::get<double>(value));
}

std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

// The runtime's clock, or the system's without a runtime.
std::int64_t NowMillis() {
  // Going through the runtime's clock keeps token expiry in step with the time the rest of the
  // program sees.
  if (engine::Runtime* runtime = engine::Runtime::Current()) return runtime->GetClock().UtcNowMilliseconds();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Outcomes are consumed in the order they were scripted, with a separate queue for each kind of
// call. An empty queue gives a default-constructed outcome, so unscripted calls are answered too.
FacebookOutcome NextOutcome(FacebookCall call) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  std::deque<FacebookOutcome>& queue = s.scripts[call];
  if (queue.empty()) return {};
  FacebookOutcome outcome = std::move(queue.front());
  queue.pop_front();
  return outcome;
}

// Runs `task` where the outcome says: the SDK's thread or the main thread's next drain.
void Deliver(const FacebookOutcome& outcome, std::function<void()> task) {
  if (outcome.fromSdkThread) {
    internal::PostToSdkThread(std::move(task));
  } else {
    engine::MainThread::Post(std::move(task));
  }
}

// Delivers the outcome's result; `success` fills a successful one (and may change the
// SDK's state) when it is delivered.
void Answer(const FacebookOutcome& outcome, FacebookResultCallback callback,
            std::function<void(FacebookResult&)> success) {
  // The outcome and both functions are captured by value because the task runs after the calling
  // method has returned.
  Deliver(outcome, [outcome, callback = std::move(callback), success = std::move(success)] {
    FacebookResult result;
    switch (outcome.kind) {
      case FacebookOutcome::Kind::NoResult:
        // The callback must accept a null result: this case passes one instead of an empty
        // FacebookResult.
        if (callback) callback(nullptr);
        return;
      case FacebookOutcome::Kind::Cancel:
        result.Cancelled = true;
        result.RawResult = R"({"cancelled":true})";
        break;
      case FacebookOutcome::Kind::Error:
        result.Error = outcome.error.empty() ? "an error occurred" : outcome.error;
        result.RawResult = outcome.rawResult.value_or("");
        break;
      case FacebookOutcome::Kind::Success:
        // Runs even when the callback is empty, so a login still stores its token if nobody
        // listens. The success functions that lock the state release it on return, before the
        // callback below, which may therefore call back into the SDK.
        success(result);
        break;
    }
    // The result lives on this task's stack, so the pointer is valid only while the callback runs.
    if (callback) callback(&result);
  });
}

// The outcome and the expiry are fixed at the time of the call, while the token is created and
// stored on delivery. Until then CurrentAccessToken still returns the previous one. An outcome
// other than success leaves the stored token as it was.
void LogIn(std::string_view method, const std::vector<std::string>& permissions, FacebookResultCallback callback) {
  CallLog::Record(std::string(FacebookSdk::kFBClassName), std::string(method), {Joined(permissions, ",")});
  const FacebookOutcome outcome = NextOutcome(FacebookCall::Login);
  const std::int64_t expiry = NowMillis() + FacebookSdk::kTokenLifetimeMs;
  Answer(outcome, std::move(callback), [outcome, permissions, expiry](FacebookResult& result) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    const std::string user = outcome.userId.empty() ? std::string(FacebookSdk::kDefaultUserId) : outcome.userId;
    std::vector<std::string> granted;
    // A scripted grant list replaces the request entirely, which allows a login that grants fewer
    // permissions than were asked for.
    if (outcome.granted) {
      granted = *outcome.granted;
    } else {
      // Permissions add up over logins of the same user: holding "a" and asking for "a" and "b"
      // gives "a,b". A different user starts from an empty list.
      if (s.current && s.current->UserId == user) granted = s.current->Permissions;
      for (const std::string& name : permissions) {
        if (std::find(granted.begin(), granted.end(), name) == granted.end()) granted.push_back(name);
      }
    }
    // The serial makes each login's token text differ even for the same user. AppRequest and
    // ShareLink draw on the same counter, so after a reset a login uses "t1" and a following share
    // gets postId "2".
    ++s.serial;
    s.current = FacebookAccessToken{MakeProviderToken(ProviderKind::Facebook, user, "t" + std::to_string(s.serial)),
                                    user, granted, expiry};
    result.RawResult = R"({"user_id":")" + user + R"(","granted_permissions":")" + Joined(granted, ",") + "\"}";
  });
}

}  // namespace

void FacebookSdk::Init(std::function<void()> onInitComplete, std::function<void(bool isGameShown)> onHideUnity) {
  CallLog::Record(std::string(kFBClassName), "Init", {});
  // The result is read under the lock at call time; a later SetInitSucceeds affects the next Init,
  // not this one.
  bool succeeds = true;
  {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.onHideUnity = std::move(onHideUnity);
    succeeds = s.initSucceeds;
  }
  // IsInitialized changes only when this task runs. The flag is stored before the callback so that
  // the callback can read it, and the callback runs after a failed start as well.
  engine::MainThread::Post([succeeds, onInitComplete = std::move(onInitComplete)] {
    g_initialized.store(succeeds);
    if (onInitComplete) onInitComplete();
  });
}

bool FacebookSdk::IsInitialized() { return g_initialized.load(); }

void FacebookSdk::SetInitialized(bool initialized) { g_initialized.store(initialized); }

void FacebookSdk::ActivateApp() { CallLog::Record(std::string(kFBClassName), "ActivateApp", {}); }

std::string FacebookSdk::AppId() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.appId;
}

bool FacebookSdk::IsLoggedIn() {
  const std::optional<FacebookAccessToken> token = CurrentAccessToken();
  // A token that expires exactly now already counts as logged out. Expiry does not remove it:
  // CurrentAccessToken goes on returning it until it is replaced or cleared.
  return token.has_value() && token->ExpirationTime > NowMillis();
}

std::optional<FacebookAccessToken> FacebookSdk::CurrentAccessToken() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  // Returns a copy made under the lock, so the caller can keep it while another thread changes the
  // token.
  return s.current;
}

void FacebookSdk::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                           FacebookResultCallback callback) {
  LogIn("LogInWithReadPermissions", permissions, std::move(callback));
}

void FacebookSdk::LogInWithPublishPermissions(const std::vector<std::string>& permissions,
                                              FacebookResultCallback callback) {
  LogIn("LogInWithPublishPermissions", permissions, std::move(callback));
}

void FacebookSdk::LogOut() {
  CallLog::Record(std::string(kFBClassName), "LogOut", {});
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.current.reset();
}

void FacebookSdk::API(const std::string& query, GraphMethod method, FacebookResultCallback callback,
                      const std::vector<std::pair<std::string, std::string>>& formData) {
  std::string form;
  // Pairs are joined in their given order without escaping: (a, 1) and (b, 2) become "a=1&b=2".
  for (const auto& [key, value] : formData) form += (form.empty() ? "" : "&") + key + "=" + value;
  CallLog::Record(std::string(kFBClassName), "API", {query, method == GraphMethod::GET ? "GET" : "POST", form});
  FacebookOutcome outcome = NextOutcome(FacebookCall::Graph);
  std::optional<std::string> canned = outcome.rawResult;
  // The scripted raw result wins over the stored Graph answer. The lookup needs the exact query
  // text and ignores the method and the form data.
  if (!canned) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (const auto found = s.graph.find(query); found != s.graph.end()) canned = found->second;
  }
  // A success needs a body to return, so a query without an answer becomes an error that names it.
  // Scripted errors, cancellations and missing results keep their kind.
  if (outcome.kind == FacebookOutcome::Kind::Success && !canned) {
    outcome.kind = FacebookOutcome::Kind::Error;
    outcome.error = "no response for " + query;
  }
  Answer(outcome, std::move(callback), [canned](FacebookResult& result) { result.RawResult = canned.value_or(""); });
}

void FacebookSdk::AppRequest(const std::string& message, FacebookResultCallback callback) {
  CallLog::Record(std::string(kFBClassName), "AppRequest", {message});
  Answer(NextOutcome(FacebookCall::AppRequest), std::move(callback), [](FacebookResult& result) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    // The serial is taken on delivery, so numbers follow the order in which answers run, not the
    // order of the calls.
    result.RawResult = R"({"request":")" + std::to_string(++s.serial) + R"(","to":[]})";
  });
}

void FacebookSdk::ShareLink(const std::string& contentURL, const std::string& contentTitle,
                            const std::string& contentDescription, const std::string& photoURL,
                            FacebookResultCallback callback) {
  CallLog::Record(std::string(kFBClassName), "ShareLink", {contentURL, contentTitle, contentDescription, photoURL});
  Answer(NextOutcome(FacebookCall::ShareLink), std::move(callback), [](FacebookResult& result) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    result.RawResult = R"({"postId":")" + std::to_string(++s.serial) + "\"}";
  });
}

void FacebookSdk::LogAppEvent(std::string_view name, std::optional<float> valueToSum,
                              const AppEventParameters* parameters) {
  // A null parameter pointer is logged as "null" and an empty map as "{}", which keeps the two
  // apart. Two entries look like "{a=1, b=x}".
  std::string parameterText = "null";
  if (parameters != nullptr) {
    parameterText = "{";
    for (const auto& [key, value] : *parameters) {
      // The text starts as the single character "{", so a size above 1 means that an entry has
      // already been written.
      if (parameterText.size() > 1) parameterText += ", ";
      parameterText += key + "=" + ValueText(value);
    }
    parameterText += "}";
  }
  CallLog::Record(std::string(kAppEventsClassName), "LogAppEvent",
                  {std::string(name), valueToSum ? Shortest(*valueToSum) : "null", std::move(parameterText)});
}

void FacebookSdk::RefreshCurrentAccessToken(std::function<void(const AccessTokenRefreshResult&)> callback) {
  CallLog::Record(std::string(kClassName), "RefreshCurrentAccessToken", {});
  AccessTokenRefreshResult result;
  // Success and the new expiry are both settled now; the stored token changes when the main thread
  // runs the task.
  result.success = g_refreshSucceeds.load();
  if (!result.success) result.error = "the access token could not be refreshed";
  const std::int64_t expiry = NowMillis() + kTokenLifetimeMs;
  engine::MainThread::Post([callback = std::move(callback), result = std::move(result), expiry] {
    if (result.success) {
      State& s = S();
      std::lock_guard lock(s.mutex);
      // Only the expiry moves; token text, user and permissions stay. With no current token
      // nothing is created, yet the callback still reports success.
      if (s.current) s.current->ExpirationTime = expiry;
    }
    // The lock ended with the block above, so the callback may query the SDK without blocking on
    // the mutex.
    if (callback) callback(result);
  });
}

void FacebookSdk::SetRefreshSucceeds(bool succeeds) { g_refreshSucceeds.store(succeeds); }

void FacebookSdk::SetInitSucceeds(bool succeeds) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.initSucceeds = succeeds;
}

void FacebookSdk::SetAppId(std::string appId) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.appId = std::move(appId);
}

void FacebookSdk::ScriptNext(FacebookCall call, FacebookOutcome outcome) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.scripts[call].push_back(std::move(outcome));
}

void FacebookSdk::SetGraphResponse(std::string query, std::string rawResult) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.graph[std::move(query)] = std::move(rawResult);
}

void FacebookSdk::SetCurrentAccessToken(std::optional<FacebookAccessToken> token) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.current = std::move(token);
}

void FacebookSdk::HideGame(bool isGameShown) {
  engine::MainThread::Post([isGameShown] {
    std::function<void(bool)> onHide;
    {
      State& s = S();
      std::lock_guard lock(s.mutex);
      // The handler is looked up on delivery, so one set by a later Init is the one called. It is
      // copied out because calling it under the non-recursive mutex would deadlock if it used the
      // SDK.
      onHide = s.onHideUnity;
    }
    if (onHide) onHide(isGameShown);
  });
}

// Restores the stored defaults and restarts the serial. Nothing here withdraws answers already
// posted, so a pending login that runs afterwards would store its token in the fresh state.
void FacebookSdk::ResetState() {
  g_refreshSucceeds.store(true);
  g_initialized.store(false);
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.initSucceeds = true;
  s.onHideUnity = {};
  s.appId = std::string(kDefaultAppId);
  s.current.reset();
  s.scripts.clear();
  s.graph.clear();
  s.serial = 0;
}

}  // namespace vendor
