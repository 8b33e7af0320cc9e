// Internals of the HTTP client shared by its source files: what a request hands to the
// worker, the worker's entry points, the main-thread side of a request's completion, and
// the disk cache's store. Engine-internal.
#pragma once

#include "engine/Http.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
namespace internal {

// Everything the worker needs of a request, copied on the main thread at Send, so the
// caller may change the request afterwards without racing the worker.
struct HttpTransferPlan {
  std::shared_ptr<HttpRequest> request;  // kept alive until the final completion is posted
  HttpMethod method = HttpMethod::Get;
  std::string url;
  bool isFile = false;
  std::vector<HttpHeader> headers;
  std::vector<std::uint8_t> body;
  HttpBodySource bodySource;  // when set, makes `body` on the worker
  std::chrono::milliseconds timeout{0};
  std::chrono::milliseconds connectTimeout{0};
  std::chrono::milliseconds stallTimeout{0};
  std::size_t streamBufferLimit = 0;
  bool keepReceivedOnFailure = false;
  std::string range;  // "first-last" / "first-", or empty
  std::size_t fragmentSize = 0;
  // The client's User-Agent; empty when the request sets its own header.
  std::string userAgent;
  // Set when the answer may come from / go to the disk cache in this folder.
  std::optional<std::filesystem::path> cacheFolder;
};

// How a request ended, as the worker saw it.
struct HttpOutcome {
  HttpRequestState state = HttpRequestState::Error;
  std::string errorText;
  std::exception_ptr bodyFailure;          // the body source threw
  std::unique_ptr<HttpResponse> response;  // Finished only (not for streamed requests)
};

// The worker (HttpClient.cpp). Any thread.
void EnqueueTransfer(HttpTransferPlan plan);
void CancelTransfer(const HttpRequest* request);
// Continues a transfer the worker paused for lack of room in the stream queue.
void ResumeTransfer(const HttpRequest* request);
void EnqueueCacheMaintenance(std::filesystem::path folder, std::chrono::seconds maxAge,
                             std::uint64_t maxBytes);
std::string CurrentUserAgent();

// The disk cache's files (HttpDiskCache.cpp): one "<digest>.meta" (validators, headers,
// body length) and one "<digest>.body" per URL, each written to a temporary name, flushed
// and renamed. The worker calls these; the folder comes from the main thread.
struct HttpCachedAnswer {
  std::string etag;
  std::string lastModified;
  std::vector<HttpHeader> headers;
  std::vector<std::uint8_t> body;
};
// The disk cache's folder, created when needed; nullopt when none is set or it cannot be
// created. Main thread.
std::optional<std::filesystem::path> ResolveCacheFolder();
std::optional<HttpCachedAnswer> LoadCachedAnswer(const std::filesystem::path& folder, const std::string& url);
// Stores a 200 answer that carries an ETag or a Last-Modified; false when it could not be
// written (nothing half-written stays).
bool StoreCachedAnswer(const std::filesystem::path& folder, const std::string& url,
                       const std::vector<HttpHeader>& headers, const std::vector<std::uint8_t>& body);
// Marks the entry as used now (the least recently used go first in maintenance).
void TouchCachedAnswer(const std::filesystem::path& folder, const std::string& url);
void MaintainCache(const std::filesystem::path& folder, std::chrono::seconds maxAge, std::uint64_t maxBytes);
std::uint64_t CacheSizeInBytes(const std::filesystem::path& folder);

}  // namespace internal

// The main-thread and worker sides of a request that need its private state.
struct HttpRequest::Internal {
  // Worker: the answer's head for a streamed request (before its first fragment).
  static void PublishStreamHead(HttpRequest& request, std::unique_ptr<HttpResponse> head);
  // Worker: hands over complete fragments and queues a delivery unless one is queued.
  static void PushFragments(const std::shared_ptr<HttpRequest>& request,
                            std::vector<std::vector<std::uint8_t>> fragments, bool post);
  // Worker: whether fragments may be handed over now; false (and the request marked as
  // paused, so that the next delivery resumes it) while `limit` bytes or more wait.
  static bool HasStreamRoom(HttpRequest& request, std::size_t limit);
  // Worker: the transfer is on the wire.
  static void MarkProcessing(HttpRequest& request);
  static void AddReceived(HttpRequest& request, std::uint64_t bytes, std::int64_t expected);
  // Worker: posts the final completion to the main thread.
  static void PostOutcome(std::shared_ptr<HttpRequest> request, internal::HttpOutcome outcome);
  // Main thread: ends the request in Aborted (the client's shutdown).
  static void AbortFromClient(HttpRequest& request) { request.Abort(); }
  // Worker: a response with its head filled in, and its whole body.
  static std::unique_ptr<HttpResponse> MakeResponse(int status, std::vector<HttpHeader> headers,
                                                    bool fromCache);
  static void SetResponseData(HttpResponse& response, std::vector<std::uint8_t> data);
};

}  // namespace engine
