// The clock and zone that core's time texts read: the current runtime's (injectable, so
// tests run on virtual time and a chosen zone), or the host's when no runtime exists, so
// that logging keeps working before start-up and after shutdown. Internal to core; any thread.
#pragma once

#include "engine/TimeZone.h"

#include <cstdint>

namespace BrindleCore::internal {

// Milliseconds since 1970-01-01 UTC.
std::int64_t UtcNowMilliseconds();
// Nanoseconds since 1970-01-01 UTC, as finely as the clock reads.
std::int64_t UtcNowNanoseconds();
// The local time zone.
const engine::TimeZone& LocalZone();

}  // namespace BrindleCore::internal
