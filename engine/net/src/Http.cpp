// HttpRequest and HttpResponse: the request's settings, its state machine, and the
// main-thread side of delivery (streamed batches and the one final completion).
#include "engine/Http.h"
#include "HttpWorker.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/Text.h"

#include <algorithm>
#include <utility>

namespace engine {

// Turns a request's settings into one transfer plan and brings the transfer's reports back to the
// caller's completion on the main thread. Send gathers the settings and enqueues the plan; the
// transfer then reports through HttpRequest::Internal, which queues streamed fragments under the
// request's mutex and posts their delivery. The same completion receives streamed batches and the
// final result. PostOutcome or Abort ends the request: neither replaces a final state, and
// completed_ keeps the last call to one. The mutex is released before a completion or a worker
// function is called.
std::string_view ToString(HttpRequestState state) {
  switch (state) {
    case HttpRequestState::Initial: return "Initial";
    case HttpRequestState::Queued: return "Queued";
    case HttpRequestState::Processing: return "Processing";
    case HttpRequestState::Finished: return "Finished";
    case HttpRequestState::Error: return "Error";
    case HttpRequestState::Aborted: return "Aborted";
    case HttpRequestState::ConnectionTimedOut: return "ConnectionTimedOut";
    case HttpRequestState::TimedOut: return "TimedOut";
  }
  return "Unknown";
}

namespace {

// Defined by exclusion, so a state added to the enumeration counts as final unless it is listed
// here. State changes after a final state are refused on the strength of this test.
bool IsFinal(HttpRequestState state) {
  return state != HttpRequestState::Initial && state != HttpRequestState::Queued &&
         state != HttpRequestState::Processing;
}

std::string LowerPrefix(const std::string& url, std::size_t length) {
  return LowerAscii(std::string_view(url).substr(0, std::min(length, url.size())));
}

const char* MethodName(HttpMethod method) {
  switch (method) {
    case HttpMethod::Get: return "GET";
    case HttpMethod::Post: return "POST";
    case HttpMethod::Put: return "PUT";
    case HttpMethod::Head: return "HEAD";
  }
  return "?";
}

}  // namespace

std::vector<std::string> HttpResponse::GetHeaderValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& header : headers_) {
    if (EqualsIgnoringAsciiCase(header.name, name)) values.push_back(header.value);
  }
  return values;
}

// A header present with an empty value gives an empty string, which differs from nullopt for an
// absent one.
std::optional<std::string> HttpResponse::GetFirstHeaderValue(std::string_view name) const {
  for (const auto& header : headers_) {
    if (EqualsIgnoringAsciiCase(header.name, name)) return header.value;
  }
  return std::nullopt;
}

bool HttpResponse::HasHeader(std::string_view name) const {
  return std::any_of(headers_.begin(), headers_.end(),
                     [name](const HttpHeader& header) { return EqualsIgnoringAsciiCase(header.name, name); });
}

// Hands over the fragments and leaves the list empty, so each fragment is returned once.
// Deliveries append to this list, so a caller that skips a batch finds it together with the next.
std::vector<std::vector<std::uint8_t>> HttpResponse::GetStreamedFragments() {
  return std::exchange(pendingFragments_, {});
}

// Shared ownership is required: Send calls shared_from_this, and posted deliveries keep the
// request alive through it.
std::shared_ptr<HttpRequest> HttpRequest::Create(HttpMethod method, std::string url,
                                                 HttpCompletion onFinished) {
  return std::shared_ptr<HttpRequest>(new HttpRequest(method, std::move(url), std::move(onFinished)));
}

HttpRequest::HttpRequest(HttpMethod method, std::string url, HttpCompletion onFinished)
    : method_(method), url_(std::move(url)), onFinished_(std::move(onFinished)) {}

// Replaces in place when the name matches in any case, keeping the first spelling: setting
// "content-type" after "Content-Type" changes the value under "Content-Type".
void HttpRequest::SetHeader(std::string name, std::string value) {
  for (auto& header : headers_) {
    if (EqualsIgnoringAsciiCase(header.name, name)) {
      header.value = std::move(value);
      return;
    }
  }
  if (headers_.empty()) headers_.reserve(16);  // requests usually carry several
  headers_.push_back({std::move(name), std::move(value)});
}

void HttpRequest::SetRange(std::uint64_t first, std::optional<std::uint64_t> last) {
  range_.emplace(first, last);
}

HttpRequestState HttpRequest::State() const { return state_.load(); }

bool HttpRequest::IsFinalState() const { return IsFinal(State()); }

std::string HttpRequest::ErrorText() const {
  std::lock_guard lock(mutex_);
  return errorText_;
}

std::exception_ptr HttpRequest::BodyFailure() const {
  std::lock_guard lock(mutex_);
  return bodyFailure_;
}

// Counts bytes still queued for the main thread; those already moved into the streaming response
// are no longer included.
std::size_t HttpRequest::StreamedBytesWaiting() const {
  std::lock_guard lock(mutex_);
  return streamQueuedBytes_;
}

bool HttpRequest::IsStreamPaused() const {
  std::lock_guard lock(mutex_);
  return streamPaused_;
}

// Gives 1 for every final state, failures and aborts included, and 0 while the expected size is
// unknown. With 50 of 200 bytes received it is 0.25; the clamp covers a body longer than
// announced.
float HttpRequest::Progress() const {
  std::lock_guard lock(mutex_);
  if (IsFinal(state_)) return 1.0f;
  if (expected_ <= 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(received_) / static_cast<float>(expected_));
}

void HttpRequest::Send() {
  {
    std::lock_guard lock(mutex_);
    if (sent_) {
      Log::Warning(std::string("HttpRequest.Send: the ") + MethodName(method_) + " request was already sent");
      return;
    }
    // Set before the abort test, so a request aborted early also counts as sent and a second Send
    // only warns. Abort has already posted that request's completion.
    sent_ = true;
    if (IsFinal(state_)) return;  // aborted before it was sent
    state_ = HttpRequestState::Queued;
  }
  // Must precede both ways out below: deliveries and outcomes compare this generation with the
  // current one and are dropped when they differ.
  ownerGeneration_ = MainThread::Generation();

  internal::HttpTransferPlan plan;
  plan.request = shared_from_this();
  const bool isHttp = LowerPrefix(url_, 7) == "http://" || LowerPrefix(url_, 8) == "https://";
  plan.isFile = LowerPrefix(url_, 7) == "file://";
  if (!isHttp && !plan.isFile) {
    internal::HttpOutcome outcome;
    outcome.errorText = "unsupported URL: only http://, https:// and file:// are served";
    // Reported through the posted path, so the completion never runs inside Send.
    Internal::PostOutcome(std::move(plan.request), std::move(outcome));
    return;
  }
  plan.method = method_;
  plan.url = url_;
  plan.headers = headers_;
  const bool hasBody = method_ == HttpMethod::Post || method_ == HttpMethod::Put;
  // The source is moved, not copied, and takes precedence over body_. With GET or HEAD it is
  // ignored and released below.
  if (bodySource_ && hasBody) {
    plan.bodySource = std::move(bodySource_);
  } else {
    plan.body = body_;
  }
  bodySource_ = nullptr;
  const double scale = HttpClient::Instance().TimeoutScale();
  const auto scaled = [scale](std::chrono::milliseconds value) {
    // Zero and negative values pass through unscaled, so scaling cannot turn them into a real time
    // limit.
    if (value.count() <= 0 || scale == 1.0) return value;
    // The floor of 1 ms keeps a short limit from truncating to zero: 1 ms at scale 0.5 would
    // become 0. 10000 ms at 0.25 becomes 2500.
    return std::chrono::milliseconds(std::max<std::int64_t>(1, static_cast<std::int64_t>(value.count() * scale)));
  };
  plan.timeout = scaled(timeout_);
  plan.connectTimeout = scaled(connectTimeout_);
  plan.stallTimeout = scaled(stallTimeout_);
  plan.streamBufferLimit = streamBufferLimit_;
  plan.keepReceivedOnFailure = keepReceivedOnFailure_;
  if (range_) {
    // SetRange(0, 99) gives "0-99"; SetRange(100) without an end gives "100-".
    plan.range =
        std::to_string(range_->first) + "-" + (range_->second ? std::to_string(*range_->second) : "");
  }
  plan.fragmentSize = fragmentSize_;
  bool callerConditional = false;
  bool callerUserAgent = false;
  for (const HttpHeader& header : headers_) {
    callerConditional = callerConditional || EqualsIgnoringAsciiCase(header.name, "If-None-Match") ||
                        EqualsIgnoringAsciiCase(header.name, "If-Modified-Since");
    callerUserAgent = callerUserAgent || EqualsIgnoringAsciiCase(header.name, "User-Agent");
  }
  // The request's own User-Agent goes out in place of the client's.
  if (!callerUserAgent) plan.userAgent = internal::CurrentUserAgent();
  // The cache folder is set only for a plain GET over http or https. A range asks for part of a
  // body, and a caller's own validators can bring a 304 without one, so both leave it unset.
  if (useDiskCache_ && isHttp && method_ == HttpMethod::Get && !range_ && !callerConditional) {
    plan.cacheFolder = internal::ResolveCacheFolder();
  }
  internal::EnqueueTransfer(std::move(plan));
}

void HttpRequest::Abort() {
  bool sent = false;
  {
    std::lock_guard lock(mutex_);
    if (IsFinal(state_)) return;
    // Set under the lock, so an outcome or delivery that runs later sees a final state and leaves
    // the completion to the one posted below.
    state_ = HttpRequestState::Aborted;
    sent = sent_;
  }
  if (sent) internal::CancelTransfer(this);
  // The completion runs on a later drain, never inside the call that aborted.
  std::shared_ptr<HttpRequest> self = weak_from_this().lock();
  // The lock yields nothing once the last owner is gone; there is then no request to pass to a
  // completion.
  if (!self) return;
  MainThread::Post([self] {
    if (self->completed_) return;
    self->completed_ = true;
    self->streamingResponse_.reset();
    HttpCompletion completion = std::move(self->onFinished_);
    self->onFinished_ = nullptr;
    if (completion) completion(*self, nullptr);
  });
}

// The head has to be in place before fragments are delivered: a delivery that finds neither a head
// nor an earlier streaming response discards its batch.
void HttpRequest::Internal::PublishStreamHead(HttpRequest& request, std::unique_ptr<HttpResponse> head) {
  std::lock_guard lock(request.mutex_);
  request.streamHead_ = std::move(head);
}

// Queues fragments and keeps at most one delivery pending, so several pushes before the main
// thread drains arrive as one batch. With `post` false they wait for a later delivery or for the
// outcome.
void HttpRequest::Internal::PushFragments(const std::shared_ptr<HttpRequest>& request,
                                          std::vector<std::vector<std::uint8_t>> fragments, bool post) {
  {
    std::lock_guard lock(request->mutex_);
    for (auto& fragment : fragments) {
      request->streamQueuedBytes_ += fragment.size();
      request->streamQueue_.push_back(std::move(fragment));
    }
    if (!post || request->streamDeliveryPosted_ || request->streamQueue_.empty()) return;
    request->streamDeliveryPosted_ = true;
  }
  MainThread::Post([self = request] {
    std::vector<std::vector<std::uint8_t>> batch;
    std::unique_ptr<HttpResponse> head;
    bool resume = false;
    {
      std::lock_guard lock(self->mutex_);
      // Cleared under the same lock that takes the queue, so a fragment pushed afterwards posts a
      // new delivery instead of being stranded.
      self->streamDeliveryPosted_ = false;
      if (IsFinal(self->state_)) return;  // aborted meanwhile; the final completion says so
      batch.swap(self->streamQueue_);
      self->streamQueuedBytes_ = 0;
      resume = std::exchange(self->streamPaused_, false);
      head = std::move(self->streamHead_);
    }
    // The queue is already empty here, so the resumed transfer finds room. It is resumed even if
    // the batch is dropped below.
    if (resume) internal::ResumeTransfer(self.get());
    if (head) self->streamingResponse_ = std::move(head);
    if (!self->streamingResponse_ || batch.empty() || MainThread::Generation() != self->ownerGeneration_) return;
    auto& pending = self->streamingResponse_->pendingFragments_;
    for (auto& fragment : batch) pending.push_back(std::move(fragment));
    if (self->onFinished_) self->onFinished_(*self, self->streamingResponse_.get());
  });
}

// Tests the bytes already queued, so the next fragment may pass the limit. Testing and marking
// under one lock means a delivery either empties the queue first, and there is room, or sees the
// mark and resumes the transfer.
bool HttpRequest::Internal::HasStreamRoom(HttpRequest& request, std::size_t limit) {
  std::lock_guard lock(request.mutex_);
  if (request.streamQueuedBytes_ < limit) return true;
  request.streamPaused_ = true;
  return false;
}

void HttpRequest::Internal::MarkProcessing(HttpRequest& request) {
  std::lock_guard lock(request.mutex_);
  // Only Queued advances, so an abort that came first is not overwritten.
  if (request.state_ == HttpRequestState::Queued) request.state_ = HttpRequestState::Processing;
}

void HttpRequest::Internal::AddReceived(HttpRequest& request, std::uint64_t bytes, std::int64_t expected) {
  std::lock_guard lock(request.mutex_);
  request.received_ += bytes;
  // A negative size means unknown and leaves the earlier value.
  if (expected >= 0) request.expected_ = expected;
}

std::unique_ptr<HttpResponse> HttpRequest::Internal::MakeResponse(int status, std::vector<HttpHeader> headers,
                                                                  bool fromCache) {
  auto response = std::make_unique<HttpResponse>();
  response->statusCode_ = status;
  response->headers_ = std::move(headers);
  response->fromCache_ = fromCache;
  return response;
}

void HttpRequest::Internal::SetResponseData(HttpResponse& response, std::vector<std::uint8_t> data) {
  response.data_ = std::move(data);
}

void HttpRequest::Internal::PostOutcome(std::shared_ptr<HttpRequest> request, internal::HttpOutcome outcome) {
  // Held by shared pointer so that the response can be moved out of the outcome inside a lambda
  // whose captures are const.
  auto shared = std::make_shared<internal::HttpOutcome>(std::move(outcome));
  MainThread::Post([self = std::move(request), shared] {
    HttpRequest& req = *self;
    if (req.completed_) return;
    // Sent under a runtime that has gone since: drop it silently.
    if (MainThread::Generation() != req.ownerGeneration_) return;
    if (shared->state != HttpRequestState::Finished && req.fragmentSize_ > 0 && req.keepReceivedOnFailure_) {
      // A streamed transfer that failed: what arrived before the failure is handed over
      // first, in one more batch, so a caller that resumes loses nothing it received.
      std::vector<std::vector<std::uint8_t>> received;
      {
        std::lock_guard lock(req.mutex_);
        if (IsFinal(req.state_)) return;
        received.swap(req.streamQueue_);
        req.streamQueuedBytes_ = 0;
        if (req.streamHead_) req.streamingResponse_ = std::move(req.streamHead_);
      }
      if (!received.empty() && req.streamingResponse_ && req.onFinished_) {
        for (auto& fragment : received) req.streamingResponse_->pendingFragments_.push_back(std::move(fragment));
        req.onFinished_(req, req.streamingResponse_.get());
        if (req.completed_) return;
      }
    }
    std::vector<std::vector<std::uint8_t>> rest;
    std::unique_ptr<HttpResponse> head;
    {
      // The state is tested again because the completion called for the partial batch may have
      // aborted the request.
      std::lock_guard lock(req.mutex_);
      if (IsFinal(req.state_)) return;  // aborted: that completion has been posted already
      req.state_ = shared->state;
      req.errorText_ = shared->errorText;
      req.bodyFailure_ = shared->bodyFailure;
      // Taken for failures too, but used only when the transfer finished; otherwise these
      // fragments are discarded.
      rest.swap(req.streamQueue_);
      req.streamQueuedBytes_ = 0;
      head = std::move(req.streamHead_);
    }
    req.completed_ = true;
    if (shared->state == HttpRequestState::Finished) {
      if (req.fragmentSize_ > 0) {
        if (head) req.streamingResponse_ = std::move(head);
        // Without a published head an empty response stands in, so a finished stream still gets
        // one to carry the finished mark.
        if (!req.streamingResponse_) req.streamingResponse_ = std::make_unique<HttpResponse>();
        for (auto& fragment : rest) req.streamingResponse_->pendingFragments_.push_back(std::move(fragment));
        req.streamingResponse_->streamingFinished_ = true;
        req.response_ = std::move(req.streamingResponse_);
      } else {
        req.response_ = std::move(shared->response);
      }
    }
    req.streamingResponse_.reset();
    // Dropping the completion after its one final call breaks cycles through captures.
    HttpCompletion completion = std::move(req.onFinished_);
    req.onFinished_ = nullptr;
    if (completion) completion(req, req.response_.get());
  });
}

}  // namespace engine
