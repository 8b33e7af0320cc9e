// The resource version for the rest of the SDK. The common save record (storage/) is not
// part of this build yet; until it is, the version is kept here for the process.
#include "assets/internal/ResVersionRecord.h"

namespace BrindleCore::Asset::internal {
namespace {

std::string& Recorded() {
  static std::string version;
  return version;
}

}  // namespace

void RecordResVersion(const std::string& version) { Recorded() = version; }

std::string LastRecordedResVersion() { return Recorded(); }

}  // namespace BrindleCore::Asset::internal
