/*
 * Queues tasks under a mutex and runs them one after another on a worker. Post appends a task and
 * wakes the worker, whose loop takes it off the front and calls it with the mutex released.
 * Destruction sets a stop flag, lets the worker empty the queue and then joins it.
 */
#include "SdkThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vendor::internal {
namespace {

class SdkThread {
 public:
  ~SdkThread() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    // Joined outside the lock, because Run needs the mutex to wake up and finish.
    if (thread_.joinable()) thread_.join();
  }

  void Post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      // Created under the lock, so concurrent first posts start only one thread; it waits for the
      // mutex until this block ends.
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    ready_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    while (true) {
      ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // Stopping alone does not end the loop: tasks still queued are run first.
      if (tasks_.empty()) return;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      // Run unlocked so that a task may post another one; the mutex is not recursive. An empty
      // function is skipped, as calling it would throw.
      if (task) task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;  // Guarded by mutex_
  bool stopping_ = false;                    // Guarded by mutex_
  std::thread thread_;                       // Guarded by mutex_
};

SdkThread& Thread() {
  static SdkThread thread;
  return thread;
}

}  // namespace

void PostToSdkThread(std::function<void()> task) { Thread().Post(std::move(task)); }

}  // namespace vendor::internal
