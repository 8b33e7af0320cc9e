// The resource version for the rest of the SDK: the common save record's resVersion, which
// the common analytics header and the profile carry. Before the save registry holds the
// common record (a start-up that has not read the save yet), only this process's copy
// changes.
#include "assets/internal/ResVersionRecord.h"

#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"

namespace BrindleCore::Asset::internal {
namespace {

std::string& Recorded() {
  static std::string version;
  return version;
}

}  // namespace

void RecordResVersion(const std::string& version) {
  Recorded() = version;
  if (Storage::StorageCommon* common = Manager<Storage::StorageManager>::Instance()->GetStorage<Storage::StorageCommon>()) {
    common->SetResVersion(version);
  }
}

std::string LastRecordedResVersion() { return Recorded(); }

}  // namespace BrindleCore::Asset::internal
