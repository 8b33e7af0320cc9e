// The process-wide uniform generator behind the SDK's random choices. Any thread (one lock).
#pragma once

#include <cstdint>

namespace BrindleCore::detail {

// A value drawn uniformly from [a, b); `a` when b <= a.
std::int64_t RandomRange(std::int64_t a, std::int64_t b);

}  // namespace BrindleCore::detail
