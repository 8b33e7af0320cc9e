// One running download of the download manager: its DownloadInfo, the HEAD request while
// it is in flight, then the downloader of the transfer. Main thread.
#pragma once

#include "assets/BreakPointDownloader.h"
#include "assets/DownloadInfo.h"
#include "engine/Http.h"

#include <memory>

namespace BrindleCore::Asset {

class DownloadingTask {
 public:
  explicit DownloadingTask(std::shared_ptr<DownloadInfo> info) : downloadInfo_(std::move(info)) {}

  DownloadInfo& GetDownloadInfo() const { return *downloadInfo_; }
  const std::shared_ptr<DownloadInfo>& SharedInfo() const { return downloadInfo_; }

  // Set once the HEAD answer arrived. Shared with the manager, which keeps a downloader
  // whose request has not ended yet after the task is gone.
  std::shared_ptr<BreakPointDownloader> Downloader;
  // The HEAD request while it is in flight, otherwise null.
  std::shared_ptr<engine::HttpRequest> HeadRequest;

 private:
  std::shared_ptr<DownloadInfo> downloadInfo_;
};

}  // namespace BrindleCore::Asset
