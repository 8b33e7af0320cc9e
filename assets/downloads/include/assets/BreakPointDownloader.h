// The transfer step of one bundle download: a ranged GET for the bytes the partial file
// lacks, appended as they stream in (never past the size the HEAD announced: an answer
// that runs on fails the try, and what it sent beyond that size is not written), then the
// MD5 check and the move into place. It hands the download back to the download manager
// exactly once (finished or to retry) and ignores whatever its request reports afterwards.
// Main thread.
#pragma once

#include "assets/DownloadInfo.h"
#include "engine/FileEnv.h"
#include "engine/Http.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace BrindleCore::Asset {

namespace internal {
class PartialFile;
}

class BreakPointDownloader : public std::enable_shared_from_this<BreakPointDownloader> {
 public:
  static constexpr std::chrono::milliseconds kConnectTimeout{5000};
  // No byte for this long ends the transfer; a slow start counts, a long transfer that
  // keeps receiving does not.
  static constexpr std::chrono::milliseconds kStallTimeout{20000};
  static constexpr std::size_t kFragmentSize = 10240;
  // Bytes that may wait for the main thread before the transfer pauses.
  static constexpr std::size_t kStreamBufferLimit = std::size_t{4} << 20;

  explicit BreakPointDownloader(std::shared_ptr<DownloadInfo> info);
  ~BreakPointDownloader();
  BreakPointDownloader(const BreakPointDownloader&) = delete;
  BreakPointDownloader& operator=(const BreakPointDownloader&) = delete;

  // Starts the transfer. A partial file that already holds the whole file goes straight to
  // the MD5 check (so does a bundle of zero bytes); one that holds more starts over.
  // REQUIRES: the object is owned by a shared_ptr.
  void StartDownload();
  // Aborts the transfer. With `retry` hands the download back to the manager (queued again
  // or finished with its result); without, marks it ForceAbort and lets the aborted
  // request's completion hand it back.
  void CancelDownload(bool retry);
  // Releases the request (aborting it when it runs); later completions are ignored.
  void Dispose();

  // Whether the download has been handed back; whether the request has ended (its last
  // completion ran) or never existed.
  bool HandedBack() const { return handedBack_; }
  bool RequestEnded() const { return requestEnded_; }

 private:
  void OnResponse(engine::HttpRequest& request, engine::HttpResponse* response);
  void ReadHttpStream(engine::HttpRequest& request, engine::HttpResponse& response);
  // The first delivery: the answer's status and range decide where the data goes.
  bool BeginBody(engine::HttpResponse& response);
  // The end of the transfer: the partial file's sync and the end of its digest, which run
  // off the main thread (internal::PartialFile), then Verify.
  void Complete();
  // Digest check, then the move into place or the hand-back for a retry.
  void Verify(std::optional<std::string> digest, const std::string& readError, const engine::FileStatus& synced);
  // A failure of the file layer while receiving or finishing: the event and analytics of
  // its kind, then the retry.
  void FileFailed(const engine::FileStatus& status);
  void OtherFailure(const std::string& message);
  void HandBack();

  std::shared_ptr<DownloadInfo> m_DownloadInfo;
  std::shared_ptr<engine::HttpRequest> m_HttpRequest;
  // The partial file while it is received, with its digest and its sync.
  std::unique_ptr<internal::PartialFile> partial_;
  // Counts the ends begun, so that the outcome of one abandoned since is ignored.
  std::uint64_t finishing_ = 0;
  bool bodyStarted_ = false;
  bool handedBack_ = false;
  bool requestEnded_ = true;
};

}  // namespace BrindleCore::Asset
