/*
 * Supplies wall-clock and monotonic time, either from the standard library's clocks or from two
 * atomic nanosecond counters that move only when told to. Advance moves both counters, while
 * SetUtcMilliseconds replaces the UTC one alone, so changing the date leaves elapsed time
 * untouched. UTC milliseconds given to a ManualClock pass one range check and are stored as
 * nanoseconds.
 */
#include "engine/Clock.h"

#include "engine/Math.h"

#include <stdexcept>
#include <string>

namespace engine {
namespace {

constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;

std::int64_t CheckedUtcNanoseconds(std::int64_t utcMilliseconds) {
  // Tested before the multiplication, so a rejected value never reaches the product.
  if (utcMilliseconds < ManualClock::kMinUtcMilliseconds || utcMilliseconds > ManualClock::kMaxUtcMilliseconds) {
    throw std::out_of_range("ManualClock: UTC milliseconds out of range: " + std::to_string(utcMilliseconds));
  }
  return utcMilliseconds * kNanosecondsPerMillisecond;
}

}  // namespace

std::int64_t SystemClock::UtcNowMilliseconds() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::int64_t SystemClock::UtcNowNanoseconds() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::chrono::nanoseconds SystemClock::MonotonicNow() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

ManualClock::ManualClock(std::int64_t utcStartMilliseconds)
    : utcNanoseconds_(CheckedUtcNanoseconds(utcStartMilliseconds)), monotonicNanoseconds_(0) {}

std::int64_t ManualClock::UtcNowMilliseconds() const {
  // Rounds down, not towards zero, so instants before the epoch stay in their own millisecond: -1
  // ns gives -1, not 0.
  return FloorDivide(utcNanoseconds_.load(std::memory_order_acquire), kNanosecondsPerMillisecond);
}

std::int64_t ManualClock::UtcNowNanoseconds() const {
  return utcNanoseconds_.load(std::memory_order_acquire);
}

std::chrono::nanoseconds ManualClock::MonotonicNow() const {
  return std::chrono::nanoseconds(monotonicNanoseconds_.load(std::memory_order_acquire));
}

void ManualClock::Advance(std::chrono::nanoseconds step) {
  // Zero and negative steps are dropped, which keeps monotonic time from running backwards.
  if (step.count() <= 0) return;
  monotonicNanoseconds_.fetch_add(step.count(), std::memory_order_acq_rel);
  utcNanoseconds_.fetch_add(step.count(), std::memory_order_acq_rel);
}

void ManualClock::SetUtcMilliseconds(std::int64_t utc) {
  utcNanoseconds_.store(CheckedUtcNanoseconds(utc), std::memory_order_release);
}

}  // namespace engine
