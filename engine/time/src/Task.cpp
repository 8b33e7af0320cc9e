/*
 * Parks waiting coroutines and resumes them by deadline. ResumeAt puts a handle into the current
 * FrameClock's queue, RunDue later resumes those that are due, and CancelAll flags and resumes the
 * rest when that clock is destroyed. Both take entries out of the map before resuming, because a
 * resumed task may add new ones.
 */
#include "engine/Task.h"

#include "engine/FrameClock.h"
#include "engine/Log.h"
#include "engine/internal/TimerQueue.h"

#include <stdexcept>
#include <vector>

namespace engine {
namespace internal {

void TimerQueue::Add(std::chrono::nanoseconds deadline, std::coroutine_handle<> handle, bool* cancelled) {
  // The sequence number keeps keys unique, so two waits for the same deadline both stay queued.
  entries_.emplace(std::make_pair(deadline, sequence_++), Entry{handle, cancelled});
}

void TimerQueue::RunDue(std::chrono::nanoseconds now) {
  std::vector<Entry> due;
  for (auto it = entries_.begin(); it != entries_.end() && it->first.first <= now;) {
    due.push_back(it->second);
    it = entries_.erase(it);
  }
  for (Entry& entry : due) entry.handle.resume();
}

void TimerQueue::CancelAll() {
  // A task that catches the cancellation and waits again is cancelled again; give up on
  // one that keeps doing so.
  for (int round = 0; round < 100 && !entries_.empty(); ++round) {
    std::vector<Entry> all;
    for (auto& [key, entry] : entries_) all.push_back(entry);
    entries_.clear();
    for (Entry& entry : all) {
      *entry.cancelled = true;
      // The flag is written first, so the task can see the cancellation as soon as it runs.
      entry.handle.resume();
    }
  }
  if (!entries_.empty()) {
    Log::Error("tasks kept waiting after cancellation; their frames are dropped");
    entries_.clear();
  }
}

void ResumeAt(std::chrono::nanoseconds deadline, std::coroutine_handle<> handle, bool* cancelled) {
  FrameClock* clock = FrameClock::Current();
  if (clock == nullptr) throw std::logic_error("a task waited without a runtime");
  clock->Timers().Add(deadline, handle, cancelled);
}

std::chrono::nanoseconds MonotonicNow() {
  FrameClock* clock = FrameClock::Current();
  // Without a runtime this gives zero, whereas ResumeAt throws.
  return clock != nullptr ? clock->GetClock().MonotonicNow() : std::chrono::nanoseconds{0};
}

void ReportUnobserved(std::exception_ptr error) {
  try {
    // Rethrown to sort it by type; cancellation is an expected end and is not logged.
    std::rethrow_exception(error);
  } catch (const TaskCancelled&) {
  } catch (const std::exception& e) {
    Log::Exception(std::string("task failed: ") + e.what());
  } catch (...) {
    Log::Exception("task failed with an unknown exception");
  }
}

}  // namespace internal

// The condition is tested before the first delay, so one that already holds finishes without
// waiting. It is taken by value because the coroutine keeps using it after the caller has moved
// on.
Task<> PollUntil(std::function<bool()> condition, std::chrono::milliseconds interval) {
  while (!condition()) co_await Delay(interval);
}

}  // namespace engine
