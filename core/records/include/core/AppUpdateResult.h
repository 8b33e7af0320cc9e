// The outcome of checking the app's version against the server's client configuration,
// as the update check reports it. Any thread.
#pragma once

#include <cstdint>

namespace BrindleCore::Asset {

enum class AppUpdateResult : std::int32_t { Newest = 0, Suggested = 1, Force = 2 };

}  // namespace BrindleCore::Asset
