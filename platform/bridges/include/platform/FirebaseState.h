// Whether Firebase started: the process-wide flag that every Firebase user checks before
// calling the SDK. Set on the SDK's thread by the crash-reporting start-up; read anywhere.
#pragma once

#include <atomic>

class FirebaseState {
 public:
  // The instance of the current runtime, created on first use (locked).
  static FirebaseState& Instance();

  bool Initialized() const { return initialized_.load(std::memory_order_acquire); }
  void SetInitialized(bool value) { initialized_.store(value, std::memory_order_release); }

 private:
  std::atomic<bool> initialized_{false};
};
