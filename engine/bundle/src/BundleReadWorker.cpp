/*
 * Run queues jobs under the mutex; Loop, on the one thread, takes each off and runs it unlocked,
 * so callers can queue more meanwhile.
 */
#include "BundleReadWorker.h"

namespace engine::internal {

BundleReadWorker& BundleReadWorker::Instance() {
  static BundleReadWorker worker;
  return worker;
}

BundleReadWorker::~BundleReadWorker() {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Moved out so that the join happens without the mutex, which Loop must retake to finish.
    thread = std::move(thread_);
  }
  wake_.notify_all();
  if (thread.joinable()) thread.join();
}

void BundleReadWorker::Run(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
  }
  wake_.notify_one();
}

void BundleReadWorker::Loop() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    // Empty here means stopping; jobs still queued at a stop run first.
    if (jobs_.empty()) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace engine::internal
