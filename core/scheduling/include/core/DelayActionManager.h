// Debounced actions by key: an action scheduled under a key runs on the main thread once
// the key has been quiet for the given time; scheduling the key again replaces the action
// and restarts the wait. Any thread may schedule; the tick runs on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace BrindleCore {

class DelayActionManager {
 public:
  // Seconds of frame time between two checks of the due keys.
  static constexpr float CD = 0.1f;

  // The process-wide instance, created on first use. It is ticked by the TimerManager of
  // the current runtime: the first use registers the tick there (creating the
  // TimerManager when needed), and a use after that TimerManager has gone (its runtime
  // ended) drops the records of the ended runtime and registers with the current one.
  // Concurrent first uses create one instance.
  // REQUIRES: a runtime exists; the first use in each runtime is on the main thread.
  static DelayActionManager* Instance();

  // Schedules `action` to run on the main thread `timeMs` milliseconds from now, at the
  // first check after it is due, replacing whatever the key had scheduled (its wait
  // starts anew). With `timeMs` 0 or less the action runs at once on the calling thread
  // and nothing is recorded (an entry already scheduled under the key stays). An empty
  // key or an empty action is ignored. An exception from an action run at once
  // propagates to the caller. Any thread.
  void DebounceInMainThread(std::string_view key, std::int64_t timeMs, std::function<void()> action);

  // The TimerManager callback. Every CD seconds of frame time (in the first frame after
  // the accumulated time has reached it) takes each due key's action out and calls it.
  // An action that throws ends the check: its entry is already gone, the exception
  // propagates, and the remaining due keys are handled by a check in the next frame.
  // Main thread.
  void Tick(float delta);

 private:
  DelayActionManager();

  struct Scheduled {
    std::int64_t dueTime;  // milliseconds of the monotonic clock
    std::function<void()> action;
  };

  // Guards creation and re-binding of the instance.
  static std::mutex syslock;
  static std::atomic<DelayActionManager*> instance;

  mutable std::mutex recordLock_;
  // The due time and the action of each scheduled key, kept as one entry so that they are
  // replaced and taken out together. Guarded by recordLock_.
  std::unordered_map<std::string, Scheduled> m_MainThreadRecord;
  float current_time = 0;  // main thread only
  // The TimerManager that ticks this instance, as a packed handle.
  std::atomic<std::uint64_t> tickHost_{0};
};

}  // namespace BrindleCore
