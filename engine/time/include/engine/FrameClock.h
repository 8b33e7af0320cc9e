// The runtime's time: the clocks it reads (a virtual one that only the runtime moves, or
// the host's), the local zone, the times of the current frame with the fixed-step
// accumulator, and the timed resumptions of waiting tasks. Advanced on the main thread;
// the clocks may be read from any thread.
#pragma once

#include "engine/Clock.h"
#include "engine/TimeZone.h"
#include "engine/internal/TimerQueue.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

namespace engine {

struct TimeState {
  double time = 0;              // scaled seconds since start (fixed time inside FixedUpdate)
  double unscaledTime = 0;
  double fixedTime = 0;
  float deltaTime = 0;          // scaled, of this frame
  float unscaledDeltaTime = 0;
  float timeScale = 1;
  float fixedDeltaTime = 0.02f;
  float maximumDeltaTime = 1.0f / 3.0f;  // cap of the fixed-step catch-up per frame
  double fixedAccumulator = 0;
  std::int64_t frameCount = 0;
  bool inFixedStep = false;
};

struct ClockOptions {
  // Virtual time: a ManualClock that only Advance() moves, starting at
  // `virtualUtcStartMilliseconds` (ms since 1970 UTC). Otherwise `clock` or the host's clocks.
  bool virtualTime = true;
  std::int64_t virtualUtcStartMilliseconds = ManualClock::kDefaultUtcStartMilliseconds;
  // Optional replacements; the caller keeps them alive for the frame clock's life.
  Clock* clock = nullptr;
  TimeZone* timeZone = nullptr;
};

class FrameClock {
 public:
  // Throws std::out_of_range when the virtual start lies outside ManualClock's range.
  explicit FrameClock(const ClockOptions& options);
  // Resumes every waiting task as cancelled.
  ~FrameClock();
  FrameClock(const FrameClock&) = delete;
  FrameClock& operator=(const FrameClock&) = delete;

  // The live frame clock (the current runtime's), or null. Main thread.
  static FrameClock* Current() { return current_; }

  // Moves the virtual clock forward; does nothing when time is real.
  void AdvanceVirtual(std::chrono::nanoseconds step);
  // Starts a frame of `unscaledDelta` seconds: frame count, deltas and times.
  void BeginFrame(float unscaledDelta);
  // Calls `step` once per fixed step that the accumulator holds this frame, with the fixed
  // time advanced and `inFixedStep` set during each call.
  template <class Step>
  void RunFixedSteps(Step&& step);
  // Resumes the tasks whose deadline has come.
  void RunDueTimers() { timers_.RunDue(clock_->MonotonicNow()); }

  const TimeState& Time() const { return time_; }
  TimeState& MutableTime() { return time_; }
  // Seconds of the monotonic clock since the frame clock was made.
  double RealtimeSinceStartup() const;
  Clock& GetClock() { return *clock_; }
  // The virtual clock, or null when time is real.
  ManualClock* VirtualClock() { return ownedClock_.get(); }
  TimeZone& GetTimeZone() { return *timeZone_; }
  internal::TimerQueue& Timers() { return timers_; }

 private:
  static FrameClock* current_;

  std::unique_ptr<ManualClock> ownedClock_;
  std::unique_ptr<SystemClock> systemClock_;
  std::unique_ptr<SystemTimeZone> systemZone_;
  Clock* clock_ = nullptr;
  TimeZone* timeZone_ = nullptr;
  std::chrono::nanoseconds startMonotonic_{};
  TimeState time_;
  internal::TimerQueue timers_;
};

template <class Step>
void FrameClock::RunFixedSteps(Step&& step) {
  if (time_.fixedDeltaTime <= 0) return;
  time_.fixedAccumulator += std::min(time_.deltaTime, time_.maximumDeltaTime);
  while (time_.fixedAccumulator >= time_.fixedDeltaTime) {
    time_.fixedAccumulator -= time_.fixedDeltaTime;
    time_.fixedTime += time_.fixedDeltaTime;
    time_.inFixedStep = true;
    step();
    time_.inFixedStep = false;
  }
}

}  // namespace engine
