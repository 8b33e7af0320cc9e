/*
 * Reads UTC time and the local time zone from the current engine runtime, looked up anew on each
 * call, and falls back to the host system's clock and zone while there is no runtime.
 */
#include "core/internal/LocalClock.h"

#include "engine/Clock.h"
#include "engine/Runtime.h"

namespace BrindleCore::internal {

namespace {

const engine::Clock& CurrentClock() {
  if (engine::Runtime* runtime = engine::Runtime::Current()) return runtime->GetClock();
  // Never destroyed, so that logging from static destructors still finds a clock.
  static const engine::SystemClock* const hostClock = new engine::SystemClock();
  return *hostClock;
}

}  // namespace

std::int64_t UtcNowMilliseconds() { return CurrentClock().UtcNowMilliseconds(); }

std::int64_t UtcNowNanoseconds() { return CurrentClock().UtcNowNanoseconds(); }

const engine::TimeZone& LocalZone() {
  if (engine::Runtime* runtime = engine::Runtime::Current()) return runtime->GetTimeZone();
  // Like the host clock it is never deleted, so the returned reference stays valid during static
  // destruction.
  static const engine::SystemTimeZone* const hostZone = new engine::SystemTimeZone();
  return *hostZone;
}

}  // namespace BrindleCore::internal
