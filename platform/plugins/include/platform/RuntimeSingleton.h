// The slot behind the plug-in framework's process-wide objects that are plain objects
// rather than behaviours (the hub, the configuration, the readiness flag, ...): one
// instance per runtime, created on first use. Once the runtime that was current at the
// creation has ended, the next use creates a fresh instance for the current one (the app
// has one runtime; tests start one per case); the old instance is kept, inert, so that
// references to it stay valid. Any thread (creation is locked).
#pragma once

#include "engine/MainThread.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Ferrule {

template <class T>
class RuntimeSingleton {
 public:
  // The instance of the current runtime, made by `make()` when there is none yet.
  template <class Make>
  T& Get(Make&& make) {
    std::lock_guard lock(mutex_);
    const std::uint64_t generation = engine::MainThread::Generation();
    if (current_ == nullptr || generation_ != generation) {
      if (current_ != nullptr) retired_.push_back(std::move(current_));
      current_ = make();
      generation_ = generation;
    }
    return *current_;
  }
  T& Get() {
    return Get([] { return std::make_unique<T>(); });
  }
  // The instance of the current runtime without creating one; null when there is none.
  T* Find() {
    std::lock_guard lock(mutex_);
    return current_ != nullptr && generation_ == engine::MainThread::Generation() ? current_.get() : nullptr;
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<T> current_;            // Guarded by mutex_
  std::uint64_t generation_ = 0;          // Guarded by mutex_
  std::vector<std::unique_ptr<T>> retired_;  // Guarded by mutex_
};

}  // namespace Ferrule
