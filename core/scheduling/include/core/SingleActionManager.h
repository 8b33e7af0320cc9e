// Actions that run at most once per freeze window and key: a request runs its action at
// once unless the key is frozen, and then freezes the key for the given time, so that a
// burst of identical requests runs the action once. Any thread may request; the purge of
// ended freezes runs on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace BrindleCore {

class SingleActionManager {
 public:
  // Seconds of frame time between two purges of ended freezes.
  static constexpr float CD = 0.1f;

  // The process-wide instance, created on first use and ticked by the TimerManager of the
  // current runtime, as DelayActionManager::Instance() is: after that TimerManager has
  // gone, the next use drops the freezes of the ended runtime and registers anew.
  // REQUIRES: a runtime exists; the first use in each runtime is on the main thread.
  static SingleActionManager* Instance();

  // When `key` is frozen, logs "SingleActionManager: Task is frozen: key <key>" and does
  // nothing else. Otherwise calls `action` on the calling thread; with a positive
  // `freezeTime` the key is frozen from the moment this test passes (concurrent requests
  // with the key see it frozen, and no purge releases it while the action runs) until
  // `freezeTime` milliseconds after the action returned, rounded up to the next purge.
  // With `freezeTime` 0 or less nothing is recorded. An exception from the action
  // propagates to the caller and releases the key. An empty key or an empty action is
  // ignored. Any thread.
  void ExecuteOnceInFreezeTime(std::string_view key, std::int64_t freezeTime, std::function<void()> action);

  // The TimerManager callback: every CD seconds of frame time (in the first frame after
  // the accumulated time has reached it) releases the keys whose freeze has ended. Main
  // thread.
  void Tick(float delta);

 private:
  SingleActionManager() = default;

  // Guards creation and re-binding of the instance.
  static std::mutex syslock;
  static std::atomic<SingleActionManager*> instance;

  std::mutex recordLock_;
  // Each frozen key and the end of its freeze (milliseconds of the monotonic clock); a key
  // whose action is still running holds the largest value. Guarded by recordLock_.
  std::unordered_map<std::string, std::int64_t> timeRecord;
  float current_time = 0;  // main thread only
  // The TimerManager that ticks this instance, as a packed handle.
  std::atomic<std::uint64_t> tickHost_{0};
};

}  // namespace BrindleCore
