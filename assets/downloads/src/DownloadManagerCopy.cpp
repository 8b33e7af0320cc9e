// The download manager's initial-package copy: bundles of the app package copied into the
// download folder side by side, each crash-safely.
#include "assets/AssetNames.h"
#include "assets/AssetUtils.h"
#include "assets/DownloadManager.h"
#include "assets/FilePathTools.h"
#include "core/DebugUtil.h"

#include <system_error>

namespace BrindleCore::Asset {

// `fileNames` come without the ".ab" ending, which is added for source and destination alike. With
// no names, `onComplete` runs before this call returns, after any clearing. `onError` may be
// called once for each failed copy, while `onComplete` is called once for the whole batch.
void DownloadManager::CopyBundleToDownloadFolder(const std::string& sourceFolderName, const std::string& desFolderName,
                                                 const std::vector<std::string>& fileNames,
                                                 std::function<void()> onComplete,
                                                 std::function<void(std::exception_ptr)> onError, bool clearDir) {
  if (clearDir && FilePathTools::Files().FileExists(desFolderName)) AssetUtils::Empty(desFolderName);
  if (fileNames.empty()) {
    if (onComplete) onComplete();
    return;
  }
  // Counts every copy that ended, failed or not, so that the caller learns the end either way.
  struct Count {
    std::size_t ended = 0;
    std::size_t total = 0;
  };
  auto count = std::make_shared<Count>();
  count->total = fileNames.size();
  // Every copy of this function shares the one counter. With three files of which one fails, the
  // failure counts too, and the third end calls onComplete.
  auto each = [count, onComplete = std::move(onComplete)](bool) {
    if (++count->ended == count->total && onComplete) onComplete();
  };
  for (const std::string& name : fileNames) {
    StartRoutine(SubCopy(name, sourceFolderName + "/" + name + ".ab", desFolderName, each, onError));
  }
}

// The parameters are taken by value because the routine goes on after a frame, when the caller's
// strings may be gone.
engine::Routine DownloadManager::SubCopy(std::string fileName, std::string filePath, std::string desFolderName,
                                         std::function<void(bool)> done,
                                         std::function<void(std::exception_ptr)> onError) {
  const std::string destination = desFolderName + "/" + fileName + ".ab";
  std::string why;
  engine::FileStatus status;
  // The name is checked before it reaches the disk: "../x" is refused with invalid_argument and no
  // copy is tried.
  if (!AssetNames::IsValidBundleName(fileName + ".ab", &why)) {
    status = engine::FileStatus::Error(std::make_error_code(std::errc::invalid_argument), "copy " + fileName + ": " + why);
  } else {
    status = engine::CopyFileAtomically(FilePathTools::Files(), filePath, destination);
  }
  if (!status) {
    DebugUtil::LogError("{0} copy error:{1}", filePath, status.Message());
    // onError comes before done(false), so for the last file the caller hears of the error before
    // onComplete.
    if (onError) onError(std::make_exception_ptr(std::system_error(status.Code(), status.Message())));
    done(false);
    co_return;
  }
  co_await engine::NextFrame{};
  done(true);
}

}  // namespace BrindleCore::Asset
