// The websocket connection of the Socket.IO client, for a plain or a TLS stream: resolve,
// connect, TLS and websocket handshakes, the Engine.IO open and ping, the Socket.IO
// connect, reading and decoding, the write queue and the close. Included by the two
// sources that instantiate it; its members run on the I/O thread only.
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
               std::uint64_t generation, SocketIoEndpoint endpoint, SocketIoClientOptions options)
      : ioc_(ioc),
        state_(std::move(state)),
        generation_(generation),
        endpoint_(std::move(endpoint)),
        options_(std::move(options)),
        resolver_(ioc),
        ws_(MakeStream(ioc, sslContext)),
        connectTimer_(ioc),
        pingTimer_(ioc),
        maxMessage_(options_.maxMessageSize) {}

  void Start() override {
    net::post(ioc_, [self = Self()] { self->DoResolve(); });
  }
  void Close() override {
    net::post(ioc_, [self = Self()] { self->End(kSocketIoClientDisconnect, {}, true); });
  }
  void Abort() override {
    net::post(ioc_, [self = Self()] {
      self->phase_ = Phase::Closed;
      self->HardClose();
    });
  }
  void Send(SocketIoFrames frames) override {
    net::post(ioc_, [self = Self(), frames = std::move(frames)]() mutable {
      if (self->phase_ != Phase::Connected) return;
      bool fits = frames.text.size() <= self->maxMessage_;
      for (const auto& binary : frames.binaries) fits = fits && binary.size() <= self->maxMessage_;
      if (!fits) return self->ReportError("event not sent: larger than the server's maxPayload");
      self->Queue(std::move(frames));
    });
  }

 private:
  enum class Phase { Resolving, AwaitingOpen, AwaitingConnect, Connected, Closed };

  static Stream MakeStream(net::io_context& ioc, ssl::context* sslContext) {
    if constexpr (kTls) {
      return Stream(ioc, *sslContext);
    } else {
      (void)sslContext;
      return Stream(ioc);
    }
  }

  std::shared_ptr<WsConnection> Self() { return std::static_pointer_cast<WsConnection>(shared_from_this()); }

  template <class Fn>
  void PostToMain(Fn fn) {
    MainThread::Post([state = state_, fn = std::move(fn)]() mutable {
      if (state->alive) fn(*state);
    });
  }

  void DoResolve() {
    if (phase_ == Phase::Closed) return;
    connectTimer_.expires_after(options_.connectTimeout);
    connectTimer_.async_wait([self = Self()](beast::error_code ec) {
      if (!ec && self->phase_ != Phase::Connected && self->phase_ != Phase::Closed) {
        self->End({}, "connect timed out", false);
      }
    });
    resolver_.async_resolve(endpoint_.host, endpoint_.port,
                            [self = Self()](beast::error_code ec, tcp::resolver::results_type results) {
                              if (self->phase_ == Phase::Closed) return;
                              if (ec) return self->End({}, "resolve failed: " + ec.message(), false);
                              self->DoConnect(results);
                            });
  }

  void DoConnect(const tcp::resolver::results_type& results) {
    beast::get_lowest_layer(ws_).async_connect(results, [self = Self()](beast::error_code ec, const tcp::endpoint&) {
      if (self->phase_ == Phase::Closed) return;
      if (ec) return self->End({}, "connect failed: " + ec.message(), false);
      if constexpr (kTls) {
        self->DoTlsHandshake();
      } else {
        self->DoWsHandshake();
      }
    });
  }

  void DoTlsHandshake() {
    if constexpr (kTls) {
      auto& tls = ws_.next_layer();
      if (!SSL_set_tlsext_host_name(tls.native_handle(), endpoint_.host.c_str())) {
        return End({}, "TLS set-up failed", false);
      }
      tls.set_verify_mode(ssl::verify_peer);
      tls.set_verify_callback(ssl::host_name_verification(endpoint_.host));
      tls.async_handshake(ssl::stream_base::client, [self = Self()](beast::error_code ec) {
        if (self->phase_ == Phase::Closed) return;
        if (ec) return self->End({}, "TLS handshake failed: " + ec.message(), false);
        self->DoWsHandshake();
      });
    }
  }

  void DoWsHandshake() {
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = options_.connectTimeout;
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws_.set_option(timeouts);
    ws_.read_message_max(maxMessage_);
    const std::string target = SocketIoTarget(endpoint_.path, options_.query);
    ws_.async_handshake(endpoint_.hostHeader, target, [self = Self()](beast::error_code ec) {
      if (self->phase_ == Phase::Closed) return;
      if (ec) return self->End({}, "websocket handshake failed: " + ec.message(), false);
      self->phase_ = Phase::AwaitingOpen;
      self->DoRead();
    });
  }

  void DoRead() {
    ws_.async_read(buffer_, [self = Self()](beast::error_code ec, std::size_t) {
      if (self->phase_ == Phase::Closed) return;
      if (ec) {
        bool closed = ec == websocket::error::closed || ec == net::error::eof;
        return self->End(closed ? kSocketIoTransportClose : kSocketIoTransportError, ec.message(), false);
      }
      auto data = self->buffer_.cdata();
      std::string_view bytes(static_cast<const char*>(data.data()), data.size());
      if (self->ws_.got_binary()) {
        self->OnBinary(SocketIoBytes(bytes.begin(), bytes.end()));
      } else {
        self->OnText(bytes);
      }
      self->buffer_.consume(self->buffer_.size());
      if (self->phase_ != Phase::Closed) self->DoRead();
    });
  }

  void OnText(std::string_view text) {
    if (phase_ == Phase::AwaitingOpen) {
      std::optional<EngineIoOpen> open;
      if (!text.empty() && text[0] == static_cast<char>(EngineIoPacketType::Open)) open = ParseEngineIoOpen(text.substr(1));
      if (!open) return End({}, "invalid open packet", false);
      pingDeadline_ = std::chrono::milliseconds(open->pingInterval + open->pingTimeout);
      maxMessage_ = std::min<std::size_t>(maxMessage_, static_cast<std::size_t>(open->maxPayload));
      ws_.read_message_max(maxMessage_);
      ArmPingTimer();
      phase_ = Phase::AwaitingConnect;
      QueueText("40");
      return;
    }
    if (text.empty()) return ReportUndecodable("empty frame");
    switch (static_cast<EngineIoPacketType>(text[0])) {
      case EngineIoPacketType::Ping:
        QueueText("3");
        ArmPingTimer();
        return;
      case EngineIoPacketType::Close: return End(kSocketIoTransportClose, "closed by the server", false);
      case EngineIoPacketType::Noop:
      case EngineIoPacketType::Pong: return;
      case EngineIoPacketType::Message: {
        packetBytes_ = text.size();
        SocketIoDecoder::Result result = decoder_.FeedText(text.substr(1));
        if (result.status == SocketIoDecoder::Status::Packet) return Dispatch(std::move(result.packet));
        if (result.status == SocketIoDecoder::Status::Error) return ReportUndecodable(result.error);
        return;
      }
      default: return ReportUndecodable("unknown Engine.IO packet type");
    }
  }

  void OnBinary(SocketIoBytes bytes) {
    packetBytes_ += bytes.size();
    SocketIoDecoder::Result result = decoder_.FeedBinary(std::move(bytes));
    if (result.status == SocketIoDecoder::Status::Packet) return Dispatch(std::move(result.packet));
    if (result.status == SocketIoDecoder::Status::Error) return ReportUndecodable(result.error);
  }

  void Dispatch(SocketIoPacket packet) {
    if (packet.nsp != "/") return;
    std::uint64_t generation = generation_;
    switch (packet.type) {
      case SocketIoPacketType::Connect:
        if (phase_ != Phase::AwaitingConnect) return;
        phase_ = Phase::Connected;
        connectTimer_.cancel();
        PostToMain([generation](ClientState& state) {
          if (generation == state.generation && !state.closedByCaller) state.connected = true;
          auto handler = state.handlers.onConnect;
          if (handler) handler(generation);
        });
        for (auto& event : held_) PostEvent(std::move(event.name), std::move(event.args));
        held_.clear();
        heldBytes_ = 0;
        return;
      case SocketIoPacketType::ConnectError: {
        const SocketIoValue* message = packet.data.Find("message");
        std::string text = "connect error: " + (message != nullptr ? message->ToText() : packet.data.ToText());
        if (phase_ == Phase::AwaitingConnect) return End({}, text, false);
        return ReportUndecodable(text);
      }
      case SocketIoPacketType::Disconnect: return End(kSocketIoServerDisconnect, {}, false);
      case SocketIoPacketType::Event:
      case SocketIoPacketType::BinaryEvent: {
        if (phase_ != Phase::Connected && phase_ != Phase::AwaitingConnect) return;
        auto& items = packet.data.AsArray();
        std::string name = items[0].AsString();
        SocketIoArgs args(std::make_move_iterator(items.begin() + 1), std::make_move_iterator(items.end()));
        if (phase_ == Phase::AwaitingConnect) return Hold(std::move(name), std::move(args));
        PostEvent(std::move(name), std::move(args));
        return;
      }
      case SocketIoPacketType::Ack:
      case SocketIoPacketType::BinaryAck: {
        std::uint64_t id = *packet.id;
        PostToMain([generation, id, args = std::move(packet.data.AsArray())](ClientState& state) {
          auto found = state.acks.find(id);
          if (found == state.acks.end() || found->second.generation != generation) return;
          auto callback = std::move(found->second.callback);
          state.acks.erase(found);
          if (callback) callback(args);
        });
        return;
      }
    }
  }

  void PostEvent(std::string name, SocketIoArgs args) {
    std::uint64_t generation = generation_;
    PostToMain([generation, name = std::move(name), args = std::move(args)](ClientState& state) {
      auto handler = state.handlers.onEvent;
      if (handler) handler(generation, name, args);
    });
  }

  // Keeps an event that came before the connect acknowledgement, within the bounds; the
  // first one dropped is reported.
  void Hold(std::string name, SocketIoArgs args) {
    if (held_.size() >= options_.maxEventsBeforeConnect ||
        heldBytes_ + packetBytes_ > kHeldEventMessages * maxMessage_) {
      if (droppedEarly_) return;
      droppedEarly_ = true;
      Log::Warning("socket.io: dropping events that came before the connect acknowledgement (too many held)");
      return ReportError("events dropped: too many before the connect acknowledgement");
    }
    heldBytes_ += packetBytes_;
    held_.push_back(HeldEvent{std::move(name), std::move(args)});
  }

  void ReportUndecodable(const std::string& error) {
    Log::Warning("socket.io: dropped an undecodable packet (" + error + ")");
    ReportError("undecodable packet: " + error);
  }

  void ReportError(std::string text) {
    std::uint64_t generation = generation_;
    PostToMain([generation, text = std::move(text)](ClientState& state) {
      auto handler = state.handlers.onError;
      if (handler) handler(generation, text);
    });
  }

  void ArmPingTimer() {
    pingTimer_.expires_after(pingDeadline_);
    pingTimer_.async_wait([self = Self()](beast::error_code ec) {
      if (!ec && self->phase_ != Phase::Closed) self->End(kSocketIoPingTimeout, {}, false);
    });
  }

  void QueueText(std::string text) { Enqueue(false, std::move(text)); }

  void Queue(SocketIoFrames frames) {
    Enqueue(false, std::move(frames.text));
    for (auto& binary : frames.binaries) Enqueue(true, std::string(binary.begin(), binary.end()));
  }

  void Enqueue(bool binary, std::string data) {
    writes_.emplace_back(binary, std::move(data));
    if (!writing_) DoWrite();
  }

  void DoWrite() {
    if (writes_.empty()) {
      writing_ = false;
      if (closeAfterWrites_) StartClose();
      return;
    }
    writing_ = true;
    ws_.binary(writes_.front().first);
    ws_.async_write(net::buffer(writes_.front().second), [self = Self()](beast::error_code ec, std::size_t) {
      self->writes_.pop_front();
      if (ec) {
        self->writes_.clear();
        self->writing_ = false;
        if (self->phase_ != Phase::Closed) self->End(kSocketIoTransportError, ec.message(), false);
        else self->HardClose();
        return;
      }
      self->DoWrite();
    });
  }

  // Reports the end once. `reason` is the disconnect reason of a connected connection;
  // `errorText` the error of an attempt that never connected (the reason when empty).
  void End(std::string reason, std::string errorText, bool graceful) {
    if (phase_ == Phase::Closed) return;
    bool wasConnected = phase_ == Phase::Connected;
    bool byCaller = reason == kSocketIoClientDisconnect;
    phase_ = Phase::Closed;
    connectTimer_.cancel();
    pingTimer_.cancel();
    decoder_.Reset();
    held_.clear();
    heldBytes_ = 0;
    if (!wasConnected && !byCaller) {
      if (errorText.empty()) errorText = reason;
      Log::Warning("socket.io: connection to " + endpoint_.host + " failed: " + errorText);
    }
    std::uint64_t generation = generation_;
    PostToMain([generation, wasConnected, byCaller, reason = std::move(reason),
                errorText = std::move(errorText)](ClientState& state) {
      if (generation == state.generation) state.connected = false;
      DropAcksOf(state, generation);
      if (wasConnected) {
        auto handler = state.handlers.onDisconnect;
        if (handler) handler(generation, reason);
      } else if (!byCaller) {
        auto handler = state.handlers.onError;
        if (handler) handler(generation, errorText);
      }
    });
    if (graceful && wasConnected) {
      // What the caller emitted before Disconnect() still goes out, then "41".
      writes_.emplace_back(false, "41");
      closeAfterWrites_ = true;
      if (!writing_) DoWrite();
      return;
    }
    if (graceful && ws_.is_open()) {
      closeAfterWrites_ = true;
      if (!writing_) StartClose();
      return;
    }
    HardClose();
  }

  void StartClose() {
    if (closing_) return;
    closing_ = true;
    if (!ws_.is_open()) return HardClose();
    ws_.async_close(websocket::close_code::normal, [self = Self()](beast::error_code) { self->HardClose(); });
  }

  void HardClose() {
    connectTimer_.cancel();
    pingTimer_.cancel();
    resolver_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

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
