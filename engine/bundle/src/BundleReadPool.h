// The threads that read bundle files for asynchronous loads: bundle opens (header and
// directory) and entry reads with their digest check. Jobs start in the order queued, those
// queued ahead (opens: short, and further reads wait for them) before the others, on as
// many threads as there are cores (at most kMaxThreads); a thread is started only when a
// job finds every running one busy. Stopped and joined at process exit after the jobs
// already queued.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine::internal {

class BundleReadPool {
 public:
  // Reads are bound by their digests, that is by the processor: a large load (hundreds of
  // big entries at once) finishes about as many times sooner as there are threads.
  static constexpr std::size_t kMaxThreads = 16;

  static BundleReadPool& Instance();
  ~BundleReadPool();

  // Queues `job`; with `ahead`, before every job queued without it. Any thread. A job owns
  // what it captures and is destroyed on the pool's thread once it has run.
  void Run(std::function<void()> job, bool ahead = false);

 private:
  BundleReadPool();
  void Loop();

  const std::size_t maxThreads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> ahead_;  // Guarded by mutex_
  std::deque<std::function<void()>> jobs_;   // Guarded by mutex_
  std::size_t idle_ = 0;                    // Guarded by mutex_: threads waiting for a job
  bool stopping_ = false;                   // Guarded by mutex_
  std::vector<std::thread> threads_;        // Guarded by mutex_
};

}  // namespace engine::internal
