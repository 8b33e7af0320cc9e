// The writing stage of the websocket connection: the write queue, the end reported once,
// the graceful and the hard close.
// Included by one source per stream, which instantiates it; runs on the I/O thread only.
#pragma once

#include "SocketIoWsConnection.h"

namespace engine::internal {

// Beast allows one write at a time, so a running write leaves the new frame to its completion
// handler. Adding at the back of a deque does not move the front element that the running write
// reads from.
template <bool kTls>
void WsConnection<kTls>::Enqueue(bool binary, std::string data) {
  writes_.emplace_back(binary, std::move(data));
  if (!writing_) DoWrite();
}

template <bool kTls>
void WsConnection<kTls>::DoWrite() {
  if (writes_.empty()) {
    writing_ = false;
    // A graceful close waits here until the queue is empty.
    if (closeAfterWrites_) StartClose();
    return;
  }
  writing_ = true;
  // The frame type is a setting of the stream, so it is set again before each message.
  ws_.binary(writes_.front().first);
  ws_.async_write(net::buffer(writes_.front().second), [self = Self()](beast::error_code ec, std::size_t) {
    self->writes_.pop_front();
    if (ec) {
      self->writes_.clear();
      self->writing_ = false;
      // End() does nothing once the phase is Closed, so a write that fails during a graceful close
      // must close the socket itself.
      if (self->phase_ != Phase::Closed) self->End(kSocketIoTransportError, ec.message(), false);
      else self->HardClose();
      return;
    }
    self->DoWrite();
  });
}

template <bool kTls>
void WsConnection<kTls>::End(std::string reason, std::string errorText, bool graceful) {
  if (phase_ == Phase::Closed) return;
  bool wasConnected = phase_ == Phase::Connected;
  bool byCaller = reason == kSocketIoClientDisconnect;
  // Set before anything is cancelled, so that later completions see the end and a second call
  // returns at once.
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
    // A connected connection reports a disconnect and a failed attempt an error; an attempt the
    // caller cancelled reports neither.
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
    // With one event still being written, the queue becomes that event and "41"; DoWrite starts
    // the close after both.
    closeAfterWrites_ = true;
    if (!writing_) DoWrite();
    return;
  }
  // The websocket is open but Socket.IO is not connected, so there is no "41" to send, only the
  // close handshake.
  if (graceful && ws_.is_open()) {
    closeAfterWrites_ = true;
    if (!writing_) StartClose();
    return;
  }
  HardClose();
}

template <bool kTls>
void WsConnection<kTls>::StartClose() {
  // Keeps a second close handshake from starting. Beast also applies the handshake timeout to the
  // close, so a silent server cannot hold it open for good.
  if (closing_) return;
  closing_ = true;
  if (!ws_.is_open()) return HardClose();
  ws_.async_close(websocket::close_code::normal, [self = Self()](beast::error_code) { self->HardClose(); });
}

// May run more than once: cancelling again is harmless and socket errors are ignored. Closing the
// socket completes the pending operations, whose handlers then release their hold on the
// connection.
template <bool kTls>
void WsConnection<kTls>::HardClose() {
  connectTimer_.cancel();
  pingTimer_.cancel();
  resolver_.cancel();
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
  beast::get_lowest_layer(ws_).socket().close(ignored);
}

// Instantiates this stage for one stream (`tls`): said once, by the source of that stream.
#define BRINDLE_SOCKETIO_WS_WRITE_STAGE(tls)                            \
  template void WsConnection<tls>::Enqueue(bool, std::string);           \
  template void WsConnection<tls>::DoWrite();                            \
  template void WsConnection<tls>::End(std::string, std::string, bool);  \
  template void WsConnection<tls>::StartClose();                         \
  template void WsConnection<tls>::HardClose();

}  // namespace engine::internal
