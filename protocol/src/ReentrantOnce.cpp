#include "protocol/internal/ReentrantOnce.h"

#include <condition_variable>
#include <mutex>
#include <unordered_map>

namespace BrindleCore::Network::API::internal {
namespace {

// Every guard shares one mutex, one condition variable and one table of which thread is
// waiting for which guard, so that a waiter can follow the chain of waits. Initialisations
// are few and short, so the shared lock costs nothing that matters.
struct WaitGraph {
  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by mutex
  std::unordered_map<std::thread::id, const ReentrantOnce*> waitingFor;
};

WaitGraph& Graph() {
  static WaitGraph graph;
  return graph;
}

}  // namespace

bool ReentrantOnce::WaitWouldCycle(std::thread::id self) const {
  const WaitGraph& graph = Graph();
  std::thread::id thread = owner_;
  // Each thread waits for at most one guard, so the chain is at most as long as the table.
  for (std::size_t steps = 0; steps <= graph.waitingFor.size(); ++steps) {
    if (thread == self) return true;
    const auto waiting = graph.waitingFor.find(thread);
    if (waiting == graph.waitingFor.end()) return false;
    const ReentrantOnce* next = waiting->second;
    if (next->state_.load(std::memory_order_relaxed) != State::InProgress) return false;
    thread = next->owner_;
  }
  return false;
}

void ReentrantOnce::CallSlow(void (*run)(void* context), void* context) {
  WaitGraph& graph = Graph();
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock lock(graph.mutex);
  for (;;) {
    switch (state_.load(std::memory_order_relaxed)) {
      case State::Done: return;
      case State::Failed: std::rethrow_exception(error_);
      case State::NotStarted:
        state_.store(State::InProgress, std::memory_order_relaxed);
        owner_ = self;
        lock.unlock();
        try {
          run(context);
        } catch (...) {
          lock.lock();
          error_ = std::current_exception();
          owner_ = {};
          state_.store(State::Failed, std::memory_order_release);
          graph.changed.notify_all();
          throw;
        }
        lock.lock();
        owner_ = {};
        state_.store(State::Done, std::memory_order_release);
        graph.changed.notify_all();
        return;
      case State::InProgress:
        if (WaitWouldCycle(self)) return;
        graph.waitingFor[self] = this;
        graph.changed.wait(lock);
        graph.waitingFor.erase(self);
        break;
    }
  }
}

void ReentrantOnce::ResetForTesting() {
  std::lock_guard lock(Graph().mutex);
  state_.store(State::NotStarted, std::memory_order_release);
  owner_ = {};
  error_ = nullptr;
}

}  // namespace BrindleCore::Network::API::internal
