// The download manager: queues one DownloadInfo per file, starts up to maxDownloads of
// them each frame (a HEAD for the size, then a resumable transfer), retries failed tries
// behind the queue and reports each download's end exactly once through its onComplete.
// It also copies initial-package bundles into the download folder and filters a plan down
// to the files that need a download. A singleton behaviour; main thread only (the HTTP
// client's completions arrive in the frame's main-thread drain).
#pragma once

#include "assets/BreakPointDownloader.h"
#include "assets/DownloadInfo.h"
#include "assets/DownloadingTask.h"
#include "core/Manager.h"
#include "engine/OrderedMap.h"
#include "engine/Routine.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace BrindleCore::Asset {

class DownloadManager : public Manager<DownloadManager> {
 public:
  // A HEAD answer's Content-Length above this is refused (the try fails).
  static constexpr std::int64_t kMaxDownloadBytes = std::int64_t{1} << 40;

  // Queue a download and return it; nothing else happens in the call. A file name,
  // directory or URL that the name check refuses, or a bundle the remote manifest gives no
  // URL for, completes Failed on the next frame without a request.
  std::shared_ptr<DownloadInfo> DownloadInSeconds(std::string filename, std::string md5,
                                                  DownloadInfo::Completion onComplete);
  std::shared_ptr<DownloadInfo> DownloadInSeconds(std::string directoryName, std::string filename, std::string md5,
                                                  DownloadInfo::Completion onComplete,
                                                  DownloadInfo::Progress onProgressChange);
  std::shared_ptr<DownloadInfo> DownloadInSeconds(std::string directoryName, std::string fileNameWithMd5,
                                                  ActivityResType resType, DownloadInfo::Completion onComplete);

  // Logs "Set Max Downloads Count:{0}".
  void SetMaxDownloadsCount(int count);

  // Aborts one running download; its onComplete follows (ForceAbort) when the aborted
  // request has ended.
  void AbortDownloadTask(const std::string& fileName);
  void AbortDownloadTask(DownloadingTask* task);
  // Drops the queue and aborts every running download; each of them completes ForceAbort
  // on a later frame, and so do the queued ones and waiting duplicates. A call made while
  // aborting returns at once.
  void AbortAllDownloadTask();
  // Starts the routine that aborts everything and waits one frame.
  void StopAllDownloadTask();

  // Called by the HEAD step and the downloader: queue again while retries remain (behind
  // everything queued meanwhile), else finish; finish: isFinished, onComplete once.
  void RetryDownload(DownloadInfo& info);
  void FinishDownloadTask(DownloadInfo& info);

  // The start of one download: the running-task table, the partial file, the HEAD.
  void StartTask(const std::shared_ptr<DownloadInfo>& taskinfo);
  void HttpDownload(DownloadingTask& task);

  // Copies "{sourceFolderName}/{name}.ab" to "{desFolderName}/{name}.ab" for every name, all
  // at once, each crash-safely; `onError` gets each failed copy's error, and `onComplete`
  // runs once every copy has succeeded or failed (at once for an empty list). With
  // `clearDir`, the destination folder is emptied first.
  void CopyBundleToDownloadFolder(const std::string& sourceFolderName, const std::string& desFolderName,
                                  const std::vector<std::string>& fileNames, std::function<void()> onComplete,
                                  std::function<void(std::exception_ptr)> onError, bool clearDir);

  // The entries of `srcDict` (bundle name to MD5), in its order, whose file is missing from
  // the download folder or whose MD5 differs (trimmed, ignoring case).
  engine::OrderedMap<std::string, std::string> FiterUpdateFiles(
      const engine::OrderedMap<std::string, std::string>& srcDict);

  int maxDownloads = 4;
  std::deque<std::shared_ptr<DownloadInfo>> pendingDownloads;
  // Shared only so that the behaviour stays copyable as components are.
  std::map<std::string, std::shared_ptr<DownloadingTask>> m_DownloadingTasks;
  int downloadThreads = 0;
  bool isAborting = false;

 protected:
  void Update() override;

 private:
  std::shared_ptr<DownloadInfo> Enqueue(std::shared_ptr<DownloadInfo> info);
  void OnHeadCompleted(const std::shared_ptr<DownloadInfo>& info, engine::HttpRequest& request,
                       engine::HttpResponse* response);
  // Removes the task of `info` (when it is that download's) from the table.
  void RemoveTask(const DownloadInfo& info);
  // Sets the result and completes `info` once, with its waiting duplicates.
  void Complete(DownloadInfo& info);
  // Keeps a downloader alive until its request has ended (its completion may still finish
  // the download it belongs to).
  void Retire(std::shared_ptr<BreakPointDownloader> downloader);
  engine::Routine SubCopy(std::string fileName, std::string filePath, std::string desFolderName,
                          std::function<void(bool)> done, std::function<void(std::exception_ptr)> onError);
  engine::Routine StopDownLoadTask();

  // Downloads refused or dropped that complete on the next frame.
  std::vector<std::shared_ptr<DownloadInfo>> completeNextFrame_;
  // Later requests of a file while it runs: they end with the running one's result.
  std::map<std::string, std::vector<std::shared_ptr<DownloadInfo>>> duplicates_;
  std::vector<std::shared_ptr<BreakPointDownloader>> retired_;
};

}  // namespace BrindleCore::Asset
