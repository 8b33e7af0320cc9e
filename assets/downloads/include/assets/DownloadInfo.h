// One file to download into the download folder, its outcome, and the callbacks that see
// it end and progress. Callers keep the shared object the download manager returns and
// read it after its completion; everything happens on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace BrindleCore::Asset {

enum class DownloadResult : std::int32_t {
  Unknown = -1,
  Success = 0,
  Failed = 1,
  TimeOut = 2,  // never assigned: a timed-out transfer ends as ServerUnreachable
  ServerUnreachable = 3,
  Md5Error = 4,
  ForceAbort = 5,
};

// "Unknown", "Success", ...
std::string_view ToString(DownloadResult result);

// Selects the URL form of the third constructor.
enum class ActivityResType : std::int32_t { Non = -1, Activity = 0, Bundle = 1 };

class DownloadInfo {
 public:
  using Completion = std::function<void(DownloadInfo&)>;
  using Progress = std::function<void(std::int64_t downloaded, std::int64_t total)>;

  // A bundle of the remote manifest: the URL is VersionManager::GetRemoteAssetBundleUrl.
  DownloadInfo(std::string filename, std::string md5, Completion callback);
  // A file below the resource server's bundle folder: AssetBundleDownloadPath + "/" +
  // directoryName + "/" + filename (percent-encoded).
  DownloadInfo(std::string directoryName, std::string filename, std::string md5, Completion callback,
               Progress onProgressChange);
  // "a_b_c_d.ab" gives the file "a/b.ab" with MD5 "d" (the second-to-last part unused) and
  // the URL "{root}/bundles/{dir}/{name}" (Bundle) or "{root}/activities/{dir}/{name}"
  // (Activity); Non logs "DownloadInfo Error:" + its name and leaves the URL empty.
  DownloadInfo(std::string directoryName, std::string fileNameWithMd5, ActivityResType resType, Completion callback);

  std::string fileName;  // relative to the download folder, "/"-separated; the task key
  std::string fileMd5;
  std::string url;
  std::string savePath;  // download folder + "/" + fileName
  std::string tempPath;  // savePath + ".temp"
  float timeout = 20;    // carried for callers; the transfer has its own time-outs
  std::int64_t downloadSize = 0;    // from the HEAD answer
  std::int64_t downloadedSize = 0;  // in the temporary file
  Completion onComplete;
  Progress onProgressChange;
  int retry = 3;  // tries left after the current one: four in all
  float currProgress = 0;
  bool isFinished = false;
  DownloadResult result = DownloadResult::Unknown;

  // Calls onProgressChange(downloadedSize, downloadSize) when set.
  void OnProgressChange();

  // Why the download cannot start ("" when it can): a file name, directory or URL that
  // the name check or the URL forms refuse, or a URL that is not http:// or https://.
  const std::string& Refusal() const { return refusal_; }
  // Whether onComplete has been called; the manager calls it exactly once.
  bool HasCompleted() const { return completed_; }

 private:
  friend class DownloadManager;
  void SetPaths();
  // `url` = `built` when it is http or https; refused otherwise.
  void SetUrl(std::string built);
  void Refuse(std::string why);

  std::string refusal_;
  bool completed_ = false;
};

}  // namespace BrindleCore::Asset
