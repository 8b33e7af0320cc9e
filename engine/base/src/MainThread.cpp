#include "engine/MainThread.h"

#include "engine/Log.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {
namespace {

struct Queue {
  std::mutex mutex;
  std::vector<std::function<void()>> pending;  // Guarded by mutex
  // Set with the first task of a batch; lets a frame with nothing posted skip the lock
  // that the posting threads take.
  std::atomic<bool> hasPending{false};
  std::atomic<std::thread::id> owner{};
  std::atomic<std::uint64_t> generation{0};
};

Queue& TheQueue() {
  static Queue* queue = new Queue();  // outlives every thread that may still post at exit
  return *queue;
}

}  // namespace

void MainThread::Post(std::function<void()> fn) {
  if (!fn) return;
  Queue& queue = TheQueue();
  std::lock_guard lock(queue.mutex);
  queue.pending.push_back(std::move(fn));
  queue.hasPending.store(true);
}

bool MainThread::IsCurrent() { return TheQueue().owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

void MainThread::Drain() {
  Queue& queue = TheQueue();
  if (!queue.hasPending.load()) return;
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(queue.mutex);
    batch.swap(queue.pending);
    queue.hasPending.store(false);
  }
  for (auto& fn : batch) {
    try {
      fn();
    } catch (const std::exception& error) {
      Log::Exception(std::string("main-thread task failed: ") + error.what());
    } catch (...) {
      Log::Exception("main-thread task failed with an unknown exception");
    }
  }
}

void MainThread::BindToCurrentThread() { TheQueue().owner.store(std::this_thread::get_id()); }

void MainThread::Clear() {
  Queue& queue = TheQueue();
  std::vector<std::function<void()>> dropped;
  {
    std::lock_guard lock(queue.mutex);
    dropped.swap(queue.pending);
    queue.hasPending.store(false);
    queue.generation.fetch_add(1);
  }
}

std::uint64_t MainThread::Generation() { return TheQueue().generation.load(); }

}  // namespace engine
