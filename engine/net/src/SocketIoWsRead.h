// The reading stage of the websocket connection: frames in, the Engine.IO open and ping,
// Socket.IO packets decoded and dispatched to the main thread.
// Included by one source per stream, which instantiates it; runs on the I/O thread only.
#pragma once

#include "SocketIoWsConnection.h"

namespace engine::internal {

// Keeps one read outstanding: the next starts only after the current message has been handled, so
// packets are processed in order. The loop ends when handling a message closes the connection.
template <bool kTls>
void WsConnection<kTls>::DoRead() {
  ws_.async_read(buffer_, [self = Self()](beast::error_code ec, std::size_t) {
    if (self->phase_ == Phase::Closed) return;
    if (ec) {
      // A close frame or an end of stream counts as the transport closing. Other failures, such as
      // a message over the read limit, are transport errors.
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
    // OnText gets a view into buffer_, so the bytes may be released only after it returns.
    self->buffer_.consume(self->buffer_.size());
    if (self->phase_ != Phase::Closed) self->DoRead();
  });
}

template <bool kTls>
void WsConnection<kTls>::OnText(std::string_view text) {
  // The first text frame must be the Engine.IO open packet; anything else ends the attempt.
  if (phase_ == Phase::AwaitingOpen) {
    std::optional<EngineIoOpen> open;
    if (!text.empty() && text[0] == static_cast<char>(EngineIoPacketType::Open)) open = ParseEngineIoOpen(text.substr(1));
    if (!open) return End({}, "invalid open packet", false);
    // The server must ping within its interval plus its timeout: 25000 and 20000 ms allow 45000 ms
    // between pings.
    pingDeadline_ = std::chrono::milliseconds(open->pingInterval + open->pingTimeout);
    // The server can only lower the configured limit. The result bounds incoming messages, the
    // frames Send accepts and the bytes Hold keeps.
    maxMessage_ = std::min<std::size_t>(maxMessage_, static_cast<std::size_t>(open->maxPayload));
    ws_.read_message_max(maxMessage_);
    ArmPingTimer();
    phase_ = Phase::AwaitingConnect;
    // "4" is an Engine.IO message and "0" a Socket.IO connect, which asks for the default
    // namespace.
    QueueText("40");
    return;
  }
  if (text.empty()) return ReportUndecodable("empty frame");
  switch (static_cast<EngineIoPacketType>(text[0])) {
    // The server pings and the client answers with a pong. Only a ping renews the deadline; other
    // traffic does not.
    case EngineIoPacketType::Ping:
      QueueText("3");
      ArmPingTimer();
      return;
    case EngineIoPacketType::Close: return End(kSocketIoTransportClose, "closed by the server", false);
    case EngineIoPacketType::Noop:
    case EngineIoPacketType::Pong: return;
    case EngineIoPacketType::Message: {
      // A text frame starts the count afresh, and OnBinary adds each attachment, so Hold sees the
      // size of the whole packet. FeedText gives no value when there is no packet to dispatch yet.
      packetBytes_ = text.size();
      SocketIoDecoder::Result result = decoder_.FeedText(text.substr(1));
      if (!result.ok()) return ReportUndecodable(result.status().Message());
      if (result->has_value()) return Dispatch(std::move(**result));
      return;
    }
    default: return ReportUndecodable("unknown Engine.IO packet type");
  }
}

template <bool kTls>
void WsConnection<kTls>::OnBinary(SocketIoBytes bytes) {
  packetBytes_ += bytes.size();
  SocketIoDecoder::Result result = decoder_.FeedBinary(std::move(bytes));
  if (!result.ok()) return ReportUndecodable(result.status().Message());
  if (result->has_value()) return Dispatch(std::move(**result));
}

// Acts on a decoded packet: phase changes happen here on the I/O thread, while handlers and
// acknowledgement callbacks are posted to the main thread. Packets for other namespaces are
// ignored.
template <bool kTls>
void WsConnection<kTls>::Dispatch(SocketIoPacket packet) {
  if (packet.nsp != "/") return;
  std::uint64_t generation = generation_;
  switch (packet.type) {
    case SocketIoPacketType::Connect:
      // A repeated acknowledgement is ignored, so onConnect is posted at most once per connection.
      if (phase_ != Phase::AwaitingConnect) return;
      phase_ = Phase::Connected;
      connectTimer_.cancel();
      PostToMain([generation](ClientState& state) {
        // By the time this runs the client may have moved to a newer connection or been closed,
        // and then the flag must not be set.
        if (generation == state.generation && !state.closedByCaller) state.connected = true;
        auto handler = state.handlers.onConnect;
        if (handler) handler(generation);
      });
      // Posted after the connect report and in order of arrival.
      for (auto& event : held_) PostEvent(std::move(event.name), std::move(event.args));
      held_.clear();
      heldBytes_ = 0;
      return;
    case SocketIoPacketType::ConnectError: {
      const SocketIoValue* message = packet.data.Find("message");
      std::string text = "connect error: " + (message != nullptr ? message->ToText() : packet.data.ToText());
      // Before the connect this ends the attempt; later it is only reported and the connection
      // stays up.
      if (phase_ == Phase::AwaitingConnect) return End({}, text, false);
      return ReportUndecodable(text);
    }
    case SocketIoPacketType::Disconnect: return End(kSocketIoServerDisconnect, {}, false);
    case SocketIoPacketType::Event:
    case SocketIoPacketType::BinaryEvent: {
      if (phase_ != Phase::Connected && phase_ != Phase::AwaitingConnect) return;
      // The packet's array must hold the event name first: ["chat", "hi", 3] gives the name "chat"
      // and the arguments "hi" and 3.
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
        // An unknown or already answered id is ignored, and so is one that belongs to another
        // connection's generation.
        if (found == state.acks.end() || found->second.generation != generation) return;
        auto callback = std::move(found->second.callback);
        // Erased before the call, so the callback can change the acks map and a repeated ack finds
        // nothing.
        state.acks.erase(found);
        if (callback) callback(args);
      });
      return;
    }
  }
}

template <bool kTls>
void WsConnection<kTls>::PostEvent(std::string name, SocketIoArgs args) {
  std::uint64_t generation = generation_;
  PostToMain([generation, name = std::move(name), args = std::move(args)](ClientState& state) {
    // Looked up when the task runs, so the handler set at that moment is used. The local copy
    // stays valid if the handler replaces itself.
    auto handler = state.handlers.onEvent;
    if (handler) handler(generation, name, args);
  });
}

template <bool kTls>
void WsConnection<kTls>::Hold(std::string name, SocketIoArgs args) {
  // Both the count and the bytes are bounded: with a limit of 1,000,000 bytes per message, at most
  // 4,000,000 are held. After a drop, a later event that fits is still kept.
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

// Logs and reports the packet without ending the connection; reading goes on with the next frame.
template <bool kTls>
void WsConnection<kTls>::ReportUndecodable(const std::string& error) {
  Log::Warning("socket.io: dropped an undecodable packet (" + error + ")");
  ReportError("undecodable packet: " + error);
}

template <bool kTls>
void WsConnection<kTls>::ReportError(std::string text) {
  std::uint64_t generation = generation_;
  PostToMain([generation, text = std::move(text)](ClientState& state) {
    auto handler = state.handlers.onError;
    if (handler) handler(generation, text);
  });
}

template <bool kTls>
void WsConnection<kTls>::ArmPingTimer() {
  // Setting a new expiry cancels the pending wait, whose handler then gets an error and does
  // nothing. So one deadline is in force at a time.
  pingTimer_.expires_after(pingDeadline_);
  pingTimer_.async_wait([self = Self()](beast::error_code ec) {
    if (!ec && self->phase_ != Phase::Closed) self->End(kSocketIoPingTimeout, {}, false);
  });
}

// Instantiates this stage for one stream (`tls`): said once, by the source of that stream.
#define BRINDLE_SOCKETIO_WS_READ_STAGE(tls)                               \
  template void WsConnection<tls>::DoRead();                               \
  template void WsConnection<tls>::OnText(std::string_view);               \
  template void WsConnection<tls>::OnBinary(SocketIoBytes);                \
  template void WsConnection<tls>::Dispatch(SocketIoPacket);               \
  template void WsConnection<tls>::PostEvent(std::string, SocketIoArgs);   \
  template void WsConnection<tls>::Hold(std::string, SocketIoArgs);        \
  template void WsConnection<tls>::ReportUndecodable(const std::string&);  \
  template void WsConnection<tls>::ReportError(std::string);               \
  template void WsConnection<tls>::ArmPingTimer();

}  // namespace engine::internal
