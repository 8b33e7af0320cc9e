// The simulated remote configuration: scripted fetches completed on one worker thread.
#include "vendor/FirebaseRemoteConfig.h"

#include "vendor/CallLog.h"
#include "engine/Text.h"

#include <boost/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace vendor {
namespace {

// Simulates remote configuration with three maps: backend values reach the fetched map through a
// successful fetch, and the active map, which GetValue reads, through ActivateAsync. FetchAsync
// pairs its callback with the next scripted fetch and queues both for one worker thread, which
// applies the script and then runs the callback. One mutex guards the maps, scripts, queue and
// counters. WaitIdle blocks until the queued fetches and their callbacks are done, which makes a
// test's next step predictable.
struct Job {
  ScriptedFetch script;
  std::function<void(FetchOutcome)> onFinished;
};

class Simulator {
 public:
  // The flag is set under the lock so that the worker cannot miss it between checking its
  // condition and going to sleep. Jobs still queued are run before the join returns. A worker that
  // was never started is not joinable and is skipped.
  ~Simulator() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }

  void Start(std::function<void(FetchOutcome)> onFinished) {
    std::lock_guard lock(mutex_);
    Job job;
    // A script is tied to its fetch here, at the time of the call, so one added later serves a
    // later fetch. Without a script the job keeps a default ScriptedFetch.
    if (!scripts_.empty()) {
      job.script = scripts_.front();
      scripts_.pop_front();
    }
    job.onFinished = std::move(onFinished);
    jobs_.push_back(std::move(job));
    ++started_;
    // The thread is created by the first fetch. Creating it under the lock keeps two concurrent
    // first calls from both starting one.
    if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
    wake_.notify_all();
  }

  // Must not be called from an onFinished callback: that job counts as finished only after the
  // callback returns, so the wait would never end. Fetches started by callbacks are waited for as
  // well.
  void WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return finished_ == started_; });
  }

  std::mutex mutex_;
  // Guarded by mutex_
  std::map<std::string, std::string> backend_;
  std::map<std::string, std::string> fetched_;
  std::map<std::string, std::string> active_;
  std::deque<ScriptedFetch> scripts_;
  ConfigInfo info_;
  std::size_t started_ = 0;
  std::size_t finished_ = 0;
  std::size_t countSinceReset_ = 0;

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // An empty queue after the wait means that stopping_ is set, so the thread ends only once
      // the queue has been drained.
      if (jobs_.empty()) return;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      // Applied before the callback, so a callback that reads Info or calls ActivateAsync sees
      // this fetch's effect.
      Apply(job.script);
      // The mutex is not recursive, and callbacks may call FetchAsync or GetValue, which lock it.
      lock.unlock();
      if (job.onFinished) {
        try {
          job.onFinished(job.script.outcome);
        } catch (...) {
          // The SDK swallows what a continuation throws.
        }
      }
      lock.lock();
      // Counted after the callback, so WaitIdle covers its work too. With three fetches started
      // and two finished, the waiters stay blocked.
      ++finished_;
      idle_.notify_all();
    }
  }

  // REQUIRES: mutex_ held.
  void Apply(const ScriptedFetch& script) {
    info_.lastFetchStatus = script.status;
    info_.lastFetchFailureReason = script.reason;
    info_.throttledEndTime = script.throttledEndTime;
    // The status decides whether data arrives, independently of the outcome handed to the
    // callback. A fetch may be Completed with status Failure; the fetched values and fetchTime
    // then stay as they were.
    if (script.status == LastFetchStatus::Success) {
      // The backend is copied when the worker reaches the job, so changes made after FetchAsync
      // but before this point are included.
      fetched_ = backend_;
      info_.fetchTime = script.fetchTime;
    }
  }

  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;  // Guarded by mutex_
  bool stopping_ = false;  // Guarded by mutex_
  std::thread worker_;
};

Simulator& Sim() {
  static Simulator simulator;
  return simulator;
}

void Record(std::string method, std::vector<std::string> arguments = {}) {
  CallLog::Record(std::string(FirebaseRemoteConfig::kClassName), std::move(method), std::move(arguments));
}

// Matches names exactly, including case; a text that is not in the list gives nullopt, which
// callers turn into an error.
template <class E>
std::optional<E> Parse(std::string_view text, std::initializer_list<std::pair<std::string_view, E>> names) {
  for (const auto& [name, value] : names) {
    if (name == text) return value;
  }
  return std::nullopt;
}

bool ReadFetch(const boost::json::object& object, ScriptedFetch& fetch, std::string& error) {
  // A missing member and one that is not a string both give nullopt. Callers check contains first,
  // so a non-string "status" ends as an error, while an absent one keeps the default.
  auto text = [&](std::string_view key) -> std::optional<std::string_view> {
    const auto* value = object.if_contains(key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return std::string_view(value->as_string());
  };
  auto number = [&](std::string_view key, std::uint64_t& out) {
    const auto* value = object.if_contains(key);
    if (value == nullptr) return true;
    // Boost.JSON stores whole numbers that fit as int64 and larger positive ones as uint64, so
    // both forms are accepted. 5 passes; -5 and 5.0 are refused.
    if (value->is_uint64()) {
      out = value->as_uint64();
    } else if (value->is_int64() && value->as_int64() >= 0) {
      out = static_cast<std::uint64_t>(value->as_int64());
    } else {
      return false;
    }
    return true;
  };
  if (object.contains("outcome")) {
    const auto outcome = Parse<FetchOutcome>(text("outcome").value_or(""), {{"Completed", FetchOutcome::Completed},
                                                                           {"Faulted", FetchOutcome::Faulted},
                                                                           {"Cancelled", FetchOutcome::Cancelled}});
    // The comma expression sets the message and then yields false as the return value.
    if (!outcome) return error = "a fetch's \"outcome\" is not Completed, Faulted or Cancelled", false;
    fetch.outcome = *outcome;
  }
  if (object.contains("status")) {
    const auto status = Parse<LastFetchStatus>(text("status").value_or(""), {{"Success", LastFetchStatus::Success},
                                                                            {"Failure", LastFetchStatus::Failure},
                                                                            {"Pending", LastFetchStatus::Pending}});
    if (!status) return error = "a fetch's \"status\" is not Success, Failure or Pending", false;
    fetch.status = *status;
  }
  if (object.contains("reason")) {
    const auto reason = Parse<FetchFailureReason>(text("reason").value_or(""),
                                                  {{"Invalid", FetchFailureReason::Invalid},
                                                   {"Throttled", FetchFailureReason::Throttled},
                                                   {"Error", FetchFailureReason::Error}});
    if (!reason) return error = "a fetch's \"reason\" is not Invalid, Throttled or Error", false;
    fetch.reason = *reason;
  }
  if (!number("throttledEndTime", fetch.throttledEndTime) || !number("fetchTime", fetch.fetchTime)) {
    return error = "a fetch's times are not whole non-negative numbers", false;
  }
  return true;
}

}  // namespace

std::string_view NameOf(LastFetchStatus status) {
  switch (status) {
    case LastFetchStatus::Success: return "Success";
    case LastFetchStatus::Failure: return "Failure";
    case LastFetchStatus::Pending: return "Pending";
  }
  // Covers values outside the enumerators, for which the switch has no case.
  return "Unknown";
}

std::string_view NameOf(FetchFailureReason reason) {
  switch (reason) {
    case FetchFailureReason::Invalid: return "Invalid";
    case FetchFailureReason::Throttled: return "Throttled";
    case FetchFailureReason::Error: return "Error";
  }
  return "Unknown";
}

bool ConfigValue::BooleanValue() const {
  // Lowering the case first makes "TRUE" and "On" count as true. Text outside the list, such as
  // "2" or an empty string, is false.
  const std::string lower = engine::LowerAscii(StringValue);
  return lower == "1" || lower == "true" || lower == "t" || lower == "yes" || lower == "y" || lower == "on";
}

void FirebaseRemoteConfig::FetchAsync(std::chrono::seconds cacheExpiration,
                                      std::function<void(FetchOutcome)> onFinished) {
  // The cache time is only recorded; no fetch is skipped because of it.
  Record("FetchAsync", {std::to_string(cacheExpiration.count())});
  {
    // This block releases the mutex before Start, which locks it again and would otherwise
    // deadlock.
    std::lock_guard lock(Sim().mutex_);
    ++Sim().countSinceReset_;
  }
  Sim().Start(std::move(onFinished));
}

void FirebaseRemoteConfig::ActivateAsync() {
  Record("ActivateAsync");
  std::lock_guard lock(Sim().mutex_);
  // A copy, so a later fetch changes fetched_ without touching what GetValue returns until the
  // next activation. It replaces the whole map: keys absent from the fetched values disappear.
  Sim().active_ = Sim().fetched_;
}

ConfigValue FirebaseRemoteConfig::GetValue(std::string_view key) {
  Record("GetValue", {std::string(key)});
  std::lock_guard lock(Sim().mutex_);
  const auto found = Sim().active_.find(std::string(key));
  // A missing key and a key stored with empty text give the same ConfigValue.
  return ConfigValue{found == Sim().active_.end() ? std::string() : found->second};
}

ConfigInfo FirebaseRemoteConfig::Info() {
  Record("Info");
  std::lock_guard lock(Sim().mutex_);
  return Sim().info_;
}

void FirebaseRemoteConfig::SetBackendValues(std::map<std::string, std::string> values) {
  std::lock_guard lock(Sim().mutex_);
  Sim().backend_ = std::move(values);
}

void FirebaseRemoteConfig::SetBackendValue(const std::string& key, std::string value) {
  std::lock_guard lock(Sim().mutex_);
  Sim().backend_[key] = std::move(value);
}

void FirebaseRemoteConfig::ScriptFetch(ScriptedFetch fetch) {
  std::lock_guard lock(Sim().mutex_);
  Sim().scripts_.push_back(fetch);
}

void FirebaseRemoteConfig::SetActiveValues(std::map<std::string, std::string> values) {
  std::lock_guard lock(Sim().mutex_);
  // Bypasses fetching and activation; the next ActivateAsync overwrites these values with the
  // fetched ones.
  Sim().active_ = std::move(values);
}

bool FirebaseRemoteConfig::LoadSettingsFile(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read " + file.string();
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  boost::system::error_code code;
  const boost::json::value root = boost::json::parse(text.str(), code);
  if (code || !root.is_object()) {
    error = file.string() + " is not a JSON object";
    return false;
  }
  // Everything is parsed into locals first, so a file that fails at its last entry leaves the
  // simulator unchanged.
  std::map<std::string, std::string> values;
  std::vector<ScriptedFetch> fetches;
  if (const auto* found = root.as_object().if_contains("values")) {
    if (!found->is_object()) return error = file.string() + ": \"values\" is not an object", false;
    for (const auto& member : found->as_object()) {
      if (!member.value().is_string()) return error = file.string() + ": a value is not text", false;
      values[std::string(member.key())] = std::string(member.value().as_string());
    }
  }
  if (const auto* found = root.as_object().if_contains("fetches")) {
    if (!found->is_array()) return error = file.string() + ": \"fetches\" is not an array", false;
    for (const auto& item : found->as_array()) {
      ScriptedFetch fetch;
      if (!item.is_object()) return error = file.string() + ": a fetch is not an object", false;
      if (!ReadFetch(item.as_object(), fetch, error)) return error = file.string() + ": " + error, false;
      fetches.push_back(fetch);
    }
  }
  std::lock_guard lock(Sim().mutex_);
  // Both are replaced, not merged. A file without "values" or "fetches" therefore empties the
  // backend or the script queue.
  Sim().backend_ = std::move(values);
  Sim().scripts_.assign(fetches.begin(), fetches.end());
  return true;
}

void FirebaseRemoteConfig::WaitIdle() { Sim().WaitIdle(); }

void FirebaseRemoteConfig::Reset() {
  // Waiting comes first and without the lock: WaitIdle takes it itself, and a fetch still running
  // could otherwise write its result into the cleared state.
  Sim().WaitIdle();
  std::lock_guard lock(Sim().mutex_);
  Sim().backend_.clear();
  Sim().fetched_.clear();
  Sim().active_.clear();
  Sim().scripts_.clear();
  Sim().info_ = ConfigInfo{};
  // started_ and finished_ are left alone because WaitIdle compares them; this separate counter is
  // the one that restarts.
  Sim().countSinceReset_ = 0;
}

std::size_t FirebaseRemoteConfig::FetchCount() {
  std::lock_guard lock(Sim().mutex_);
  return Sim().countSinceReset_;
}

}  // namespace vendor
