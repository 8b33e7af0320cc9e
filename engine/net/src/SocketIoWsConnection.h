// The websocket connection of the Socket.IO client, for a plain or a TLS stream: resolve,
// connect, TLS and websocket handshakes, the Engine.IO open and ping, the Socket.IO
// connect, reading and decoding, the write queue and the close. Its members run on the I/O
// thread only. They are defined in four stages (SocketIoWsOpen.h, SocketIoWsHandshake.h,
// SocketIoWsRead.h, SocketIoWsWrite.h), each instantiated for each stream in a source of its
// own, so that no one file builds every websocket template of a stream.
#pragma once

#include "SocketIoConnection.h"
#include "engine/Log.h"
#include "engine/MainThread.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <string>
#include <vector>

namespace engine::internal {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

// The events held until the connect acknowledgement may take this many of the largest
// messages together.
constexpr std::size_t kHeldEventMessages = 4;

template <bool kTls>
class WsConnection final : public Connection {
 public:
  using Stream = std::conditional_t<kTls, websocket::stream<beast::ssl_stream<beast::tcp_stream>>,
                                    websocket::stream<beast::tcp_stream>>;

  // `sslContext` is used by the TLS connection only (null for a plain one).
  WsConnection(net::io_context& ioc, ssl::context* sslContext, std::shared_ptr<ClientState> state,
               std::uint64_t generation, SocketIoEndpoint endpoint, SocketIoClientOptions options);
  ~WsConnection() override;

  void Start() override;
  void Close() override;
  void Abort() override;
  void Send(SocketIoFrames frames) override;

 private:
  enum class Phase { Resolving, AwaitingOpen, AwaitingConnect, Connected, Closed };

  static Stream MakeStream(net::io_context& ioc, ssl::context* sslContext);

  std::shared_ptr<WsConnection> Self() { return std::static_pointer_cast<WsConnection>(shared_from_this()); }

  template <class Fn>
  void PostToMain(Fn fn) {
    MainThread::Post([state = state_, fn = std::move(fn)]() mutable {
      if (state->alive) fn(*state);
    });
  }

  // Opening (SocketIoWsOpen.h): resolve and connect.
  void DoResolve();
  void DoConnect(const tcp::resolver::results_type& results);

  // The handshakes (SocketIoWsHandshake.h): TLS, then websocket.
  void DoTlsHandshake();
  void DoWsHandshake();

  // Reading (SocketIoWsRead.h): frames, Engine.IO and Socket.IO packets, and what they report.
  void DoRead();
  void OnText(std::string_view text);
  void OnBinary(SocketIoBytes bytes);
  void Dispatch(SocketIoPacket packet);
  void PostEvent(std::string name, SocketIoArgs args);
  // Keeps an event that came before the connect acknowledgement, within the bounds; the
  // first one dropped is reported.
  void Hold(std::string name, SocketIoArgs args);
  void ReportUndecodable(const std::string& error);
  void ReportError(std::string text);
  void ArmPingTimer();

  // Writing and the end (SocketIoWsWrite.h).
  void QueueText(std::string text) { Enqueue(false, std::move(text)); }
  void Queue(SocketIoFrames frames) {
    Enqueue(false, std::move(frames.text));
    for (auto& binary : frames.binaries) Enqueue(true, std::string(binary.begin(), binary.end()));
  }
  void Enqueue(bool binary, std::string data);
  void DoWrite();
  // Reports the end once. `reason` is the disconnect reason of a connected connection;
  // `errorText` the error of an attempt that never connected (the reason when empty).
  void End(std::string reason, std::string errorText, bool graceful);
  void StartClose();
  void HardClose();

  net::io_context& ioc_;
  std::shared_ptr<ClientState> state_;
  std::uint64_t generation_;
  SocketIoEndpoint endpoint_;
  SocketIoClientOptions options_;
  tcp::resolver resolver_;
  Stream ws_;
  net::steady_timer connectTimer_;
  net::steady_timer pingTimer_;
  beast::flat_buffer buffer_;
  SocketIoDecoder decoder_;
  std::deque<std::pair<bool, std::string>> writes_;
  // Events that came before the connect acknowledgement, and the bytes of their frames.
  struct HeldEvent {
    std::string name;
    SocketIoArgs args;
  };
  std::vector<HeldEvent> held_;
  std::size_t heldBytes_ = 0;
  std::size_t packetBytes_ = 0;  // frames of the packet being decoded
  bool droppedEarly_ = false;    // an event was dropped before the connect acknowledgement
  bool writing_ = false;
  bool closeAfterWrites_ = false;
  bool closing_ = false;
  Phase phase_ = Phase::Resolving;
  std::chrono::milliseconds pingDeadline_{45000};
  std::size_t maxMessage_;
};

}  // namespace engine::internal
