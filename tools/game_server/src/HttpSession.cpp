/*
 * Serves one HTTP connection as a chain of asynchronous steps: read a head, then the body, let the
 * server admit and answer the request, write the response and start over while the connection is
 * kept alive. An upgrade on the first request leaves the chain and gives the socket away. Each
 * pending operation holds a shared_ptr to the session, which therefore lives until the last one
 * completes. buffer_ carries bytes read past one request over to the next. The steps touch
 * unlocked server state, so they must run on the I/O thread.
 */
#include "HttpSession.h"

#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <string_view>

namespace tools::internal {
namespace {

namespace http = boost::beast::http;

constexpr std::size_t kMaxHeadBytes = 64 * 1024;
constexpr std::size_t kReadChunk = 16 * 1024;

// The view points into the buffer and is valid only until the buffer is next changed.
std::string_view Contents(const boost::beast::flat_buffer& buffer) {
  const auto data = buffer.data();
  return {static_cast<const char*>(data.data()), data.size()};
}

// "/a?x=1" gives "/a". Without a '?' find returns npos and the whole target is kept.
std::string_view PathOf(std::string_view target) { return target.substr(0, target.find('?')); }

// An answer with no body. Turning keep-alive off makes Write close the connection once it is sent.
HttpResponseMessage PlainAnswer(http::status status, unsigned version) {
  HttpResponseMessage response(status, version);
  response.keep_alive(false);
  response.prepare_payload();
  return response;
}

}  // namespace

// timer_ takes its executor from stream_, so stream_ must be declared before it in the class.
HttpSession::HttpSession(boost::asio::ip::tcp::socket socket, GameServer::Impl& server)
    : server_(server), stream_(std::move(socket)), timer_(stream_.get_executor()) {}

HttpSession::~HttpSession() {
  server_.sessions_.erase(this);
  server_.connections_.fetch_sub(1);
}

// Not part of the constructor, because weak_from_this is empty until a shared_ptr owns the
// session. The map holds a weak pointer and so does not keep the session alive.
void HttpSession::Start() {
  server_.sessions_[this] = weak_from_this();
  ReadHead();
}

// Cancelling completes the pending wait at once. The wait handlers ignore the error code, so the
// request goes on as if the time were up.
void HttpSession::Release() { timer_.cancel(); }

// May be called repeatedly. Operations cancelled here complete later, and the timer handlers then
// find closed_ set and do not carry on.
void HttpSession::Close() {
  if (closed_) return;
  closed_ = true;
  boost::system::error_code ignored;
  stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  stream_.close();
  timer_.cancel();
}

void HttpSession::ReadHead() {
  // Looks at the buffer before reading, since the previous read may have brought in the next head
  // already; waiting for more bytes could then stall.
  if (Contents(buffer_).find("\r\n\r\n") != std::string_view::npos) return OnHead();
  if (buffer_.size() > kMaxHeadBytes) {
    return Write(PlainAnswer(http::status::request_header_fields_too_large, 11));
  }
  // Waiting for a request is bounded by the idle time-out; once its first byte is in, the
  // whole head must come within the head time-out, however it trickles in.
  if (buffer_.size() == 0) {
    stream_.expires_after(server_.options_.idleConnectionTimeout);
  } else {
    if (!headDeadline_) {
      headDeadline_ = std::chrono::steady_clock::now() + server_.options_.requestHeadTimeout;
    }
    stream_.expires_at(*headDeadline_);
  }
  stream_.async_read_some(buffer_.prepare(kReadChunk),
                          [self = shared_from_this()](boost::system::error_code error, std::size_t bytes) {
                            self->buffer_.commit(bytes);
                            // An expired time-out arrives here as an error too, so an idle
                            // connection is closed without an answer.
                            if (error) return self->Close();
                            self->ReadHead();
                          });
}

void HttpSession::OnHead() {
  headDeadline_.reset();
  const std::string_view contents = Contents(buffer_);
  // The 4 covers the blank line's "\r\n\r\n": found at 100, it gives a head of 104 bytes.
  const std::size_t headLength = contents.find("\r\n\r\n") + 4;
  // A single read can overshoot the limit and still complete the head: 60000 bytes plus a chunk of
  // 16384 make 76384. The size test in ReadHead does not see that case.
  if (headLength > kMaxHeadBytes) return OnReadError(http::error::header_limit);
  parser_.emplace();
  parser_->header_limit(kMaxHeadBytes);
  parser_->body_limit(server_.options_.maxBodyBytes);
  parser_->eager(false);
  boost::system::error_code error;
  parser_->put(boost::asio::buffer(contents.data(), headLength), error);
  if (!error && !parser_->is_header_done()) error = http::error::partial_message;
  if (error) return OnReadError(error);
  // Only the first request on a connection can upgrade; a later one that asks for it is served as
  // an ordinary request.
  const bool first = firstRequest_;
  firstRequest_ = false;
  const std::string_view path = PathOf(parser_->get().target());
  // The configured path also matches without its final slash: "/ws/" accepts "/ws", but "/ws" does
  // not accept "/ws/".
  const std::string& socketPath = server_.options_.socketIo.path;
  const bool upgrade = first && boost::beast::websocket::is_upgrade(parser_->get()) &&
                       (path == socketPath || std::string(path) + "/" == socketPath);
  if (!upgrade) {
    buffer_.consume(headLength);
    return ContinueBody();
  }
  server_.Touch();
  UpgradeHandler handler = server_.TakeUpgradeHandler();
  if (!handler) return Write(PlainAnswer(http::status::not_found, parser_->get().version()));
  // Copied because the view points into this session's buffer. It still holds the whole head and
  // anything after it, since nothing was consumed, so the handler can parse the request from its
  // start.
  std::string alreadyRead(contents);
  parser_.reset();
  stream_.expires_never();
  boost::asio::ip::tcp::socket socket = stream_.release_socket();
  // The socket is no longer this session's, so a later Close must do nothing.
  closed_ = true;
  try {
    handler(std::move(socket), std::move(alreadyRead));
  } catch (...) {
    // The handler owns the socket now; its failure is its own to report.
  }
}

void HttpSession::ContinueBody() {
  const auto expect = parser_->get().find(http::field::expect);
  if (expect == parser_->get().end() || !boost::beast::iequals(expect->value(), "100-continue")) {
    return ReadBody();
  }
  // Static, because the bytes must stay valid until the asynchronous write completes.
  static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  boost::asio::async_write(stream_, boost::asio::buffer(kContinue.data(), kContinue.size()),
                           [self = shared_from_this()](boost::system::error_code writeError, std::size_t) {
                             if (writeError) return self->Close();
                             self->ReadBody();
                           });
}

void HttpSession::ReadBody() {
  // Set once for the whole body, not renewed as pieces arrive.
  stream_.expires_after(server_.options_.idleConnectionTimeout);
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                     if (error) return self->OnReadError(error);
                     self->OnRequest();
                   });
}

void HttpSession::OnReadError(boost::system::error_code error) {
  if (error == http::error::body_limit) return Write(PlainAnswer(http::status::payload_too_large, 11));
  if (error == http::error::header_limit) {
    return Write(PlainAnswer(http::status::request_header_fields_too_large, 11));
  }
  // A head that does not parse; a body that breaks off or stalls ends the connection.
  if (!parser_ || !parser_->is_header_done()) return Write(PlainAnswer(http::status::bad_request, 11));
  Close();
}

void HttpSession::OnRequest() {
  request_ = parser_->release();
  parser_.reset();
  server_.Touch();
  // The fault is taken once and kept in admission_, so changing the route's faults while the
  // request is held does not affect it.
  admission_ = server_.Admit(request_);
  if (!admission_.fault || !admission_.fault->hang) return AfterHold();
  server_.Hold(admission_.route, shared_from_this());
  timer_.expires_after(server_.options_.holdLimit);
  // Released (cancelled) or at the hold limit: either way the request goes on.
  timer_.async_wait([self = shared_from_this()](boost::system::error_code) {
    // Done even when the session is closed, so that the held list does not keep an entry for it.
    self->server_.Unhold(self.get());
    if (!self->closed_) self->AfterHold();
  });
}

// Latency comes on top of a hold: released after 2 s with a latency of 500 ms, the request is
// answered after about 2.5 s.
void HttpSession::AfterHold() {
  const auto latency = admission_.fault ? admission_.fault->latency : std::chrono::milliseconds(0);
  if (latency <= std::chrono::milliseconds(0)) return Respond();
  timer_.expires_after(latency);
  timer_.async_wait([self = shared_from_this()](boost::system::error_code) {
    if (!self->closed_) self->Respond();
  });
}

// With drop the connection closes before Answer, so the handler never runs. With dropAfterServe it
// has run and its effects stay, but the client sees no response.
void HttpSession::Respond() {
  if (admission_.fault && admission_.fault->drop) return Close();
  HttpResponseMessage answer = server_.Answer(request_, admission_);
  if (admission_.fault && admission_.fault->dropAfterServe) return Close();
  Write(std::move(answer));
}

void HttpSession::Write(HttpResponseMessage response) {
  // Read before the response is moved away. The message then lives in response_, because
  // async_write needs it until it completes.
  const bool keepAlive = response.keep_alive();
  response_.emplace(std::move(response));
  stream_.expires_after(server_.options_.idleConnectionTimeout);
  http::async_write(stream_, *response_,
                    [self = shared_from_this(), keepAlive](boost::system::error_code error, std::size_t) {
                      // Cleared before ReadHead, which can reach Write again directly, for
                      // instance when a malformed head is already buffered.
                      self->response_.reset();
                      if (error || !keepAlive) return self->Close();
                      self->ReadHead();
                    });
}

}  // namespace tools::internal
