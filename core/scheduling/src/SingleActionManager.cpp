/*
 * Runs an action under a key and refuses that key until a freeze time in milliseconds has passed
 * since the action finished. The presence of a key in timeRecord is what blocks it; the stored
 * value is kRunning during the action and the freeze end afterwards. Tick removes expired keys,
 * and Instance binds that tick again whenever its host has died.
 */
#include "core/SingleActionManager.h"

#include "TimerTickBinding.h"
#include "core/DebugUtil.h"

#include <limits>
#include <utility>

namespace BrindleCore {

namespace {

constexpr std::int64_t kRunning = std::numeric_limits<std::int64_t>::max();

// Caps the sum at the maximum instead of overflowing; `now` must not be negative, or the
// subtraction itself would overflow. A capped end equals kRunning, so the purge leaves that key
// alone.
std::int64_t SaturatingAdd(std::int64_t now, std::int64_t delay) {
  return delay > std::numeric_limits<std::int64_t>::max() - now ? std::numeric_limits<std::int64_t>::max()
                                                                : now + delay;
}

}  // namespace

std::mutex SingleActionManager::syslock;
std::atomic<SingleActionManager*> SingleActionManager::instance{nullptr};

SingleActionManager* SingleActionManager::Instance() {
  SingleActionManager* current = instance.load(std::memory_order_acquire);
  if (current != nullptr && internal::TickHostAlive(current->tickHost_)) return current;
  std::lock_guard lock(syslock);
  // Read again under the lock, since another thread may have created the instance meanwhile.
  current = instance.load(std::memory_order_relaxed);
  if (current == nullptr) {
    current = new SingleActionManager();  // lives as long as the process
    instance.store(current, std::memory_order_release);
  }
  if (!internal::TickHostAlive(current->tickHost_)) {
    {
      std::lock_guard records(current->recordLock_);
      current->timeRecord.clear();  // freeze ends on the clock of an ended runtime
    }
    current->current_time = 0;
    internal::BindTick(current->tickHost_, [current](float delta) { current->Tick(delta); });
  }
  return current;
}

void SingleActionManager::ExecuteOnceInFreezeTime(std::string_view key, std::int64_t freezeTime,
                                                  std::function<void()> action) {
  if (!action || key.empty()) return;
  std::string name(key);
  bool frozen = false;
  {
    // Test and insert share one lock, so of two threads with the same key only one runs its
    // action.
    std::lock_guard lock(recordLock_);
    if (timeRecord.contains(name)) {
      frozen = true;
    } else if (freezeTime > 0) {
      timeRecord.emplace(name, kRunning);  // frozen from now on; no purge takes it while it runs
    }
  }
  if (frozen) {
    DebugUtil::Log("SingleActionManager: Task is frozen: key {0}", name);
    return;
  }
  if (freezeTime <= 0) {
    action();
    return;
  }
  // The action runs with recordLock_ released, so it may call back into this class. If it throws,
  // its key is freed at once.
  try {
    action();
  } catch (...) {
    std::lock_guard lock(recordLock_);
    timeRecord.erase(name);
    throw;
  }
  // Counted from the end of the action: started at 1000, running 300 ms with a freeze of 500, it
  // ends at 1800.
  const std::int64_t freezeEnd = SaturatingAdd(internal::MonotonicMilliseconds(), freezeTime);
  std::lock_guard lock(recordLock_);
  timeRecord[name] = freezeEnd;
}

void SingleActionManager::Tick(float delta) {
  // Purges wait until current_time has reached CD, so a key can stay frozen somewhat past its end.
  if (current_time < CD) {
    current_time += delta;
    return;
  }
  {
    std::lock_guard lock(recordLock_);
    const std::int64_t now = internal::MonotonicMilliseconds();
    std::erase_if(timeRecord, [now](const auto& entry) { return entry.second <= now; });
  }
  current_time = 0;
}

}  // namespace BrindleCore
