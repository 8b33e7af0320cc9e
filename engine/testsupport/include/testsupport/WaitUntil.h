// A wall-clock poll for tests that wait on another thread or process: any thread.
#pragma once

#include "testsupport/HangGuard.h"

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// Calls `done` until it returns true (then true) or `limit` has passed (then false), sleeping
// a millisecond between calls. For waits on real threads and sockets, never on game time.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kHangGuard) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testsupport
