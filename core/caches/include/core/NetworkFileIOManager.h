// The remote file cache: small remote files (pictures) fetched by URL, answered from the
// in-memory file cache when it holds them, else downloaded once per URL however many
// callers wait. Requests may come from any thread; downloads complete and callbacks run on
// the main thread.
#pragma once

#include "core/FileMemoryCacheManager.h"
#include "core/Manager.h"
#include "engine/Routine.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace BrindleCore {

class NetworkFileIOManager : public Manager<NetworkFileIOManager> {
 public:
  using FileBytes = FileMemoryCacheManager::FileBytes;
  // (success, data, status code). `data` is never null when called: the downloaded
  // bytes, the bytes received before a failure, or an empty array.
  using ResponseCallback = std::function<void(bool success, FileBytes data, int statusCode)>;

  // Size of the fragments in which the HTTP client hands over a download (1 MiB).
  static constexpr std::int32_t streamFragmentSize = 1048576;
  // Request time-out in seconds.
  static constexpr std::int32_t timeout = 60;
  // Limits of the HTTP client's disk cache: 100 MiB and 7 days.
  static constexpr std::uint64_t maxCacheSize = 104857600;
  static constexpr std::int32_t maxCacheDays = 7;

  // A memory hit calls `onResponse` (when set) with (true, bytes, 0) at once and returns the
  // same bytes. Otherwise returns null and answers later through `onResponse`, on the main
  // thread, once the one download of the URL ends: (the response's success, its body, its
  // status), or (false, the bytes received so far, 0) when no answer came or the download
  // could not be started. An empty `url` logs a warning, returns null and never calls back.
  // Any thread.
  FileBytes GetFileBytesWithUrl(const std::string& url, ResponseCallback onResponse);
  // Whether the in-memory cache holds the URL's file (the look-up counts as a use there);
  // false for an empty URL. Any thread.
  bool IsImageDownloaded(const std::string& url);
  // Forgets every caller waiting for `url`; its download goes on and still fills the
  // in-memory cache, but calls nobody. Nothing for an empty URL. Any thread.
  void RemoveGetFileBytesResponse(const std::string& url);

 protected:
  // Starts the disk cache's maintenance (older than maxCacheDays, then within
  // maxCacheSize) and logs whether the disk cache is supported, and its folder.
  void InitImmediately() override;

 private:
  // The callers of one download in flight; `download` tells a later download of the same
  // URL (after RemoveGetFileBytesResponse) from this one.
  struct Waiting {
    std::uint64_t download = 0;
    std::vector<ResponseCallback> callbacks;
  };

  // MD5 of the URL's UTF-8 bytes as 32 lower-case hexadecimal digits; "" for "".
  static std::string Url2Key(const std::string& url);
  // Builds and sends the streamed request of download `download` for `url`, then waits
  // one frame.
  engine::Routine DownloadFile(std::string url, std::uint64_t download);
  // Main thread: starts the routine; a download that cannot start fails its callers.
  void StartDownload(const std::string& url, std::uint64_t download);
  // Takes the callers of download `download` of `key` out of the map (under the lock) and
  // calls them after releasing it.
  void Finish(const std::string& key, std::uint64_t download, bool success, const FileBytes& data,
              int statusCode);

  std::map<std::string, Waiting> downloadingActions;  // Guarded by rwLockOfDownloadingActions
  std::uint64_t nextDownload_ = 0;                    // Guarded by rwLockOfDownloadingActions
  std::shared_mutex rwLockOfDownloadingActions;
};

}  // namespace BrindleCore
