// The read slots of the asynchronous bundle queue: at most a fixed number of bundle files
// are being read at once. A read asked for while every slot is taken waits in order, and
// starts on the reader thread whose read frees a slot, as soon as that read ends, rather
// than on a later frame; each request is still done on the main thread. Read and
// DropWaiting: main thread; the counts: any thread.
#pragma once

#include "engine/AssetBundle.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>

namespace BrindleCore::Asset::internal {

class BundleReadSlots : public std::enable_shared_from_this<BundleReadSlots> {
 public:
  struct Counts {
    int inFlight = 0;  // reads under way
    int waiting = 0;   // reads waiting for a slot
    int started = 0;   // reads started so far
    int peak = 0;      // the most reads there ever were at once
  };

  // REQUIRES: slots > 0. Made shared: the reads in flight hold it.
  static std::shared_ptr<BundleReadSlots> Create(int slots);

  // The read of the bundle file `file`: started now when a slot is free, else once one is.
  // The request is done in a main-thread drain after the read, with the bundle or none.
  std::shared_ptr<engine::AssetBundleCreateRequest> Read(std::filesystem::path file);
  // Forgets the reads still waiting: their requests are never done. For the queue's owner
  // going away.
  void DropWaiting();
  // The counts at one moment, taken together.
  Counts Snapshot() const;

 private:
  struct Job {
    std::filesystem::path file;
    std::shared_ptr<engine::AssetBundleCreateRequest> request;
    std::uint64_t generation = 0;
  };

  explicit BundleReadSlots(int slots) : slots_(slots) {}
  void Start(Job job);
  // On the reader thread of a read that has ended: its slot goes to the next waiting read,
  // or back to the free ones.
  void OnReadEnd();

  const int slots_;
  mutable std::mutex mutex_;
  std::deque<Job> waiting_;  // Guarded by mutex_
  Counts counts_;            // Guarded by mutex_ (waiting is waiting_.size())
};

}  // namespace BrindleCore::Asset::internal
