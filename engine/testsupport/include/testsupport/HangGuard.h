// How long a test waits for work that another thread or process finishes (hashing a big
// file, a child process's run) before it calls the wait hung. It is no speed expectation:
// the tests run under the sanitizers on a machine that other builds load, so it is minutes.
// A wait for an event that comes at once keeps a short figure of its own.
#pragma once

#include <chrono>

namespace testsupport {

inline constexpr std::chrono::minutes kHangGuard{5};

}  // namespace testsupport
