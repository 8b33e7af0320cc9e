// The engine's HTTP client: requests run on one worker thread over libcurl's multi
// interface; their completion handlers run on the main thread, during the frame's
// main-thread drain. Create, configure and send requests on the main thread; State(),
// IsDone() and Progress() may be read from any thread.
#pragma once

#include "engine/AsyncOperation.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class HttpMethod { Get, Post, Put, Head };

// Initial until sent; Queued until the worker picks it up; Processing while on the wire;
// then exactly one final state.
enum class HttpRequestState {
  Initial,
  Queued,
  Processing,
  Finished,            // an answer arrived (any status code)
  Error,               // the transfer failed; ErrorText() says why
  Aborted,             // Abort() was called, or the client shut down
  ConnectionTimedOut,  // no connection within the connect time-out
  TimedOut,            // the whole request exceeded its time-out
};

// "Initial", "Queued", ... as the state is named above.
std::string_view ToString(HttpRequestState state);

struct HttpHeader {
  std::string name;
  std::string value;
};

// What the server answered. Headers keep their order and repeats; names compare without
// regard to case.
class HttpResponse {
 public:
  int StatusCode() const { return statusCode_; }
  // 200..299.
  bool IsSuccess() const { return statusCode_ >= 200 && statusCode_ < 300; }
  // True when the answer came from the disk cache without a transfer.
  bool IsFromCache() const { return fromCache_; }

  const std::vector<HttpHeader>& Headers() const { return headers_; }
  // Every value of `name`, in the order received.
  std::vector<std::string> GetHeaderValues(std::string_view name) const;
  // The first value of `name`, or nullopt.
  std::optional<std::string> GetFirstHeaderValue(std::string_view name) const;
  bool HasHeader(std::string_view name) const;

  // The whole body; empty for streamed requests (their bytes come as fragments).
  const std::vector<std::uint8_t>& Data() const { return data_; }

  // Streamed requests: whether the last fragment has been handed over.
  bool IsStreamingFinished() const { return streamingFinished_; }
  // Streamed requests: the fragments received since the previous call, in order, each at
  // most the request's fragment size (the last one may be shorter).
  std::vector<std::vector<std::uint8_t>> GetStreamedFragments();

 private:
  friend class HttpRequest;
  friend class HttpClient;

  int statusCode_ = 0;
  bool fromCache_ = false;
  bool streamingFinished_ = false;
  std::vector<HttpHeader> headers_;
  std::vector<std::uint8_t> data_;
  std::vector<std::vector<std::uint8_t>> pendingFragments_;
};

class HttpRequest;

// Runs on the main thread. `response` is null when no answer arrived (error, time-out,
// abort). Streamed requests call it once per batch of fragments while streaming and once
// more at the end (see SetKeepReceivedOnFailure for one that fails). Every other request
// calls it once, at the end.
using HttpCompletion = std::function<void(HttpRequest& request, HttpResponse* response)>;

// Makes a request's body on the worker thread; see HttpRequest::SetBodySource.
using HttpBodySource = std::function<std::vector<std::uint8_t>()>;

class HttpRequest final : public AsyncOperation, public std::enable_shared_from_this<HttpRequest> {
 public:
  // `url` is http://, https:// (TLS with peer and host verification) or file:// (a local
  // file read on the worker; status 200, or 404 when it cannot be read).
  static std::shared_ptr<HttpRequest> Create(HttpMethod method, std::string url, HttpCompletion onFinished = {});

  HttpMethod Method() const { return method_; }
  const std::string& Url() const { return url_; }

  // Sets `name` to `value`, replacing the value of an earlier header of that name (names
  // compare without regard to case) in its place; headers go out in the order first set.
  void SetHeader(std::string name, std::string value);
  const std::vector<HttpHeader>& Headers() const { return headers_; }

  void SetBody(std::vector<std::uint8_t> body) { body_ = std::move(body); }
  const std::vector<std::uint8_t>& Body() const { return body_; }
  // POST and PUT: the body is made by `source` on the worker, just before the transfer
  // starts, in place of the one set by SetBody; for bodies whose making (compression,
  // enciphering) costs more than the frame should pay. `source` runs at most once (not
  // when the request is aborted first), on the worker thread, so it may use only what it
  // owns. When it throws, the request ends in Error without a transfer: ErrorText() is
  // the exception's text and BodyFailure() the exception.
  void SetBodySource(HttpBodySource source) { bodySource_ = std::move(source); }
  // The exception of a body source that threw, else null.
  std::exception_ptr BodyFailure() const;

  // Whole request, from Send to the last byte; zero means none. Default 60 s.
  void SetTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
  // Establishing the connection; default 20 s.
  void SetConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }
  // Ends the request in TimedOut once no byte of the answer has arrived for this long:
  // from Send until the answer starts, and between any two pieces of it after that. A
  // transfer paused because the main thread has not taken its fragments (see
  // SetStreamBufferLimit) does not count as stalled. Zero (the default) means none; unlike
  // SetTimeout it never ends a transfer that keeps receiving, however long it takes.
  void SetStallTimeout(std::chrono::milliseconds timeout) { stallTimeout_ = timeout; }
  // Asks for bytes first..last (inclusive); no `last` means to the end.
  void SetRange(std::uint64_t first, std::optional<std::uint64_t> last = std::nullopt);
  // Non-zero: deliver the body in fragments of this many bytes instead of as Data().
  void SetStreamFragmentSize(std::size_t bytes) { fragmentSize_ = bytes; }
  // Streamed requests: when the transfer fails after its answer started (a cut
  // connection, a stall), first hand over every byte received until then, the fragment
  // being filled included, in one more batch; then the end as usual. Off by default: the
  // bytes that had not been delivered are dropped. An abort never hands anything over.
  void SetKeepReceivedOnFailure(bool keep) { keepReceivedOnFailure_ = keep; }
  // Streamed requests: once this many bytes of fragments wait for the main thread, the
  // worker pauses the transfer (the server's data stays in the socket) until a delivery
  // has taken them; so at most about this much, plus one read from the network, is held
  // per request. Zero (the default) means no limit.
  void SetStreamBufferLimit(std::size_t bytes) { streamBufferLimit_ = bytes; }
  // Lets the client answer GET requests from its disk cache and store answers there.
  void SetDiskCacheEnabled(bool enabled) { useDiskCache_ = enabled; }
  void SetOnFinished(HttpCompletion onFinished) { onFinished_ = std::move(onFinished); }

  // Hands the request to the worker. A request is sent at most once; a second Send is
  // ignored with a warning. A URL the client cannot use ends the request in Error (the
  // completion still runs, on a later frame).
  void Send();
  // Ends the request in Aborted unless it has already ended; the completion runs once.
  void Abort();

  HttpRequestState State() const;
  bool IsFinalState() const;
  // Why the request ended in Error, else "".
  std::string ErrorText() const;
  // The answer, once the request has finished; null before and on failure.
  HttpResponse* Response() { return response_.get(); }

  // Streamed requests: the bytes of fragments received but not yet delivered on the main
  // thread, and whether the worker has paused the transfer because they reached the
  // stream buffer limit. Any thread.
  std::size_t StreamedBytesWaiting() const;
  bool IsStreamPaused() const;

  bool IsDone() const override { return IsFinalState(); }
  // Fraction of the body received when its length is known, else 0 until done.
  float Progress() const override;

  // Used by the client; not for callers.
  struct Internal;

 private:
  HttpRequest(HttpMethod method, std::string url, HttpCompletion onFinished);
  friend class HttpClient;

  HttpMethod method_;
  std::string url_;
  HttpCompletion onFinished_;
  std::vector<HttpHeader> headers_;
  std::vector<std::uint8_t> body_;
  HttpBodySource bodySource_;
  std::chrono::milliseconds timeout_{60000};
  std::chrono::milliseconds connectTimeout_{20000};
  std::chrono::milliseconds stallTimeout_{0};
  std::size_t streamBufferLimit_ = 0;
  bool keepReceivedOnFailure_ = false;
  std::optional<std::pair<std::uint64_t, std::optional<std::uint64_t>>> range_;
  std::size_t fragmentSize_ = 0;
  bool useDiskCache_ = false;
  std::unique_ptr<HttpResponse> response_;

  // Changed under mutex_ together with the fields below, read without it: routines
  // waiting for the request look at it every frame.
  std::atomic<HttpRequestState> state_{HttpRequestState::Initial};

  mutable std::mutex mutex_;  // guards the fields below, written by the worker
  std::string errorText_;
  std::exception_ptr bodyFailure_;
  std::uint64_t received_ = 0;
  std::int64_t expected_ = -1;
  bool sent_ = false;
  bool completed_ = false;  // the final completion has run (main thread)
  // Streamed requests: the answer's head and the fragments that the worker has handed
  // over but the main thread has not delivered yet, and whether a delivery is queued.
  std::unique_ptr<HttpResponse> streamHead_;
  std::vector<std::vector<std::uint8_t>> streamQueue_;
  bool streamDeliveryPosted_ = false;
  std::size_t streamQueuedBytes_ = 0;  // the bytes in streamQueue_
  bool streamPaused_ = false;          // the worker paused the transfer for room

  // Main thread only: the response handed to the completion while fragments stream in,
  // and the main thread's generation when the request was sent (a completion that arrives
  // under another generation, after the runtime that sent it has gone, is dropped).
  std::unique_ptr<HttpResponse> streamingResponse_;
  std::uint64_t ownerGeneration_ = 0;
};

namespace internal {
std::optional<std::filesystem::path> ResolveCacheFolder();
}  // namespace internal

// The disk cache of GET answers. Main thread.
class HttpDiskCache {
 public:
  // The folder that holds the cache's files, made when first needed; empty (the default)
  // turns the disk cache off. The runtime sets <temporary cache folder>/http-cache.
  void SetFolder(std::filesystem::path folder);
  // True when a folder is set and can be made.
  bool IsSupported() const;
  std::filesystem::path Folder() const;
  // Deletes entries older than `maxAge`, then the least recently used ones until the cache
  // holds at most `maxBytes`; runs on the worker, returns at once.
  void BeginMaintenance(std::chrono::seconds maxAge, std::uint64_t maxBytes);
  // Bytes the cache holds now.
  std::uint64_t SizeInBytes() const;

 private:
  friend std::optional<std::filesystem::path> internal::ResolveCacheFolder();

  mutable std::mutex mutex_;
  std::filesystem::path folder_;  // Guarded by mutex_
};

// The process's one client. Its worker starts with the first request and stops with
// Shutdown() (pending requests end Aborted) or at process exit.
class HttpClient {
 public:
  static HttpClient& Instance();

  // Sent as User-Agent unless a request sets its own.
  void SetUserAgent(std::string userAgent);
  HttpDiskCache& DiskCache();

  // Aborts every pending request and stops the worker; the next Send starts it again.
  void Shutdown();

  // Multiplies every time-out (whole, connect, stall) of the requests sent from now on by
  // `scale`; a time-out that is set stays at least 1 ms. Default 1. Tests shorten the
  // fixed time-outs of the code they drive with it. Any thread.
  void SetTimeoutScale(double scale);
  double TimeoutScale() const;
};

}  // namespace engine
