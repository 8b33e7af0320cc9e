#include "core/DelayActionManager.h"

#include "TimerTickBinding.h"
#include "engine/Application.h"

#include <chrono>
#include <limits>
#include <utility>
#include <vector>

namespace BrindleCore {

namespace internal {

std::int64_t MonotonicMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(engine::Time::MonotonicNow()).count();
}

}  // namespace internal

namespace {

// now + delay without overflowing: a delay beyond the clock's range means never.
std::int64_t SaturatingAdd(std::int64_t now, std::int64_t delay) {
  return delay > std::numeric_limits<std::int64_t>::max() - now ? std::numeric_limits<std::int64_t>::max()
                                                                : now + delay;
}

}  // namespace

std::mutex DelayActionManager::syslock;
std::atomic<DelayActionManager*> DelayActionManager::instance{nullptr};

DelayActionManager::DelayActionManager() = default;

DelayActionManager* DelayActionManager::Instance() {
  DelayActionManager* current = instance.load(std::memory_order_acquire);
  if (current != nullptr && internal::TickHostAlive(current->tickHost_)) return current;
  std::lock_guard lock(syslock);
  current = instance.load(std::memory_order_relaxed);
  if (current == nullptr) {
    current = new DelayActionManager();  // lives as long as the process
    instance.store(current, std::memory_order_release);
  }
  if (!internal::TickHostAlive(current->tickHost_)) {
    // The records of an ended runtime are due on its clock and call into its objects.
    std::unordered_map<std::string, Scheduled> stale;
    {
      std::lock_guard records(current->recordLock_);
      stale.swap(current->m_MainThreadRecord);
    }
    current->current_time = 0;
    internal::BindTick(current->tickHost_, [current](float delta) { current->Tick(delta); });
  }
  return current;
}

void DelayActionManager::DebounceInMainThread(std::string_view key, std::int64_t timeMs,
                                              std::function<void()> action) {
  if (!action || key.empty()) return;
  if (timeMs <= 0) {
    action();
    return;
  }
  const std::int64_t dueTime = SaturatingAdd(internal::MonotonicMilliseconds(), timeMs);
  std::function<void()> replaced;  // destroyed outside the lock: its captures may schedule
  {
    std::lock_guard lock(recordLock_);
    auto [it, inserted] = m_MainThreadRecord.try_emplace(std::string(key));
    if (!inserted) replaced = std::move(it->second.action);
    it->second = Scheduled{dueTime, std::move(action)};
  }
}

void DelayActionManager::Tick(float delta) {
  if (current_time < CD) {
    current_time += delta;
    return;
  }
  std::vector<std::string> due;
  {
    std::lock_guard lock(recordLock_);
    const std::int64_t now = internal::MonotonicMilliseconds();
    for (const auto& [key, scheduled] : m_MainThreadRecord) {
      if (now >= scheduled.dueTime) due.push_back(key);
    }
  }
  for (const std::string& key : due) {
    std::function<void()> action;
    {
      std::lock_guard lock(recordLock_);
      auto it = m_MainThreadRecord.find(key);
      // Gone, or scheduled again since the scan with a later due time: it waits for that.
      if (it == m_MainThreadRecord.end() || internal::MonotonicMilliseconds() < it->second.dueTime) continue;
      action = std::move(it->second.action);
      m_MainThreadRecord.erase(it);
    }
    // An exception leaves current_time as it is, so the next frame checks again.
    if (action) action();
  }
  current_time = 0;
}

}  // namespace BrindleCore
