// Where the version manager records the resource version of a downloaded remote manifest
// for the rest of the SDK (the common save record's resVersion). Main thread.
#pragma once

#include <string>

namespace BrindleCore::Asset::internal {

void RecordResVersion(const std::string& version);
// The version recorded last in this process ("" before any).
std::string LastRecordedResVersion();

}  // namespace BrindleCore::Asset::internal
