/*
 * Fetches the missing part of one file over HTTP, checks its MD5 and moves it into place, or gives
 * the download back for another try. StartDownload sends the request; deliveries pass through
 * OnResponse to ReadHttpStream, whose first call opens the partial file in BeginBody. When the
 * body has ended, Complete lets the partial file finish and Verify judges the outcome. Failures
 * set the result first and then go through CancelDownload to HandBack, while success goes from
 * Verify to FinishDownloadTask. handedBack_ keeps both exits from running, and finishing_ tells a
 * stale digest outcome from the current one.
 */
#include "assets/BreakPointDownloader.h"

#include "PartialFile.h"
#include "assets/AssetUtils.h"
#include "assets/DownloadManager.h"
#include "assets/FilePathTools.h"
#include "core/DebugUtil.h"
#include "core/EventManager.h"
#include "core/SDKEvents/UpdateEvents.h"
#include "network/CommonGameEvents.h"

#include "bi.pb.h"

#include <algorithm>
#include <charconv>

namespace BrindleCore::Asset {
namespace {

using Protocol = Network::API::Protocol::BiEventCommon;

// The first byte position of a "Content-Range: bytes a-b/size" header, or -1.
std::int64_t RangeStart(const std::optional<std::string>& header) {
  if (!header) return -1;
  std::string_view text = *header;
  constexpr std::string_view kUnit = "bytes ";
  if (text.rfind(kUnit, 0) != 0) return -1;
  text.remove_prefix(kUnit.size());
  std::int64_t first = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), first);
  // The end of the text is tested before *end is read, so a header that stops after its number
  // does not read past the view.
  if (error != std::errc() || end == text.data() + text.size() || *end != '-') return -1;
  return first;
}

void RaiseDownloadFileEvent(const DownloadInfo& info, const std::string& stage) {
  // FileFailed raises this event before it cancels, so a handler's exception let through here
  // would skip the hand-back.
  try {
    EventManager::Instance()
        .Trigger<SDKEvents::DownloadFileEvent>()
        .Data(info.fileName, stage, info.downloadedSize, "")
        .Trigger();
  } catch (const std::exception& error) {
    DebugUtil::LogError("DownloadFileEvent handler failed for {0}: {1}", info.fileName, error.what());
  }
}

}  // namespace

BreakPointDownloader::BreakPointDownloader(std::shared_ptr<DownloadInfo> info) : m_DownloadInfo(std::move(info)) {}

BreakPointDownloader::~BreakPointDownloader() { Dispose(); }

void BreakPointDownloader::StartDownload() {
  DownloadInfo& info = *m_DownloadInfo;
  engine::FileEnv& files = FilePathTools::Files();
  // Must come before the equality test: with 5 bytes present and an announced size of 0, the reset
  // makes both sizes 0 and the download still ends in the digest check.
  if (info.downloadedSize > info.downloadSize) {
    // More than the file: not a part of it. Start over.
    (void)files.RemoveFile(info.tempPath);
    info.downloadedSize = 0;
  }
  if (info.downloadedSize == info.downloadSize) {
    // Nothing is missing (a bundle of zero bytes, or a partial left whole): the digest decides.
    bodyStarted_ = true;
    Complete();
    return;
  }
  // The request is owned by this object and holds the callback, so a shared pointer in it would
  // form a cycle. With the weak one, a delivery after destruction does nothing.
  std::weak_ptr<BreakPointDownloader> self = weak_from_this();
  m_HttpRequest = engine::HttpRequest::Create(engine::HttpMethod::Get, info.url,
                                              [self](engine::HttpRequest& request, engine::HttpResponse* response) {
                                                if (auto downloader = self.lock()) downloader->OnResponse(request, response);
                                              });
  // With 400 of 1000 bytes present this asks for "bytes=400-1000". Positions count from 0, so 400
  // is the first missing byte, and BeginBody expects the answer to start there.
  m_HttpRequest->SetHeader("Range", "bytes=" + std::to_string(info.downloadedSize) + "-" +
                                        std::to_string(info.downloadSize));
  m_HttpRequest->SetHeader("Connection", "keep-alive");
  m_HttpRequest->SetStreamFragmentSize(kFragmentSize);
  m_HttpRequest->SetStreamBufferLimit(kStreamBufferLimit);
  // Bytes that arrived before a cut or a stall stay in the partial file for the next try.
  m_HttpRequest->SetKeepReceivedOnFailure(true);
  m_HttpRequest->SetConnectTimeout(kConnectTimeout);
  m_HttpRequest->SetStallTimeout(kStallTimeout);
  // No limit on the whole transfer: a large file on a slow line may take as long as it needs while
  // bytes keep coming.
  m_HttpRequest->SetTimeout(std::chrono::milliseconds(0));
  Network::API::SendCommonGameEvent(Protocol::COMMON_GAME_EVENT_TYPE_DOWNLOAD_FILE_START,
                                    {info.fileName, std::to_string(info.downloadedSize)});
  // Cleared before Send so that a final state reported by the callback cannot be overwritten.
  // While it is false, CancelDownload(false) leaves the hand-back to that callback.
  requestEnded_ = false;
  m_HttpRequest->Send();
}

void BreakPointDownloader::OnResponse(engine::HttpRequest& request, engine::HttpResponse* response) {
  // Recorded even when the download has gone back already, since RequestEnded() must become true
  // for an aborted request too.
  if (request.IsFinalState()) requestEnded_ = true;
  if (handedBack_) return;  // a later word of a request whose download went back already
  DownloadInfo& info = *m_DownloadInfo;
  if (response != nullptr && response->IsSuccess()) {
    ReadHttpStream(request, *response);
    return;
  }
  if (response != nullptr) {
    DebugUtil::Log("Unexpected response from server: {0}, StatusCode = {1}", info.url, response->StatusCode());
    // Status 416 means the server cannot serve the range asked for, so resuming from this partial
    // would fail again. The writer is released before its file is removed.
    if (response->StatusCode() == 416 && FilePathTools::Files().FileExists(info.tempPath)) {
      partial_.reset();
      (void)FilePathTools::Files().RemoveFile(info.tempPath);
    }
    info.result = DownloadResult::Failed;
    Network::API::SendCommonGameEvent(
        Protocol::COMMON_GAME_EVENT_TYPE_DOWNLOAD_FILE_FAILURE,
        {info.fileName, std::to_string(info.downloadedSize), std::to_string(response->StatusCode())});
    CancelDownload(true);
    return;
  }
  DebugUtil::Log("Response null. Server unreachable? Try again later. {0}", info.fileName);
  // After CancelDownload(false) the aborted request ends up here with ForceAbort already set.
  // Keeping it lets the manager see an abort rather than a server failure; the call below then
  // does the postponed hand-back.
  if (info.result != DownloadResult::ForceAbort) info.result = DownloadResult::ServerUnreachable;
  Network::API::SendCommonGameEvent(Protocol::COMMON_GAME_EVENT_TYPE_DOWNLOAD_FILE_FAILURE,
                                    {info.fileName, "0", "rep=null"});
  CancelDownload(true);
}

// Returns false only after the failure has been reported and the download cancelled, so the caller
// must simply return.
bool BreakPointDownloader::BeginBody(engine::HttpResponse& response) {
  DownloadInfo& info = *m_DownloadInfo;
  engine::FileEnv& files = FilePathTools::Files();
  engine::FileStatus status;
  std::unique_ptr<engine::WritableFile> file;
  // With 400 bytes present, a 206 starting at 400 is appended. A 206 starting elsewhere would
  // leave a gap or repeat bytes, so it fails the try.
  if (response.StatusCode() == 206 && RangeStart(response.GetFirstHeaderValue("Content-Range")) == info.downloadedSize) {
    status = files.NewAppendableFile(info.tempPath, &file);
  } else if (response.StatusCode() == 206) {
    DebugUtil::LogError("Download of {0}: the server sent another range than bytes {1}- ({2})", info.fileName,
                        info.downloadedSize, response.GetFirstHeaderValue("Content-Range").value_or("none"));
    info.result = DownloadResult::Failed;
    CancelDownload(true);
    return false;
  } else {
    // The whole file (a server that ignores ranges): the partial starts over.
    info.downloadedSize = 0;
    status = files.NewWritableFile(info.tempPath, &file);
  }
  if (!status) {
    FileFailed(status);
    return false;
  }
  // The last argument is the length already in the file: 400 for a resumed transfer, 0 after a
  // restart.
  partial_ = std::make_unique<internal::PartialFile>(files, info.tempPath, std::move(file), info.downloadedSize);
  // Set only once partial_ exists, because later deliveries skip BeginBody and append to it
  // directly.
  bodyStarted_ = true;
  return true;
}

void BreakPointDownloader::ReadHttpStream(engine::HttpRequest& request, engine::HttpResponse& response) {
  DownloadInfo& info = *m_DownloadInfo;
  if (!bodyStarted_ && !BeginBody(response)) return;
  std::vector<std::vector<std::uint8_t>> fragments = response.GetStreamedFragments();
  if (!fragments.empty()) {
    std::int64_t count = 0;
    bool overrun = false;
    for (const auto& fragment : fragments) {
      // The file never grows past the size the HEAD announced (the end of the range asked
      // for): bytes beyond it are not written, and they fail the try.
      const std::int64_t room = std::max<std::int64_t>(0, info.downloadSize - info.downloadedSize - count);
      // For a size of 1000 with 900 present, two fragments of 60 get rooms of 100 and 40: the
      // first is taken whole, the second gives 40 bytes and sets overrun. The total stops at 1000.
      const std::size_t take = std::min(fragment.size(), static_cast<std::size_t>(room));
      overrun = take < fragment.size();
      if (take > 0) {
        const engine::FileStatus status =
            partial_->Append(std::string_view(reinterpret_cast<const char*>(fragment.data()), take));
        if (!status) {
          // Counts the fragments appended before the failing one, which itself is left out.
          info.downloadedSize += count;
          FileFailed(status);
          return;
        }
      }
      count += static_cast<std::int64_t>(take);
      if (overrun) break;
    }
    info.downloadedSize += count;
    partial_->Grown();
    info.OnProgressChange();
    // Tested after the count and the progress call, so both include the bytes that fitted. The
    // temporary file stays on disk.
    if (overrun) {
      return OtherFailure("the server sent more than the " + std::to_string(info.downloadSize) +
                          " bytes announced; the bytes past them are dropped");
    }
  }
  info.currProgress = info.downloadSize > 0 ? static_cast<float>(static_cast<double>(info.downloadedSize) /
                                                                 static_cast<double>(info.downloadSize))
                                            : 1.0f;
  // Earlier deliveries stop here and wait for the next one. The length is not compared with
  // downloadSize: a body that ended short goes on to the digest check, which decides.
  if (!response.IsStreamingFinished() || request.State() != engine::HttpRequestState::Finished) return;
  Complete();
}

void BreakPointDownloader::Complete() {
  DownloadInfo& info = *m_DownloadInfo;
  engine::FileEnv& files = FilePathTools::Files();
  try {
    // True when StartDownload came here without a request; after a transfer, partial_ still holds
    // the file that was written.
    if (partial_ == nullptr) {
      // No body streamed (nothing was missing): the partial file is checked as it is; a
      // bundle of zero bytes has none yet.
      if (!files.FileExists(info.tempPath)) {
        if (const engine::FileStatus status = engine::WriteFileAtomically(files, info.tempPath, ""); !status)
          return FileFailed(status);
      }
      // No writer is passed, as nothing will be appended; only the finish and its digest are
      // needed.
      partial_ = std::make_unique<internal::PartialFile>(files, info.tempPath, nullptr, info.downloadedSize);
    }
    // Identifies this end. If it gets 1 and CancelDownload then raises the counter to 2, the
    // outcome carrying 1 is dropped below.
    const std::uint64_t id = ++finishing_;
    std::weak_ptr<BreakPointDownloader> self = weak_from_this();
    partial_->Finish([self, id](internal::PartialFile::Outcome outcome) {
      const auto downloader = self.lock();
      if (downloader == nullptr || downloader->finishing_ != id || downloader->handedBack_) return;
      downloader->Verify(std::move(outcome.digest), outcome.readError, outcome.fileStatus);
    });
  } catch (const std::exception& error) {
    return OtherFailure(error.what());
  }
}

void BreakPointDownloader::Verify(std::optional<std::string> digest, const std::string& readError,
                                  const engine::FileStatus& synced) {
  DownloadInfo& info = *m_DownloadInfo;
  engine::FileEnv& files = FilePathTools::Files();
  partial_.reset();  // its thread has ended: it posted this
  try {
    // A failed sync is judged before the digest, so a file that may not have reached the disk is
    // not moved into place even if its MD5 would match.
    if (!synced) return FileFailed(synced);
    DebugUtil::Log("Download finished : {0}", info.savePath);
    info.currProgress = 1;
    if (!digest) {
      DebugUtil::LogError("BuildFileMd5: {0}", readError);
      return OtherFailure("the partial file " + info.tempPath + " cannot be read");
    }
    // On a mismatch the temporary file goes, since resuming would keep the wrong bytes and fail
    // the same check again.
    if (!AssetUtils::SameDigest(*digest, info.fileMd5)) {
      (void)files.RemoveFile(info.tempPath);
      DebugUtil::Log("md5 error, retry download:{0} =>{1} ## {2}", info.tempPath, *digest, info.fileMd5);
      info.result = DownloadResult::Md5Error;
      info.currProgress = 0;
      Network::API::SendCommonGameEvent(Protocol::COMMON_GAME_EVENT_TYPE_DOWNLOAD_FILE_FAILURE,
                                        {info.fileName, std::to_string(info.downloadedSize), "Md5Error"});
      CancelDownload(true);
      return;
    }
    DebugUtil::Log("md5 check success, move temp to final :{0}", info.fileName);
    if (const engine::FileStatus moved = engine::ReplaceFile(files, info.tempPath, info.savePath); !moved)
      return FileFailed(moved);
  } catch (const std::exception& error) {
    return OtherFailure(error.what());
  }
  // In place: from here on nothing undoes the download.
  info.result = DownloadResult::Success;
  // Set before the manager is called, because onComplete runs from there: a CancelDownload made
  // inside it returns at once.
  handedBack_ = true;
  // Outside the try block, so an exception from the completion is not turned into a failed
  // download. The shared pointer locked in Complete's callback keeps this object and its info
  // alive for the lines after, even if the manager drops the task.
  DownloadManager::Instance()->FinishDownloadTask(info);
  RaiseDownloadFileEvent(info, "finish");
  Network::API::SendCommonGameEvent(Protocol::COMMON_GAME_EVENT_TYPE_DOWNLOAD_FILE_SUCCESS,
                                    {info.fileName, std::to_string(info.downloadedSize)});
}

// Leaves the temporary file in place, so bytes already received can serve the next try. The result
// is set before CancelDownload because the manager reads it during the hand-back.
void BreakPointDownloader::FileFailed(const engine::FileStatus& status) {
  DownloadInfo& info = *m_DownloadInfo;
  partial_.reset();
  const std::string stage = status.IsDiskFull() ? "DiskFullException" : "IOException";
  RaiseDownloadFileEvent(info, stage);
  Network::API::SendCommonGameEvent(Protocol::COMMON_GAME_EVENT_TYPE_DOWNLOAD_FILE_FAILURE,
                                    {info.fileName, std::to_string(info.downloadedSize), stage});
  DebugUtil::LogError("An error occured while downloading {0} due to {1}.Cancelling!", info.tempPath, status.Message());
  info.result = DownloadResult::Failed;
  CancelDownload(true);
}

// Like FileFailed, but without the DownloadFileEvent, and with the message itself as the reason in
// the analytics.
void BreakPointDownloader::OtherFailure(const std::string& message) {
  DownloadInfo& info = *m_DownloadInfo;
  partial_.reset();
  Network::API::SendCommonGameEvent(Protocol::COMMON_GAME_EVENT_TYPE_DOWNLOAD_FILE_FAILURE,
                                    {info.fileName, std::to_string(info.downloadedSize), message});
  DebugUtil::LogError("An error occured while downloading {0} due to {1}.Cancelling!", info.tempPath, message);
  info.result = DownloadResult::Failed;
  CancelDownload(true);
}

void BreakPointDownloader::CancelDownload(bool retry) {
  if (handedBack_) return;
  DebugUtil::Log("Cancelling download: {0}", m_DownloadInfo->fileName);
  partial_.reset();
  // Makes the callback of a digest still being computed return without calling Verify.
  ++finishing_;
  if (m_HttpRequest != nullptr) m_HttpRequest->Abort();
  if (retry) {
    HandBack();
  } else {
    m_DownloadInfo->result = DownloadResult::ForceAbort;
    // requestEnded_ starts as true, so a download that went straight to the digest check is handed
    // back here at once.
    if (requestEnded_) HandBack();  // no request left to report the abort
  }
}

// Also used for aborts: RetryDownload decides between queueing again and finishing. The flag is
// set first so that a call coming back from the manager cannot hand the download over twice.
void BreakPointDownloader::HandBack() {
  handedBack_ = true;
  DownloadManager::Instance()->RetryDownload(*m_DownloadInfo);
}

// Drops the writer and any pending digest outcome and stops a running request, but hands nothing
// back to the manager. The destructor runs it as well.
void BreakPointDownloader::Dispose() {
  partial_.reset();
  ++finishing_;
  if (m_HttpRequest != nullptr && !m_HttpRequest->IsFinalState()) m_HttpRequest->Abort();
}

}  // namespace BrindleCore::Asset
