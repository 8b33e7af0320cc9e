/*
 * Runs Socket.IO connections on a separate I/O thread while the caller works with main-thread
 * state. Connect closes the current connection, takes a new generation number and starts a plain
 * or TLS connection carrying it, so that reports and pending acknowledgements can be told apart by
 * attempt. Emit encodes an event, checks its frames against the size limit and hands them over
 * while connected. Destruction marks the shared state dead first, then aborts, stops and joins the
 * thread.
 */
#include "engine/SocketIo.h"

#include "SocketIoConnection.h"
#include "SocketIoUrl.h"
#include "engine/Log.h"
#include "engine/MainThread.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>

#include <exception>
#include <thread>

namespace engine {
namespace {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using internal::ClientState;
using internal::Connection;

}  // namespace

struct SocketIoClient::Impl {
  ssl::context sslContext{ssl::context::tls_client};  // outlives the streams made with it
  net::io_context ioc;
  net::executor_work_guard<net::io_context::executor_type> work;
  std::shared_ptr<ClientState> state = std::make_shared<ClientState>();
  std::shared_ptr<Connection> current;
  std::size_t maxMessageSize = 0;
  std::thread thread;

  explicit Impl(Handlers handlers) : work(net::make_work_guard(ioc)) {
    state->handlers = std::move(handlers);
    boost::system::error_code ignored;
    sslContext.set_default_verify_paths(ignored);
    sslContext.set_verify_mode(ssl::verify_peer);
    thread = std::thread([this] {
      // A handler's exception leaves run() but does not stop the context, so run() can be called
      // again without a restart. A normal return means stopped or out of work and ends the thread.
      for (;;) {
        try {
          ioc.run();
          return;
        } catch (const std::exception& error) {
          Log::Exception(std::string("socket.io I/O thread: ") + error.what());
        }
      }
    });
  }

  ~Impl() {
    state->alive = false;
    if (current) current->Abort();
    // Stops once the abort has run: websocket time-outs still armed inside the stream
    // would otherwise keep the thread busy until they expire.
    net::post(ioc, [this] { ioc.stop(); });
    work.reset();
    thread.join();
    // Let go only after the join, when the I/O thread has ended, and while ioc and sslContext
    // still exist.
    current.reset();
  }
};

SocketIoClient::SocketIoClient(Handlers handlers) : impl_(std::make_unique<Impl>(std::move(handlers))) {}

SocketIoClient::~SocketIoClient() = default;

std::uint64_t SocketIoClient::Connect(SocketIoClientOptions options) {
  ClientState& state = *impl_->state;
  if (impl_->current) impl_->current->Close();
  impl_->current.reset();
  // Raised even when the URL turns out invalid, so the error posted below has a number of its own.
  std::uint64_t generation = ++state.generation;
  state.connected = false;
  state.closedByCaller = false;
  impl_->maxMessageSize = options.maxMessageSize;

  std::optional<SocketIoEndpoint> endpoint = ParseSocketIoUrl(options.url);
  if (!endpoint) {
    Log::Warning("socket.io: invalid server URL");
    // The closure holds the state weakly and checks alive, so a client destroyed before it runs
    // gets no call.
    MainThread::Post([weak = std::weak_ptr<ClientState>(impl_->state), generation] {
      auto state = weak.lock();
      if (!state || !state->alive) return;
      auto handler = state->handlers.onError;
      if (handler) handler(generation, "invalid server URL");
    });
    return generation;
  }
  if (endpoint->tls) {
    impl_->current = internal::MakeTlsConnection(impl_->ioc, impl_->sslContext, impl_->state, generation,
                                                 std::move(*endpoint), std::move(options));
  } else {
    impl_->current = internal::MakePlainConnection(impl_->ioc, impl_->state, generation, std::move(*endpoint),
                                                   std::move(options));
  }
  impl_->current->Start();
  return generation;
}

void SocketIoClient::Disconnect() {
  if (!impl_->current) return;
  impl_->state->connected = false;
  impl_->state->closedByCaller = true;
  impl_->current->Close();
  impl_->current.reset();
}

bool SocketIoClient::IsConnected() const { return impl_->state->connected; }

std::uint64_t SocketIoClient::Generation() const { return impl_->state->generation; }

bool SocketIoClient::Emit(const std::string& name, const SocketIoArgs& args) { return Emit(name, args, nullptr); }

bool SocketIoClient::Emit(const std::string& name, const SocketIoArgs& args,
                          std::function<void(const SocketIoArgs&)> onAck) {
  ClientState& state = *impl_->state;
  if (!state.connected || !impl_->current) return false;
  std::optional<std::uint64_t> ackId;
  // Without a callback no id is sent. An id is used up even if the size check below fails.
  if (onAck) ackId = state.nextAckId++;
  SocketIoFrames frames = EncodeSocketIoEvent(name, args, ackId);
  bool fits = frames.text.size() <= impl_->maxMessageSize;
  // The limit applies to each frame, not to their sum: with 100, a 60-byte text and an 80-byte
  // binary pass.
  for (const auto& binary : frames.binaries) fits = fits && binary.size() <= impl_->maxMessageSize;
  if (!fits) return false;
  // Registered before Send, so the entry is in place whenever the answer arrives.
  if (ackId) state.acks[*ackId] = ClientState::PendingAck{state.generation, std::move(onAck)};
  impl_->current->Send(std::move(frames));
  return true;
}

}  // namespace engine
