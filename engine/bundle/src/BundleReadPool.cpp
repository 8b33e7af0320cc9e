#include "BundleReadPool.h"

#include <algorithm>

namespace engine::internal {

BundleReadPool& BundleReadPool::Instance() {
  static BundleReadPool pool;
  return pool;
}

BundleReadPool::BundleReadPool()
    : maxThreads_(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxThreads)) {}

BundleReadPool::~BundleReadPool() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    threads = std::move(threads_);
  }
  wake_.notify_all();
  for (std::thread& thread : threads) thread.join();
}

void BundleReadPool::Run(std::function<void()> job, bool ahead) {
  {
    std::lock_guard lock(mutex_);
    (ahead ? ahead_ : jobs_).push_back(std::move(job));
    // Every job queued beyond the idle threads wants a thread of its own, up to the limit.
    if (ahead_.size() + jobs_.size() > idle_ && threads_.size() < maxThreads_) threads_.emplace_back([this] { Loop(); });
  }
  wake_.notify_one();
}

void BundleReadPool::Loop() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !ahead_.empty() || !jobs_.empty(); });
    --idle_;
    std::deque<std::function<void()>>& queue = !ahead_.empty() ? ahead_ : jobs_;
    if (queue.empty()) return;
    std::function<void()> job = std::move(queue.front());
    queue.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // what it captured goes before the next wait
    lock.lock();
  }
}

}  // namespace engine::internal
