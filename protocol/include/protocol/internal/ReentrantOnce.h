// A one-time initialisation that a nested touch from its own thread passes through: the
// guard of the route table and of the schema descriptor holders, whose initialisations
// reach each other. Not for use outside protocol/. Any thread.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <type_traits>

namespace BrindleCore::Network::API::internal {

// Three states: not started, in progress on one thread, done (or failed). Call() runs the
// initialisation on the first thread that arrives; other threads wait until it ends. A
// call that would wait on its own thread returns at once instead, seeing whatever the
// initialisation has done so far:
// - a nested call from inside the initialisation itself;
// - a call that closes a cycle of waits across threads (thread A initialising X waits for
//   Y, which thread B is initialising, and B now calls X): the last thread to join the
//   cycle goes on without waiting, so the cycle can never deadlock.
// Function-local statics (and std::call_once) would deadlock or fail in both cases.
class ReentrantOnce {
 public:
  ReentrantOnce() = default;
  ReentrantOnce(const ReentrantOnce&) = delete;
  ReentrantOnce& operator=(const ReentrantOnce&) = delete;

  // Runs `init` once per process (per reset). Returns once `init` has returned on some
  // thread, or at once in the two cases above.
  // When `init` throws, the exception reaches its caller and the guard stays failed: every
  // later call rethrows the same exception without running `init` again (what `init` did
  // before it threw cannot be taken back, so running it a second time could only repeat
  // part of it).
  template <class F>
  void Call(F&& init) {
    if (state_.load(std::memory_order_acquire) == State::Done) return;
    using Init = std::remove_reference_t<F>;
    CallSlow([](void* context) { (*static_cast<Init*>(context))(); },
             const_cast<void*>(static_cast<const void*>(std::addressof(init))));
  }

  // True once an initialisation has returned normally.
  bool IsDone() const { return state_.load(std::memory_order_acquire) == State::Done; }

  // Back to not started, forgetting a stored failure. Tests only.
  // REQUIRES: no thread is inside Call() on this guard.
  void ResetForTesting();

 private:
  enum class State { NotStarted, InProgress, Done, Failed };

  void CallSlow(void (*run)(void* context), void* context);
  // True when waiting for this guard would make the calling thread wait for itself.
  // REQUIRES: the wait graph's mutex is held.
  bool WaitWouldCycle(std::thread::id self) const;

  // Written under the wait graph's mutex; read without it only for the Done fast path.
  std::atomic<State> state_{State::NotStarted};
  std::thread::id owner_;     // the initialising thread while InProgress; guarded by the graph's mutex
  std::exception_ptr error_;  // set when Failed; guarded by the graph's mutex
};

}  // namespace BrindleCore::Network::API::internal
