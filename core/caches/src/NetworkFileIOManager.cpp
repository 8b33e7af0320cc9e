// NetworkFileIOManager: one streamed, disk-cached download per URL, its bytes kept in the
// in-memory file cache, every waiting caller answered after the map's lock is released.
#include "core/NetworkFileIOManager.h"

#include "core/DebugUtil.h"
#include "engine/Http.h"
#include "engine/MainThread.h"

#include <openssl/evp.h>

#include <exception>
#include <mutex>
#include <utility>

namespace BrindleCore {
namespace {

// The URL without its query or fragment: log lines never carry query strings.
std::string UrlForLog(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

// Takes over the vector's storage, so the bytes are not copied, and makes them read-only for the
// cache and the callers that share them.
NetworkFileIOManager::FileBytes Freeze(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

}  // namespace

std::string NetworkFileIOManager::Url2Key(const std::string& url) {
  if (url.empty()) return "";
  // Utils::GetMD5Hash digests the text as ASCII (every character above 127 becomes "?"),
  // which would give different non-ASCII URLs one key; the key is the MD5 of the UTF-8.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(url.data(), url.size(), digest, &size, EVP_md5(), nullptr) != 1) return "";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // High half first: the byte 0xA7 becomes "a7", and the 16 bytes of an MD5 become 32 digits.
    key += kHex[digest[i] >> 4];
    key += kHex[digest[i] & 0x0F];
  }
  return key;
}

void NetworkFileIOManager::InitImmediately() {
  Manager<NetworkFileIOManager>::InitImmediately();
  // Created here, on the main thread, so that requests from other threads find it.
  FileMemoryCacheManager::Instance();
  engine::HttpDiskCache& cache = engine::HttpClient::Instance().DiskCache();
  cache.BeginMaintenance(std::chrono::hours(24) * maxCacheDays, maxCacheSize);
  DebugUtil::Log("NetworkFileIOManager disk cache supported : {0} , folder : {1}", cache.IsSupported(),
                 cache.Folder().string());
}

NetworkFileIOManager::FileBytes NetworkFileIOManager::GetFileBytesWithUrl(const std::string& url,
                                                                          ResponseCallback onResponse) {
  if (url.empty()) {
    DebugUtil::LogWarning("GetFileBytesWithUrl url is null or empty");
    return nullptr;
  }
  const std::string key = Url2Key(url);
  if (FileBytes cached = FileMemoryCacheManager::Instance()->GetDataFromMemoryCache(key)) {
    if (onResponse) onResponse(true, cached, 0);
    return cached;
  }
  std::uint64_t download = 0;
  {
    std::unique_lock lock(rwLockOfDownloadingActions);
    auto found = downloadingActions.find(key);
    if (found != downloadingActions.end()) {
      // Joins the download in flight; whoever created the entry starts it. An empty callback is
      // queued as well and skipped in Finish.
      found->second.callbacks.push_back(std::move(onResponse));
      return nullptr;
    }
    download = ++nextDownload_;
    Waiting& waiting = downloadingActions[key];
    waiting.download = download;
    waiting.callbacks.push_back(std::move(onResponse));
  }
  // The lock is released by now: starting a download may lead to Finish, which takes the same
  // non-recursive lock.
  if (engine::MainThread::IsCurrent()) {
    StartDownload(url, download);
  } else {
    // A handle, not a raw pointer, is captured because the manager may be gone when the main
    // thread gets to this.
    engine::MainThread::Post([self = engine::Handle<NetworkFileIOManager>(this), url, download] {
      if (NetworkFileIOManager* manager = self.Get()) manager->StartDownload(url, download);
    });
  }
  return nullptr;
}

bool NetworkFileIOManager::IsImageDownloaded(const std::string& url) {
  if (url.empty()) return false;
  return FileMemoryCacheManager::Instance()->GetDataFromMemoryCache(Url2Key(url)) != nullptr;
}

void NetworkFileIOManager::RemoveGetFileBytesResponse(const std::string& url) {
  if (url.empty()) return;
  const std::string key = Url2Key(url);
  // With the entry gone, a new request for the URL can start a download of its own, even while the
  // old one still runs.
  std::unique_lock lock(rwLockOfDownloadingActions);
  downloadingActions.erase(key);
}

void NetworkFileIOManager::StartDownload(const std::string& url, std::uint64_t download) {
  // The routine's first step sends the request; a routine that cannot start (this
  // service's node inactive) must not leave its callers waiting for ever.
  if (!StartRoutine(DownloadFile(url, download))) {
    DebugUtil::LogError("download unfinished : {0}", UrlForLog(url));
    const engine::Handle<NetworkFileIOManager> self(this);
    const std::string key = Url2Key(url);
    // Answer on a later drain, never inside the call that asked.
    engine::MainThread::Post([self, key, download] {
      if (NetworkFileIOManager* manager = self.Get()) manager->Finish(key, download, false, Freeze({}), 0);
    });
  }
}

// The routine only sends the request and waits a frame; the rest happens in the request's
// callback. The URL is taken by value because a coroutine may outlive its caller's string.
engine::Routine NetworkFileIOManager::DownloadFile(std::string url, std::uint64_t download) {
  // Shared with the callback, which may outlast this routine and run several times for one
  // download.
  auto accumulated = std::make_shared<std::vector<std::uint8_t>>();
  const engine::Handle<NetworkFileIOManager> self(this);
  const std::string key = Url2Key(url);
  auto request = engine::HttpRequest::Create(
      engine::HttpMethod::Get, url,
      [self, url, key, download, accumulated](engine::HttpRequest&, engine::HttpResponse* response) {
        NetworkFileIOManager* manager = self.Get();
        if (manager == nullptr) return;
        // No response means no status either, so the callers get the bytes so far with status 0.
        if (response == nullptr) {
          DebugUtil::LogError("download unfinished : {0}", UrlForLog(url));
          manager->Finish(key, download, false, Freeze(std::move(*accumulated)), 0);
          return;
        }
        for (auto& fragment : response->GetStreamedFragments()) {
          accumulated->insert(accumulated->end(), fragment.begin(), fragment.end());
        }
        // Until streaming ends, a call only adds its fragments. A 2.5 MiB file, say, could arrive
        // as fragments of 1, 1 and 0.5 MiB, put together in order.
        if (!response->IsStreamingFinished()) return;
        const bool success = response->IsSuccess();
        DebugUtil::Log("download finished : {0} , isSuccess : {1} , StatusCode : {2}", UrlForLog(url),
                       success, response->StatusCode());
        FileBytes bytes = Freeze(std::move(*accumulated));
        // Stored before the callers are answered, so a callback that asks for the same URL again
        // can get it from memory. A failed response is kept out, or its body would later be served
        // as the file.
        if (success) FileMemoryCacheManager::Instance()->AddDataToMemoryCache(key, bytes);
        manager->Finish(key, download, success, bytes, response->StatusCode());
      });
  request->SetStreamFragmentSize(static_cast<std::size_t>(streamFragmentSize));
  request->SetDiskCacheEnabled(true);
  request->SetTimeout(std::chrono::seconds(timeout));
  request->Send();
  co_await engine::NextFrame{};
}

void NetworkFileIOManager::Finish(const std::string& key, std::uint64_t download, bool success,
                                  const FileBytes& data, int statusCode) {
  std::vector<ResponseCallback> callbacks;
  {
    std::unique_lock lock(rwLockOfDownloadingActions);
    const auto found = downloadingActions.find(key);
    // Suppose download 1 loses its callers through RemoveGetFileBytesResponse and a new request
    // starts download 2: when 1 ends, the numbers differ and the callers of 2 go on waiting for
    // their own result.
    if (found == downloadingActions.end() || found->second.download != download) return;
    callbacks = std::move(found->second.callbacks);
    downloadingActions.erase(found);
  }
  // Called outside the lock, so a callback may ask for another file without deadlock.
  for (const auto& callback : callbacks) {
    if (!callback) continue;
    // A callback that throws a std::exception is logged, and the rest are still called.
    try {
      callback(success, data, statusCode);
    } catch (const std::exception& error) {
      DebugUtil::LogError(error);
    }
  }
}

}  // namespace BrindleCore
