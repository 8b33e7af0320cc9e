/*
 * Runs queued file downloads, at most maxDownloads side by side, with retries and resumed partial
 * files. A request enters pendingDownloads through Enqueue; Update moves it into
 * m_DownloadingTasks while slots are free, a HEAD request learns its size, and a
 * BreakPointDownloader then fetches the body. Failed tries go through RetryDownload, which either
 * queues the download again or ends it, and Complete calls its handler. Nothing starts and no
 * refused download is reported unless Update keeps being called. downloadThreads has to match the
 * number of entries in m_DownloadingTasks, so an entry is added or removed together with its
 * count.
 */
#include "assets/DownloadManager.h"

#include "assets/AssetUtils.h"
#include "assets/FilePathTools.h"
#include "core/DebugUtil.h"
#include "engine/Object.h"
#include "engine/Text.h"
#include "network/CommonGameEvents.h"

#include "bi.pb.h"

#include <algorithm>
#include <charconv>

namespace BrindleCore::Asset {
namespace {

using Protocol = Network::API::Protocol::BiEventCommon;

// The parameters are sent in the order file name, `second`, tries left. `second` is the announced
// size for a success and "0" for the other events here.
void SendHeadEvent(Protocol::CommonGameEventType type, const DownloadInfo& info, const std::string& second) {
  Network::API::SendCommonGameEvent(type, {info.fileName, second, std::to_string(info.retry)});
}

// The Content-Length of a HEAD answer, or -1 when it is missing, not a number or too large.
std::int64_t ContentLength(const engine::HttpResponse& response) {
  const std::optional<std::string> header = response.GetFirstHeaderValue("Content-Length");
  if (!header) return -1;
  std::int64_t length = -1;
  // from_chars takes no leading space or plus sign and stops at the first byte that is no digit.
  // "12ab" parses as 12 but leaves `end` before the "a", so the comparison with the end of the
  // header turns it into -1.
  const auto [end, error] = std::from_chars(header->data(), header->data() + header->size(), length);
  if (error != std::errc() || end != header->data() + header->size() || length < 0 ||
      length > DownloadManager::kMaxDownloadBytes)
    return -1;
  return length;
}

}  // namespace

// A refused download still gets its completion, but from the next Update and not from inside this
// call, so the caller holds the returned info before its handler runs.
std::shared_ptr<DownloadInfo> DownloadManager::Enqueue(std::shared_ptr<DownloadInfo> info) {
  if (!info->Refusal().empty()) {
    DebugUtil::LogError("Download of '{0}' refused: {1}", engine::PrintableText(info->fileName, 128), info->Refusal());
    info->result = DownloadResult::Failed;
    completeNextFrame_.push_back(info);
    return info;
  }
  pendingDownloads.push_back(info);
  return info;
}

std::shared_ptr<DownloadInfo> DownloadManager::DownloadInSeconds(std::string filename, std::string md5,
                                                                 DownloadInfo::Completion onComplete) {
  return Enqueue(std::make_shared<DownloadInfo>(FilePathTools::NormalizePath(filename), std::move(md5),
                                                std::move(onComplete)));
}

std::shared_ptr<DownloadInfo> DownloadManager::DownloadInSeconds(std::string directoryName, std::string filename,
                                                                 std::string md5, DownloadInfo::Completion onComplete,
                                                                 DownloadInfo::Progress onProgressChange) {
  return Enqueue(std::make_shared<DownloadInfo>(std::move(directoryName), FilePathTools::NormalizePath(filename),
                                                std::move(md5), std::move(onComplete), std::move(onProgressChange)));
}

// Hands a resType to the DownloadInfo where the other overloads hand it an md5; queueing and
// refusal are the same.
std::shared_ptr<DownloadInfo> DownloadManager::DownloadInSeconds(std::string directoryName, std::string fileNameWithMd5,
                                                                 ActivityResType resType,
                                                                 DownloadInfo::Completion onComplete) {
  return Enqueue(std::make_shared<DownloadInfo>(std::move(directoryName), FilePathTools::NormalizePath(fileNameWithMd5),
                                                resType, std::move(onComplete)));
}

// Takes effect at the next Update. Lowering the limit below the number of running downloads stops
// none of them; it only keeps new ones from starting until enough have ended.
void DownloadManager::SetMaxDownloadsCount(int count) {
  maxDownloads = count;
  DebugUtil::Log("Set Max Downloads Count:{0}", count);
}

// Completions come first, so a download that a handler requests here can start in this same call
// if a slot is free. The list is swapped out before the loop because a handler may add to
// completeNextFrame_; such an entry waits for the next call.
void DownloadManager::Update() {
  // Downloads that end without a request: refused ones and those aborted while queued.
  for (auto& info : std::exchange(completeNextFrame_, {})) Complete(*info);
  // Downloaders kept until their request has ended.
  std::erase_if(retired_, [](const auto& downloader) { return downloader->RequestEnded(); });
  if (pendingDownloads.empty()) return;
  // With maxDownloads 3 and one running task, up to two are started. The number is negative after
  // the limit was lowered below the running count, and the loop then does nothing.
  const int free = maxDownloads - downloadThreads;
  // `free` is not computed again, which bounds the loop even when StartTask fails at once and puts
  // its download back into the queue.
  for (int i = 0; i < free && !pendingDownloads.empty(); ++i) {
    std::shared_ptr<DownloadInfo> info = std::move(pendingDownloads.front());
    pendingDownloads.pop_front();
    StartTask(info);
  }
}

void DownloadManager::StartTask(const std::shared_ptr<DownloadInfo>& taskinfo) {
  DownloadInfo& info = *taskinfo;
  if (m_DownloadingTasks.contains(info.fileName)) {
    // The same file already runs: this request ends with that one's result.
    DebugUtil::Log("task already in progress :{0}", info.fileName);
    // A duplicate takes no slot and sends no request. Complete passes it the outcome once the
    // running download of that name ends.
    duplicates_[info.fileName].push_back(taskinfo);
    return;
  }
  // The entry and the count come before the file work, so that the failure path below finds a task
  // to remove and a slot to give back.
  auto& task = m_DownloadingTasks[info.fileName];
  task = std::make_shared<DownloadingTask>(taskinfo);
  ++downloadThreads;
  engine::FileEnv& files = FilePathTools::Files();
  // A partial file left by an earlier try is resumed; a missing one is created empty. It is
  // scratch, so no sync: a crash leaves it empty or absent, and either starts from 0.
  std::uint64_t length = 0;
  engine::FileStatus status = files.CreateDirs(FilePathTools::GetDirectoryName(info.tempPath));
  if (status && !files.FileExists(info.tempPath)) {
    std::unique_ptr<engine::WritableFile> created;
    status = files.NewAppendableFile(info.tempPath, &created);
    if (status) status = created->Close();
  }
  // Each step runs only if the ones before it succeeded, so `status` holds the first failure and
  // `length` is used only after a successful size query.
  if (status) status = files.GetFileSize(info.tempPath, &length);
  if (!status) {
    DebugUtil::LogError("An error occured during download '{0}' due to {1}", info.fileName, status.Message());
    info.result = DownloadResult::Failed;
    RetryDownload(info);
    return;
  }
  // What already lies in the partial file counts as downloaded: a file of 4096 bytes starts this
  // try at 4096, a newly created one at 0.
  info.downloadedSize = static_cast<std::int64_t>(length);
  HttpDownload(*task);
}

void DownloadManager::HttpDownload(DownloadingTask& task) {
  const std::shared_ptr<DownloadInfo> info = task.SharedInfo();
  DebugUtil::Log("Start Download:{0}", info->fileName);
  // The callback may run after this manager is gone, so it captures a handle that yields null
  // then, not `this`. The captured `info` keeps the download's record alive until the answer
  // arrives.
  engine::Handle<DownloadManager> self(this);
  task.HeadRequest = engine::HttpRequest::Create(
      engine::HttpMethod::Head, info->url, [self, info](engine::HttpRequest& request, engine::HttpResponse* response) {
        if (DownloadManager* manager = self.Get()) manager->OnHeadCompleted(info, request, response);
      });
  SendHeadEvent(Protocol::COMMON_GAME_EVENT_TYPE_HEAD_FILE_START, *info, "0");
  task.HeadRequest->Send();
}

// Reports the answer to analytics, then decides how the download goes on: to the body download
// when the size is known, otherwise through RetryDownload with the result already set.
void DownloadManager::OnHeadCompleted(const std::shared_ptr<DownloadInfo>& shared, engine::HttpRequest& request,
                                      engine::HttpResponse* response) {
  DownloadInfo& info = *shared;
  switch (request.State()) {
    case engine::HttpRequestState::Finished:
      if (response == nullptr || response->StatusCode() < 200 || response->StatusCode() > 399)
        SendHeadEvent(Protocol::COMMON_GAME_EVENT_TYPE_HEAD_FILE_FAILURE, info, "0");
      break;
    case engine::HttpRequestState::Error: SendHeadEvent(Protocol::COMMON_GAME_EVENT_TYPE_HEAD_FILE_FAILURE, info, "0"); break;
    case engine::HttpRequestState::Aborted: SendHeadEvent(Protocol::COMMON_GAME_EVENT_TYPE_HEAD_FILE_ABORT, info, "0"); break;
    case engine::HttpRequestState::ConnectionTimedOut:
    case engine::HttpRequestState::TimedOut:
      SendHeadEvent(Protocol::COMMON_GAME_EVENT_TYPE_HEAD_FILE_TIMEOUT, info, "0");
      break;
    default: break;
  }
  // Comparing the pointer as well as the name matters: after an abort of everything, a new
  // download of the same file may own the entry, and a late answer to the old request must not
  // touch it.
  const auto found = m_DownloadingTasks.find(info.fileName);
  if (found == m_DownloadingTasks.end() || found->second->SharedInfo() != shared) {
    // Aborted with everything else: the download still ends once.
    DebugUtil::Log("Cancelled Task :{0}", info.fileName);
    info.result = DownloadResult::ForceAbort;
    Complete(info);
    return;
  }
  DownloadingTask& task = *found->second;
  task.HeadRequest.reset();
  // An abort of this one task has set retry to 0, so RetryDownload below ends the download with
  // ForceAbort and does not queue it again.
  if (request.State() == engine::HttpRequestState::Aborted) {
    info.result = DownloadResult::ForceAbort;
  } else if (response != nullptr && (response->StatusCode() == 200 || response->StatusCode() == 206)) {
    const std::int64_t length = ContentLength(*response);
    if (length >= 0) {
      info.downloadSize = length;
      DebugUtil::Log("Will download {0} bytes for  '{1}'", info.downloadSize, info.fileName);
      SendHeadEvent(Protocol::COMMON_GAME_EVENT_TYPE_HEAD_FILE_SUCCESS, info, std::to_string(info.downloadSize));
      task.Downloader = std::make_shared<BreakPointDownloader>(shared);
      task.Downloader->StartDownload();
      return;
    }
    DebugUtil::LogError("An error occured during download '{0}' due to {1}", info.fileName,
                        "a missing or unusable Content-Length");
    info.result = DownloadResult::Failed;
  } else if (response != nullptr) {
    DebugUtil::Log("statecode = {0}.Response is not ok! for: {1}", response->StatusCode(), info.url);
    info.result = DownloadResult::Failed;
  } else {
    DebugUtil::LogError("Download failed due to network for :{0}", info.fileName);
    info.result = DownloadResult::ServerUnreachable;
  }
  RetryDownload(info);
}

// Does nothing unless the entry belongs to this very `info`; a second call, or a call for a
// replaced download, therefore can't lower downloadThreads twice. The downloader goes to Retire
// before the task that owns it is erased.
void DownloadManager::RemoveTask(const DownloadInfo& info) {
  const auto found = m_DownloadingTasks.find(info.fileName);
  if (found == m_DownloadingTasks.end() || &found->second->GetDownloadInfo() != &info) return;
  if (found->second->Downloader != nullptr) Retire(std::move(found->second->Downloader));
  m_DownloadingTasks.erase(found);
  --downloadThreads;
}

// `retry` counts the tries still allowed after the current one. Starting from 2, a download that
// keeps failing runs three times (2, 1, 0) and then finishes with the result its last caller set.
void DownloadManager::RetryDownload(DownloadInfo& info) {
  if (info.retry <= 0) {
    FinishDownloadTask(info);
    return;
  }
  const auto found = m_DownloadingTasks.find(info.fileName);
  std::shared_ptr<DownloadInfo> shared;
  // Taken before RemoveTask, because the task may hold the last reference to `info`.
  if (found != m_DownloadingTasks.end() && &found->second->GetDownloadInfo() == &info) shared = found->second->SharedInfo();
  --info.retry;
  RemoveTask(info);
  // Goes to the back of the queue, so downloads already waiting get their turn before this retry.
  if (shared != nullptr) pendingDownloads.push_back(std::move(shared));
}

// Removes the task before the handler runs, so the handler finds the slot free and the file name
// no longer in progress. The caller must have set info.result.
void DownloadManager::FinishDownloadTask(DownloadInfo& info) {
  const auto found = m_DownloadingTasks.find(info.fileName);
  // Keeps the info alive through the callbacks, whoever else lets go of it.
  std::shared_ptr<DownloadInfo> keep =
      found != m_DownloadingTasks.end() && &found->second->GetDownloadInfo() == &info ? found->second->SharedInfo() : nullptr;
  RemoveTask(info);
  Complete(info);
}

// Ends a download and everything that waited for the same file name. Calling it again for the same
// info runs no handler twice.
void DownloadManager::Complete(DownloadInfo& info) {
  info.isFinished = true;
  std::vector<std::shared_ptr<DownloadInfo>> waiting;
  // The waiting list is moved out and its entry erased before any handler runs, so a handler that
  // changes duplicates_ does not disturb the loop below.
  if (const auto found = duplicates_.find(info.fileName); found != duplicates_.end() && !info.completed_) {
    waiting = std::move(found->second);
    duplicates_.erase(found);
  }
  const auto call = [](DownloadInfo& target) {
    if (target.completed_) return;
    // Set before the handler is called, so that a handler leading back to Complete for this
    // download ends at the check above.
    target.completed_ = true;
    target.isFinished = true;
    if (!target.onComplete) return;
    try {
      target.onComplete(target);
    } catch (const std::exception& error) {
      // The download stands as it ended; a failing handler changes nothing of it.
      DebugUtil::LogError("onComplete of {0} failed: {1}", target.fileName, error.what());
    }
  };
  call(info);
  for (const auto& duplicate : waiting) {
    // A duplicate never ran itself; it takes over the result, sizes and progress of the one that
    // did, whether that succeeded or failed.
    duplicate->result = info.result;
    duplicate->downloadSize = info.downloadSize;
    duplicate->downloadedSize = info.downloadedSize;
    duplicate->currProgress = info.currProgress;
    call(*duplicate);
  }
}

// Holds a downloader whose request is still running after its task is gone; Update lets go of it
// once RequestEnded() is true.
void DownloadManager::Retire(std::shared_ptr<BreakPointDownloader> downloader) {
  if (downloader->RequestEnded()) return;
  retired_.push_back(std::move(downloader));
}

// Looks among the running tasks only; a name that still waits in pendingDownloads is not affected.
void DownloadManager::AbortDownloadTask(const std::string& fileName) {
  const auto found = m_DownloadingTasks.find(fileName);
  if (found != m_DownloadingTasks.end()) AbortDownloadTask(found->second.get());
}

// Asks the running request to stop but leaves the task and its slot in place; the request's
// completion removes them.
void DownloadManager::AbortDownloadTask(DownloadingTask* task) {
  if (task == nullptr) return;
  DownloadInfo& info = task->GetDownloadInfo();
  if (task->HeadRequest != nullptr) {
    SendHeadEvent(Protocol::COMMON_GAME_EVENT_TYPE_HEAD_FILE_ABORT, info, "0");
    task->HeadRequest->Abort();
  }
  if (task->Downloader != nullptr) {
    SendHeadEvent(Protocol::COMMON_GAME_EVENT_TYPE_HEAD_FILE_ABORT, info, "0");
    task->Downloader->CancelDownload(false);
  }
  info.isFinished = true;
  // Without this the aborted request's completion would go through RetryDownload and start the
  // file again.
  info.retry = 0;
}

// Ends queued downloads through completeNextFrame_ and running ones through their requests'
// completions. Duplicates stay in duplicates_ and get ForceAbort when the download they wait for
// completes.
void DownloadManager::AbortAllDownloadTask() {
  if (isAborting) return;
  isAborting = true;
  for (auto& info : std::exchange(pendingDownloads, {})) {
    info->result = DownloadResult::ForceAbort;
    completeNextFrame_.push_back(std::move(info));
  }
  std::vector<DownloadingTask*> snapshot;
  for (auto& [name, task] : m_DownloadingTasks) snapshot.push_back(task.get());
  for (DownloadingTask* task : snapshot) AbortDownloadTask(task);
  // The aborted requests' completions finish these downloads (ForceAbort) on a later frame.
  for (auto& [name, task] : m_DownloadingTasks) {
    if (task->Downloader != nullptr) Retire(std::move(task->Downloader));
  }
  // With the map empty, a late HEAD answer no longer finds its task and takes the branch of
  // OnHeadCompleted that completes the download directly.
  m_DownloadingTasks.clear();
  // Catches whatever came into the queue while the tasks were being aborted.
  for (auto& info : std::exchange(pendingDownloads, {})) {
    info->result = DownloadResult::ForceAbort;
    completeNextFrame_.push_back(std::move(info));
  }
  downloadThreads = 0;
  isAborting = false;
}

void DownloadManager::StopAllDownloadTask() { StartRoutine(StopDownLoadTask()); }

engine::Routine DownloadManager::StopDownLoadTask() {
  AbortAllDownloadTask();
  co_await engine::NextFrame{};
}

// Returns the entries of `srcDict` that need a download: the file is absent, its digest can't be
// built, or the digest differs from the listed one. Each existing file is hashed within this call,
// so the cost grows with their total size.
engine::OrderedMap<std::string, std::string> DownloadManager::FiterUpdateFiles(
    const engine::OrderedMap<std::string, std::string>& srcDict) {
  engine::OrderedMap<std::string, std::string> out;
  for (const auto& [name, md5] : srcDict) {
    const std::optional<std::string> digest = FilePathTools::IsFileExists(name)
                                                  ? AssetUtils::BuildFileMd5(FilePathTools::GetBundleLoadPath(name))
                                                  : std::nullopt;
    if (!digest || !AssetUtils::SameDigest(*digest, md5)) out.try_emplace(name, md5);
  }
  return out;
}

}  // namespace BrindleCore::Asset
