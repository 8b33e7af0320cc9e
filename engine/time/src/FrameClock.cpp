/*
 * Chooses the time sources, publishes itself as the current clock and keeps the per-frame times. A
 * supplied clock wins over virtual time, and virtual time over the system clock. AdvanceVirtual
 * moves only a virtual clock created here.
 */
#include "engine/FrameClock.h"

namespace engine {

FrameClock* FrameClock::current_ = nullptr;

FrameClock::FrameClock(const ClockOptions& options) {
  if (options.clock != nullptr) {
    clock_ = options.clock;
  } else if (options.virtualTime) {
    ownedClock_ = std::make_unique<ManualClock>(options.virtualUtcStartMilliseconds);
    clock_ = ownedClock_.get();
  } else {
    systemClock_ = std::make_unique<SystemClock>();
    clock_ = systemClock_.get();
  }
  if (options.timeZone != nullptr) {
    timeZone_ = options.timeZone;
  } else {
    systemZone_ = std::make_unique<SystemTimeZone>();
    timeZone_ = systemZone_.get();
  }
  startMonotonic_ = clock_->MonotonicNow();
  current_ = this;
}

FrameClock::~FrameClock() {
  // Tasks resumed here may wait again through ResumeAt, which throws without a current clock, so
  // current_ is cleared afterwards.
  timers_.CancelAll();
  if (current_ == this) current_ = nullptr;
}

void FrameClock::AdvanceVirtual(std::chrono::nanoseconds step) {
  if (ownedClock_ != nullptr) ownedClock_->Advance(step);
}

void FrameClock::BeginFrame(float unscaledDelta) {
  time_.frameCount += 1;
  time_.unscaledDeltaTime = unscaledDelta;
  // With timeScale 0.5, a 0.02 s frame adds 0.01 to time and 0.02 to unscaledTime.
  time_.deltaTime = unscaledDelta * time_.timeScale;
  time_.unscaledTime += unscaledDelta;
  time_.time += time_.deltaTime;
}

double FrameClock::RealtimeSinceStartup() const {
  return std::chrono::duration<double>(clock_->MonotonicNow() - startMonotonic_).count();
}

}  // namespace engine
