#include "core/internal/LocalClock.h"

#include "engine/Clock.h"
#include "engine/Runtime.h"

namespace BrindleCore::internal {

std::int64_t UtcNowMilliseconds() {
  if (engine::Runtime* runtime = engine::Runtime::Current()) return runtime->GetClock().UtcNowMilliseconds();
  // Never destroyed, so that logging from static destructors still finds a clock.
  static const engine::SystemClock* const hostClock = new engine::SystemClock();
  return hostClock->UtcNowMilliseconds();
}

const engine::TimeZone& LocalZone() {
  if (engine::Runtime* runtime = engine::Runtime::Current()) return runtime->GetTimeZone();
  static const engine::SystemTimeZone* const hostZone = new engine::SystemTimeZone();
  return *hostZone;
}

}  // namespace BrindleCore::internal
