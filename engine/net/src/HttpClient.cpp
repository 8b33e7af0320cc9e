// The HTTP client's worker: one thread drives every transfer through one libcurl multi
// handle, woken by curl_multi_wakeup for new requests, aborts, cache maintenance and stop.
#include "HttpWorker.h"
#include "engine/Http.h"
#include "engine/Log.h"
#include "engine/Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace engine {
namespace internal {
namespace {

// Redirects followed before a request fails.
constexpr long kMaxRedirects = 10;
// A body larger than this is handed over but not kept in the disk cache.
constexpr std::size_t kMaxCachedBody = 64u << 20;
// Finished easy handles kept for the next transfers, saving their set-up and buffers.
constexpr std::size_t kMaxIdleHandles = 32;
// A body above this goes out with "Expect:", so that curl does not wait for "100 Continue"
// (curl asks for it from 1 MiB on; older releases did from 1 KiB on).
constexpr std::size_t kExpectContinueBody = 1024;

struct Transfer {
  HttpTransferPlan plan;
  CURL* easy = nullptr;
  // The request's header lines, each ended by a NUL, and the list curl reads them from
  // (built here rather than with curl_slist_append, which allocates twice a line).
  std::string headerText;
  std::vector<curl_slist> headerList;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  std::vector<HttpHeader> responseHeaders;
  std::vector<std::uint8_t> data;      // the body (not streamed), or its copy for the cache
  std::vector<std::uint8_t> fragment;  // streamed: the fragment being filled
  bool headPublished = false;
  bool firstWrite = true;
  bool keepForCache = false;  // streamed 200 answer copied into `data` for the cache
  std::optional<HttpCachedAnswer> cached;
  // When a byte of the answer last arrived (or the transfer started or was resumed), for
  // the stall time-out; and whether the transfer waits for room in the stream queue.
  std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
  bool paused = false;

  ~Transfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
  }
  bool Streaming() const { return plan.fragmentSize > 0; }
  long Status() const {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }
};

std::unique_ptr<HttpResponse> MakeHead(int status, std::vector<HttpHeader> headers, bool fromCache);

// The client's state; leaked on purpose so that requests still queued at exit stay
// reachable and nothing is destroyed under a thread that still runs.
struct HttpClientState {
  std::mutex mutex;
  std::string userAgent = "Brindle";        // Guarded by mutex
  std::vector<HttpTransferPlan> incoming;   // Guarded by mutex
  std::vector<const HttpRequest*> cancels;  // Guarded by mutex
  std::vector<const HttpRequest*> resumes;  // Guarded by mutex
  std::atomic<double> timeoutScale{1.0};
  struct Maintenance {
    std::filesystem::path folder;
    std::chrono::seconds maxAge;
    std::uint64_t maxBytes;
  };
  std::vector<Maintenance> maintenance;  // Guarded by mutex
  // Requests handed to the worker and not yet ended there.
  std::map<const HttpRequest*, std::weak_ptr<HttpRequest>> live;  // Guarded by mutex
  bool stop = false;                                              // Guarded by mutex
  // A wake-up has been sent that the worker has not answered yet by taking the queues;
  // later additions ride on it instead of waking the worker once each.
  bool wakePending = false;  // Guarded by mutex
  CURLM* multi = nullptr;                                         // Guarded by mutex (creation)
  std::thread thread;                                             // Guarded by mutex

  void StartLocked();
  // Wakes the worker unless a wake-up is already on its way.
  void WakeLocked();
  void Stop();
  void Run(CURLM* multi);
};

HttpClientState& State() {
  static HttpClientState* state = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    auto* created = new HttpClientState();
    // Stops the worker at exit. Registered after libcurl (and the TLS library under it)
    // set up their own exit handlers, so it runs before they tear anything down.
    std::atexit([] { State().Stop(); });
    return created;
  }();
  return *state;
}

size_t OnHeader(char* buffer, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  transfer.lastActivity = std::chrono::steady_clock::now();
  const std::string_view line(buffer, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    transfer.responseHeaders.clear();  // a new answer (after a redirect or 100 Continue)
    transfer.responseHeaders.reserve(16);
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
    transfer.responseHeaders.push_back({std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1)))});
  }
  return size * count;
}

void PublishHeadOnce(Transfer& transfer, int status, bool fromCache) {
  if (transfer.headPublished) return;
  transfer.headPublished = true;
  HttpRequest::Internal::PublishStreamHead(*transfer.plan.request,
                                           MakeHead(status, transfer.responseHeaders, fromCache));
}

// Body bytes from the wire or from the cache: whole (kept in `data`) or cut into fragments.
void Deliver(Transfer& transfer, const std::uint8_t* bytes, std::size_t length) {
  if (!transfer.Streaming()) {
    transfer.data.insert(transfer.data.end(), bytes, bytes + length);
    return;
  }
  if (transfer.keepForCache) {
    if (transfer.data.size() + length > kMaxCachedBody) {
      transfer.keepForCache = false;
      transfer.data = {};
    } else {
      transfer.data.insert(transfer.data.end(), bytes, bytes + length);
    }
  }
  const std::size_t size = transfer.plan.fragmentSize;
  std::vector<std::vector<std::uint8_t>> complete;
  while (length > 0) {
    if (transfer.fragment.capacity() < size) transfer.fragment.reserve(std::min<std::size_t>(size, 1u << 20));
    const std::size_t take = std::min(length, size - transfer.fragment.size());
    transfer.fragment.insert(transfer.fragment.end(), bytes, bytes + take);
    bytes += take;
    length -= take;
    if (transfer.fragment.size() == size) complete.push_back(std::exchange(transfer.fragment, {}));
  }
  if (!complete.empty())
    HttpRequest::Internal::PushFragments(transfer.plan.request, std::move(complete), true);
}

size_t OnBody(char* buffer, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  // No room for more fragments: curl keeps these bytes and hands them over again once
  // ResumeTransfer has continued the transfer.
  if (transfer.plan.streamBufferLimit > 0 && transfer.Streaming() &&
      !HttpRequest::Internal::HasStreamRoom(*transfer.plan.request, transfer.plan.streamBufferLimit)) {
    transfer.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  transfer.lastActivity = std::chrono::steady_clock::now();
  const std::size_t length = size * count;
  std::int64_t expected = -1;
  if (transfer.firstWrite) {
    transfer.firstWrite = false;
    curl_off_t contentLength = -1;
    if (curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &contentLength) == CURLE_OK) {
      expected = contentLength;
    }
    const int status = transfer.plan.isFile ? 200 : static_cast<int>(transfer.Status());
    transfer.keepForCache = transfer.Streaming() && transfer.plan.cacheFolder && status == 200;
    if (transfer.Streaming()) PublishHeadOnce(transfer, status, false);
  }
  HttpRequest::Internal::AddReceived(*transfer.plan.request, length, expected);
  Deliver(transfer, reinterpret_cast<const std::uint8_t*>(buffer), length);
  return length;
}

std::unique_ptr<HttpResponse> MakeHead(int status, std::vector<HttpHeader> headers, bool fromCache) {
  return HttpRequest::Internal::MakeResponse(status, std::move(headers), fromCache);
}

// A new easy handle with the options every transfer shares; null when curl has no memory.
CURL* NewHandle() {
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return nullptr;
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
  return easy;
}

// Fills the transfer's header lines and their list: the request's headers in order, then
// the cache's validators, then "Expect:" for a large body. Bodies go out at once that way;
// waiting for "100 Continue" only adds a round trip.
void BuildHeaderList(Transfer& transfer) {
  const HttpTransferPlan& plan = transfer.plan;
  std::string& text = transfer.headerText;
  std::vector<std::size_t> starts;
  starts.reserve(plan.headers.size() + 3);
  // "Name: value", or "Name;", which sends a header with an empty value where "Name:"
  // would remove it.
  const auto add = [&](std::string_view name, std::string_view value) {
    starts.push_back(text.size());
    text.append(name);
    if (value.empty()) {
      text += ';';
    } else {
      text += ": ";
      text.append(value);
    }
    text += '\0';
  };
  bool hasExpect = false;
  for (const auto& header : plan.headers) {
    hasExpect = hasExpect || EqualsIgnoringAsciiCase(header.name, "Expect");
    add(header.name, header.value);
  }
  if (transfer.cached) {
    if (!transfer.cached->etag.empty()) add("If-None-Match", transfer.cached->etag);
    if (!transfer.cached->lastModified.empty()) add("If-Modified-Since", transfer.cached->lastModified);
  }
  const bool hasBody = plan.method == HttpMethod::Post || plan.method == HttpMethod::Put;
  if (!hasExpect && hasBody && plan.body.size() > kExpectContinueBody) {
    starts.push_back(text.size());
    text.append("Expect:", sizeof("Expect:"));
  }
  // Every line is in place, so `text` no longer moves: the list points into it.
  transfer.headerList.resize(starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    transfer.headerList[i].data = text.data() + starts[i];
    transfer.headerList[i].next = i + 1 < starts.size() ? &transfer.headerList[i + 1] : nullptr;
  }
}

// Takes a handle from `idle` (handles of finished transfers) when there is one, else
// makes one, and sets it up for `transfer`. Every option that a transfer may set beyond
// those of NewHandle is set, or cleared, here, so nothing of an earlier transfer carries
// over to this one.
bool SetUp(Transfer& transfer, std::vector<CURL*>& idle) {
  const HttpTransferPlan& plan = transfer.plan;
  CURL* easy = nullptr;
  if (!idle.empty()) {
    easy = idle.back();
    idle.pop_back();
  } else {
    easy = NewHandle();
  }
  if (easy == nullptr) return false;
  transfer.easy = easy;
  curl_easy_setopt(easy, CURLOPT_URL, plan.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(plan.timeout.count()));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(plan.connectTimeout.count()));
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, plan.userAgent.empty() ? nullptr : plan.userAgent.c_str());
  curl_easy_setopt(easy, CURLOPT_RANGE, plan.range.empty() ? nullptr : plan.range.c_str());

  // Setting CURLOPT_POSTFIELDS makes the request a POST, so the method comes after it;
  // each method option also undoes the other two.
  const bool hasBody = plan.method == HttpMethod::Post || plan.method == HttpMethod::Put;
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                   hasBody ? static_cast<curl_off_t>(plan.body.size()) : static_cast<curl_off_t>(-1));
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                   !hasBody ? nullptr : plan.body.empty() ? "" : reinterpret_cast<const char*>(plan.body.data()));
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, plan.method == HttpMethod::Put ? "PUT" : nullptr);
  switch (plan.method) {
    case HttpMethod::Get: curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L); break;
    case HttpMethod::Head: curl_easy_setopt(easy, CURLOPT_NOBODY, 1L); break;
    case HttpMethod::Post:
    case HttpMethod::Put: curl_easy_setopt(easy, CURLOPT_POST, 1L); break;
  }

  BuildHeaderList(transfer);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList.empty() ? nullptr : transfer.headerList.data());
  return true;
}

// A body that took longer than this to make lets the worker drive the other transfers
// before it makes the next one.
constexpr std::chrono::microseconds kLongBodyMaking{50};

// Makes the plan's body when a source was given. False when the source threw; the
// request's outcome is posted then. The source, and what it holds, goes here. `slow` says
// whether the making took longer than kLongBodyMaking.
bool MakeBody(HttpTransferPlan& plan, bool& slow) {
  slow = false;
  if (!plan.bodySource) return true;
  const HttpBodySource source = std::exchange(plan.bodySource, nullptr);
  HttpOutcome outcome;
  try {
    const auto start = std::chrono::steady_clock::now();
    plan.body = source();
    slow = std::chrono::steady_clock::now() - start > kLongBodyMaking;
    return true;
  } catch (const std::exception& error) {
    outcome.errorText = error.what();
    outcome.bodyFailure = std::current_exception();
  } catch (...) {
    outcome.errorText = "the body source threw an exception of unknown type";
    outcome.bodyFailure = std::current_exception();
  }
  HttpRequest::Internal::PostOutcome(plan.request, std::move(outcome));
  return false;
}

// A streamed transfer that ends in failure and keeps what it received: the fragment it was
// filling goes out with the ones queued, so the caller gets every byte that arrived.
void HandOverPartialFragment(Transfer& transfer) {
  if (!transfer.Streaming() || !transfer.plan.keepReceivedOnFailure || transfer.fragment.empty()) return;
  std::vector<std::vector<std::uint8_t>> last;
  last.push_back(std::move(transfer.fragment));
  HttpRequest::Internal::PushFragments(transfer.plan.request, std::move(last), false);
}

HttpOutcome Conclude(Transfer& transfer, CURLcode code) {
  HttpOutcome outcome;
  const HttpTransferPlan& plan = transfer.plan;
  const bool fileMissing = plan.isFile && code == CURLE_FILE_COULDNT_READ_FILE;
  if (code == CURLE_OK || fileMissing) {
    int status = plan.isFile ? (fileMissing ? 404 : 200) : static_cast<int>(transfer.Status());
    bool fromCache = false;
    if (fileMissing) transfer.responseHeaders.clear();
    if (status == 304 && transfer.cached) {
      // Not modified: the stored answer stands.
      status = 200;
      fromCache = true;
      transfer.responseHeaders = std::move(transfer.cached->headers);
      transfer.data.clear();
      transfer.keepForCache = false;
      if (plan.method != HttpMethod::Head) {
        const auto body = std::move(transfer.cached->body);
        if (transfer.Streaming()) PublishHeadOnce(transfer, status, true);
        Deliver(transfer, body.data(), body.size());
      }
      TouchCachedAnswer(*plan.cacheFolder, plan.url);
    } else if (status == 200 && plan.cacheFolder && transfer.data.size() <= kMaxCachedBody &&
               (!transfer.Streaming() || transfer.keepForCache || transfer.firstWrite)) {
      StoreCachedAnswer(*plan.cacheFolder, plan.url, transfer.responseHeaders, transfer.data);
    }
    outcome.state = HttpRequestState::Finished;
    if (transfer.Streaming()) {
      PublishHeadOnce(transfer, status, fromCache);
      std::vector<std::vector<std::uint8_t>> last;
      if (!transfer.fragment.empty()) last.push_back(std::move(transfer.fragment));
      HttpRequest::Internal::PushFragments(plan.request, std::move(last), false);
    } else {
      outcome.response = MakeHead(status, std::move(transfer.responseHeaders), fromCache);
      HttpRequest::Internal::SetResponseData(*outcome.response, std::move(transfer.data));
    }
    return outcome;
  }
  if (code == CURLE_OPERATION_TIMEDOUT) {
    curl_off_t connectTime = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_CONNECT_TIME_T, &connectTime);
    const bool connectLimitFirst = plan.timeout.count() == 0 || plan.connectTimeout <= plan.timeout;
    const bool connectPhase = connectTime == 0 && !plan.isFile;
    outcome.state =
        connectPhase && connectLimitFirst ? HttpRequestState::ConnectionTimedOut : HttpRequestState::TimedOut;
  } else {
    outcome.state = HttpRequestState::Error;
  }
  outcome.errorText = transfer.errorBuffer[0] != '\0' ? transfer.errorBuffer : curl_easy_strerror(code);
  HandOverPartialFragment(transfer);
  return outcome;
}

// Ends the transfers that have received nothing for their stall time-out, and returns how
// long the worker may wait for sockets before the next one could stall (at most 1 s).
template <class End>
int EndStalled(std::map<const HttpRequest*, std::unique_ptr<Transfer>>& transfers, End& end) {
  using std::chrono::milliseconds;
  const auto now = std::chrono::steady_clock::now();
  milliseconds wait(1000);
  std::vector<const HttpRequest*> stalled;
  for (const auto& [key, transfer] : transfers) {
    const milliseconds limit = transfer->plan.stallTimeout;
    if (limit.count() <= 0 || transfer->paused) continue;
    const auto idle = std::chrono::duration_cast<milliseconds>(now - transfer->lastActivity);
    if (idle >= limit) {
      stalled.push_back(key);
    } else {
      wait = std::min(wait, limit - idle);
    }
  }
  for (const HttpRequest* key : stalled) {
    Transfer& transfer = *transfers.at(key);
    HandOverPartialFragment(transfer);
    HttpOutcome outcome;
    outcome.state = HttpRequestState::TimedOut;
    outcome.errorText = "no data received for " + std::to_string(transfer.plan.stallTimeout.count()) + " ms";
    HttpRequest::Internal::PostOutcome(transfer.plan.request, std::move(outcome));
    end(key);
  }
  return static_cast<int>(std::max<std::int64_t>(1, wait.count()));
}

void HttpClientState::StartLocked() {
  if (thread.joinable()) return;
  multi = curl_multi_init();
  // libcurl sizes its connection cache by the transfers added at the moment; between bursts
  // that is none, and the cache would close the connections a burst of requests opened.
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 64L);
  stop = false;
  thread = std::thread([this, m = multi] { Run(m); });
}

void HttpClientState::WakeLocked() {
  if (wakePending) return;
  wakePending = true;
  curl_multi_wakeup(multi);
}

void HttpClientState::Stop() {
  std::thread worker;
  {
    std::lock_guard lock(mutex);
    if (!thread.joinable()) return;
    stop = true;
    curl_multi_wakeup(multi);
    worker = std::move(thread);
  }
  worker.join();
  std::lock_guard lock(mutex);
  curl_multi_cleanup(multi);
  multi = nullptr;
  stop = false;
  wakePending = false;
}

void HttpClientState::Run(CURLM* m) {
  std::map<const HttpRequest*, std::unique_ptr<Transfer>> transfers;
  std::vector<CURL*> idle;
  const auto end = [&](const HttpRequest* key) {
    const auto found = transfers.find(key);
    if (found == transfers.end()) return;
    Transfer& transfer = *found->second;
    curl_multi_remove_handle(m, transfer.easy);
    if (idle.size() < kMaxIdleHandles) {
      // Kept with its options (SetUp sets every one that differs between transfers), less
      // those through which curl reads this transfer's memory.
      curl_easy_setopt(transfer.easy, CURLOPT_HTTPHEADER, nullptr);
      curl_easy_setopt(transfer.easy, CURLOPT_ERRORBUFFER, nullptr);
      curl_easy_setopt(transfer.easy, CURLOPT_POSTFIELDS, nullptr);
      idle.push_back(std::exchange(transfer.easy, nullptr));
    }
    transfers.erase(found);
    std::lock_guard lock(mutex);
    live.erase(key);
  };
  for (;;) {
    std::vector<HttpTransferPlan> added;
    std::vector<const HttpRequest*> cancelled;
    std::vector<const HttpRequest*> resumed;
    std::vector<Maintenance> chores;
    {
      std::lock_guard lock(mutex);
      if (stop) break;
      wakePending = false;
      added.swap(incoming);
      cancelled.swap(cancels);
      resumed.swap(resumes);
      chores.swap(maintenance);
    }
    for (const HttpRequest* request : cancelled) end(request);
    for (const HttpRequest* request : resumed) {
      const auto found = transfers.find(request);
      if (found == transfers.end() || !found->second->paused) continue;
      Transfer& transfer = *found->second;
      transfer.paused = false;
      transfer.lastActivity = std::chrono::steady_clock::now();
      // May hand the held bytes over at once, and pause again when they do not fit.
      curl_easy_pause(transfer.easy, CURLPAUSE_CONT);
    }
    // Drives every transfer as far as it goes without waiting, and posts the ones that ended.
    const auto pump = [&] {
      int running = 0;
      curl_multi_perform(m, &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(m, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
        if (transfer == nullptr) continue;
        HttpOutcome outcome = Conclude(*transfer, message->data.result);
        HttpRequest::Internal::PostOutcome(transfer->plan.request, std::move(outcome));
        end(transfer->plan.request.get());
      }
    };
    for (auto& plan : added) {
      const HttpRequest* key = plan.request.get();
      auto transfer = std::make_unique<Transfer>();
      transfer->plan = std::move(plan);
      if (transfer->plan.request->IsFinalState()) {  // aborted while queued
        std::lock_guard lock(mutex);
        live.erase(key);
        continue;
      }
      bool slowBody = false;
      if (!MakeBody(transfer->plan, slowBody)) {
        std::lock_guard lock(mutex);
        live.erase(key);
        continue;
      }
      if (transfer->plan.cacheFolder)
        transfer->cached = LoadCachedAnswer(*transfer->plan.cacheFolder, transfer->plan.url);
      if (!SetUp(*transfer, idle) || curl_multi_add_handle(m, transfer->easy) != CURLM_OK) {
        HttpOutcome outcome;
        outcome.errorText = "the transfer could not be set up";
        HttpRequest::Internal::PostOutcome(transfer->plan.request, std::move(outcome));
        std::lock_guard lock(mutex);
        live.erase(key);
        continue;
      }
      HttpRequest::Internal::MarkProcessing(*transfer->plan.request);
      transfers[key] = std::move(transfer);
      // A body that took a while: this request goes out, and answers that came in
      // meanwhile are handed over, before the next body is made.
      if (slowBody) pump();
    }
    for (const auto& chore : chores) MaintainCache(chore.folder, chore.maxAge, chore.maxBytes);

    pump();
    curl_multi_poll(m, nullptr, 0, EndStalled(transfers, end), nullptr);
  }
  // Stopped: whatever is still on the wire is dropped (Shutdown has aborted it).
  for (auto& [key, transfer] : transfers) curl_multi_remove_handle(m, transfer->easy);
  transfers.clear();
  for (CURL* easy : idle) curl_easy_cleanup(easy);
  std::lock_guard lock(mutex);
  live.clear();
  incoming.clear();
  cancels.clear();
  resumes.clear();
}

}  // namespace

void EnqueueTransfer(HttpTransferPlan plan) {
  HttpClientState& state = State();
  std::lock_guard lock(state.mutex);
  state.StartLocked();
  state.live[plan.request.get()] = plan.request;
  state.incoming.push_back(std::move(plan));
  state.WakeLocked();
}

void CancelTransfer(const HttpRequest* request) {
  HttpClientState& state = State();
  std::lock_guard lock(state.mutex);
  if (!state.thread.joinable()) return;
  state.cancels.push_back(request);
  state.WakeLocked();
}

void EnqueueCacheMaintenance(std::filesystem::path folder, std::chrono::seconds maxAge,
                             std::uint64_t maxBytes) {
  HttpClientState& state = State();
  std::lock_guard lock(state.mutex);
  state.StartLocked();
  state.maintenance.push_back({std::move(folder), maxAge, maxBytes});
  state.WakeLocked();
}

void ResumeTransfer(const HttpRequest* request) {
  HttpClientState& state = State();
  std::lock_guard lock(state.mutex);
  if (!state.thread.joinable()) return;
  state.resumes.push_back(request);
  state.WakeLocked();
}

std::string CurrentUserAgent() {
  HttpClientState& state = State();
  std::lock_guard lock(state.mutex);
  return state.userAgent;
}

}  // namespace internal

HttpClient& HttpClient::Instance() {
  static HttpClient client;
  return client;
}

void HttpClient::SetUserAgent(std::string userAgent) {
  internal::HttpClientState& state = internal::State();
  std::lock_guard lock(state.mutex);
  state.userAgent = std::move(userAgent);
}

HttpDiskCache& HttpClient::DiskCache() {
  static HttpDiskCache cache;
  return cache;
}

void HttpClient::SetTimeoutScale(double scale) { internal::State().timeoutScale.store(scale > 0 ? scale : 1.0); }

double HttpClient::TimeoutScale() const { return internal::State().timeoutScale.load(); }

void HttpClient::Shutdown() {
  internal::HttpClientState& state = internal::State();
  std::vector<std::shared_ptr<HttpRequest>> pending;
  {
    std::lock_guard lock(state.mutex);
    for (const auto& [key, weak] : state.live) {
      if (auto request = weak.lock()) pending.push_back(std::move(request));
    }
  }
  for (const auto& request : pending) HttpRequest::Internal::AbortFromClient(*request);
  state.Stop();
}

}  // namespace engine
