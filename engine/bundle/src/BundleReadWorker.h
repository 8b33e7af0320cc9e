// The thread that reads bundle files for asynchronous loads, one job after another in the
// order queued. Started at the first job; stopped and joined at process exit after the
// jobs already queued.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace engine::internal {

class BundleReadWorker {
 public:
  static BundleReadWorker& Instance();
  ~BundleReadWorker();

  // Queues `job` for the worker. Any thread.
  void Run(std::function<void()> job);

 private:
  BundleReadWorker() = default;
  void Loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;  // Guarded by mutex_
  bool stopping_ = false;                   // Guarded by mutex_
  std::thread thread_;                      // Guarded by mutex_
};

}  // namespace engine::internal
