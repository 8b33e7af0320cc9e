// The simulated Firebase Remote Config SDK (its default instance): a fetch with a cache
// expiration that completes on the simulator's own worker thread with a scripted outcome,
// the fetch information, activation, and values read as text or as a boolean. Tests
// script it through the calls under "scripting", or a settings file (LoadSettingsFile).
// Every SDK call is recorded in the CallLog under kClassName. Any thread (one mutex).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace vendor {

// How a fetch task ended.
enum class FetchOutcome { Completed, Faulted, Cancelled };
// ConfigInfo.LastFetchStatus and FetchFailureReason, with the SDK's numbers.
enum class LastFetchStatus { Success = 0, Failure = 1, Pending = 2 };
enum class FetchFailureReason { Invalid = 0, Throttled = 1, Error = 2 };

std::string_view NameOf(LastFetchStatus status);
std::string_view NameOf(FetchFailureReason reason);

// ConfigInfo: the result of the last fetch.
struct ConfigInfo {
  LastFetchStatus lastFetchStatus = LastFetchStatus::Success;
  FetchFailureReason lastFetchFailureReason = FetchFailureReason::Invalid;
  std::uint64_t throttledEndTime = 0;  // ms since 1970 UTC
  std::uint64_t fetchTime = 0;         // ms since 1970 UTC of the last successful fetch
};

// What one scripted fetch does. A fetch whose status is Success takes the backend's values
// (SetBackendValues) as the fetched, not yet active, values and stamps `fetchTime`.
struct ScriptedFetch {
  FetchOutcome outcome = FetchOutcome::Completed;
  LastFetchStatus status = LastFetchStatus::Success;
  FetchFailureReason reason = FetchFailureReason::Invalid;
  std::uint64_t throttledEndTime = 0;
  std::uint64_t fetchTime = 0;
};

// ConfigValue: one remote value.
struct ConfigValue {
  std::string StringValue;
  // "1", "true", "t", "yes", "y" and "on" (any case) read as true, everything else false.
  bool BooleanValue() const;
};

class FirebaseRemoteConfig {
 public:
  static constexpr std::string_view kClassName = "Firebase.RemoteConfig.FirebaseRemoteConfig";

  // --- the SDK ---
  // FetchAsync(cacheExpiration): recorded as [expiration in whole seconds]. The next
  // scripted fetch (the default: completed, Success) is applied on the simulator's worker
  // thread, which then calls `onFinished` with the outcome, never inside this call. Fetches
  // complete in the order they were started. An empty `onFinished` is allowed.
  static void FetchAsync(std::chrono::seconds cacheExpiration, std::function<void(FetchOutcome)> onFinished);
  // ActivateAsync: the fetched values become the active ones before it returns; recorded.
  static void ActivateAsync();
  // GetValue(key): the active value, empty text when the key has none; recorded as [key].
  static ConfigValue GetValue(std::string_view key);
  // Info: the last fetch's information; recorded.
  static ConfigInfo Info();

  // --- scripting ---
  // The values a successful fetch brings.
  static void SetBackendValues(std::map<std::string, std::string> values);
  static void SetBackendValue(const std::string& key, std::string value);
  // Queues how the next fetches end, oldest first; fetches beyond the queue use the default.
  static void ScriptFetch(ScriptedFetch fetch);
  // Makes `values` active at once, as if fetched and activated.
  static void SetActiveValues(std::map<std::string, std::string> values);
  // Reads {"values": {key: text, ...}, "fetches": [{"outcome": "Completed"|"Faulted"|
  // "Cancelled", "status": "Success"|"Failure"|"Pending", "reason": "Invalid"|"Throttled"|
  // "Error", "throttledEndTime": n, "fetchTime": n}, ...]}: the backend values and the
  // queued fetches (both optional). False with `error` set for a file that cannot be read
  // or has another shape; nothing changes then.
  [[nodiscard]] static bool LoadSettingsFile(const std::filesystem::path& file, std::string& error);
  // Blocks until every fetch started so far has called its `onFinished`.
  static void WaitIdle();
  // Waits for the fetches in flight, then forgets every value, script and fetch result.
  static void Reset();
  // Fetches started since the last Reset.
  static std::size_t FetchCount();
};

}  // namespace vendor
