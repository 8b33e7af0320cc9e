// The runtime's timed resumptions of waiting tasks, ordered by deadline. Main thread only.
#pragma once

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <map>

namespace engine::internal {

class TimerQueue {
 public:
  void Add(std::chrono::nanoseconds deadline, std::coroutine_handle<> handle, bool* cancelled);
  // Resumes every waiter whose deadline is at or before `now`, earliest first. Waiters
  // added meanwhile wait for the next call.
  void RunDue(std::chrono::nanoseconds now);
  // Resumes every waiter as cancelled, until none is left (a cancelled task may wait again).
  void CancelAll();
  std::size_t Count() const { return entries_.size(); }

 private:
  struct Entry {
    std::coroutine_handle<> handle;
    bool* cancelled;
  };
  // Keyed by deadline, then by insertion, so equal deadlines resume in order.
  std::map<std::pair<std::chrono::nanoseconds, std::uint64_t>, Entry> entries_;
  std::uint64_t sequence_ = 0;
};

}  // namespace engine::internal
