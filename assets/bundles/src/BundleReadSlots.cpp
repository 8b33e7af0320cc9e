/*
 * Runs bundle reads through a limited number of slots. Read either takes a slot and starts the
 * file or queues the job, and OnReadEnd passes a finished read's slot to the oldest queued job.
 * The counts and the queue change together under one mutex, which is released before Start is
 * called.
 */
#include "BundleReadSlots.h"

#include "engine/MainThread.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace BrindleCore::Asset::internal {

std::shared_ptr<BundleReadSlots> BundleReadSlots::Create(int slots) {
  return std::shared_ptr<BundleReadSlots>(new BundleReadSlots(slots));
}

std::shared_ptr<engine::AssetBundleCreateRequest> BundleReadSlots::Read(std::filesystem::path file) {
  auto request = std::make_shared<engine::AssetBundleCreateRequest>();
  Job job{std::move(file), request, engine::MainThread::Generation()};
  {
    std::lock_guard lock(mutex_);
    if (counts_.inFlight >= slots_) {
      waiting_.push_back(std::move(job));
      return request;
    }
    ++counts_.inFlight;
    ++counts_.started;
    counts_.peak = std::max(counts_.peak, counts_.inFlight);
  }
  Start(std::move(job));
  return request;
}

void BundleReadSlots::Start(Job job) {
  engine::AssetBundle::ReadFileInto(job.file, std::move(job.request), job.generation,
                                    [self = shared_from_this()] { self->OnReadEnd(); });
}

void BundleReadSlots::OnReadEnd() {
  std::optional<Job> next;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
      --counts_.inFlight;
    } else {
      // The slot passes straight to this job, so inFlight stays unchanged: with 4 in flight and 2
      // waiting, one ending leaves 4 and 1.
      next = std::move(waiting_.front());
      waiting_.pop_front();
      ++counts_.started;
    }
  }
  if (next) Start(std::move(*next));
}

void BundleReadSlots::DropWaiting() {
  // Declared before the lock, so the dropped jobs are destroyed after the mutex is released.
  std::deque<Job> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(waiting_);
}

BundleReadSlots::Counts BundleReadSlots::Snapshot() const {
  std::lock_guard lock(mutex_);
  Counts counts = counts_;
  counts.waiting = static_cast<int>(waiting_.size());
  return counts;
}

}  // namespace BrindleCore::Asset::internal
