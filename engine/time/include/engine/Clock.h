// Sources of wall-clock (UTC) and monotonic time: the host's clocks, and a manual clock
// that tests and the deterministic runtime move by hand. Every call may come from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970-01-01T00:00:00Z. May jump either way (the user sets the clock).
  virtual std::int64_t UtcNowMilliseconds() const = 0;
  // The same instant in nanoseconds, as finely as the clock reads it; floored to
  // milliseconds it is UtcNowMilliseconds(). The base reads the milliseconds.
  virtual std::int64_t UtcNowNanoseconds() const { return UtcNowMilliseconds() * 1'000'000; }
  // Time since an arbitrary fixed origin; never goes back.
  virtual std::chrono::nanoseconds MonotonicNow() const = 0;
};

// std::chrono::system_clock for UTC, std::chrono::steady_clock for monotonic time.
class SystemClock final : public Clock {
 public:
  std::int64_t UtcNowMilliseconds() const override;
  std::int64_t UtcNowNanoseconds() const override;
  std::chrono::nanoseconds MonotonicNow() const override;
};

// A clock that moves only when told. Monotonic time starts at zero. The two readings are
// separate atomics: a reader on another thread during Advance may see one moved before
// the other, never a torn value. UTC is kept in nanoseconds, which bounds it to the years
// 1678..2261 (kMinUtcMilliseconds..kMaxUtcMilliseconds).
class ManualClock final : public Clock {
 public:
  // 2026-01-01T00:00:00Z.
  static constexpr std::int64_t kDefaultUtcStartMilliseconds = 1767225600000;
  static constexpr std::int64_t kMinUtcMilliseconds = -9'200'000'000'000;
  static constexpr std::int64_t kMaxUtcMilliseconds = 9'200'000'000'000;

  // Throws std::out_of_range when the start lies outside kMin/kMaxUtcMilliseconds.
  explicit ManualClock(std::int64_t utcStartMilliseconds = kDefaultUtcStartMilliseconds);

  std::int64_t UtcNowMilliseconds() const override;
  std::int64_t UtcNowNanoseconds() const override;
  std::chrono::nanoseconds MonotonicNow() const override;

  // Moves both clocks forward by `step`. Sub-millisecond steps add up on the UTC clock
  // (two 0.5 ms steps move it by 1 ms). A negative step is ignored: time never runs back.
  void Advance(std::chrono::nanoseconds step);
  // Sets the wall clock (forward or back, to the millisecond); monotonic time is unchanged.
  // Throws std::out_of_range outside kMin/kMaxUtcMilliseconds, leaving the clock as it was.
  void SetUtcMilliseconds(std::int64_t utc);

 private:
  std::atomic<std::int64_t> utcNanoseconds_;        // since 1970-01-01 UTC
  std::atomic<std::int64_t> monotonicNanoseconds_;  // since construction
};

}  // namespace engine
