// The handshake stage of the websocket connection: the TLS handshake with the certificate
// and host checks, then the websocket handshake.
// Included by one source per stream, which instantiates it; runs on the I/O thread only.
#pragma once

#include "SocketIoWsConnection.h"

namespace engine::internal {

template <bool kTls>
void WsConnection<kTls>::DoTlsHandshake() {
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

template <bool kTls>
void WsConnection<kTls>::DoWsHandshake() {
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

// Instantiates this stage for one stream (`tls`): said once, by the source of that stream.
#define BRINDLE_SOCKETIO_WS_HANDSHAKE_STAGE(tls)       \
  template void WsConnection<tls>::DoTlsHandshake(); \
  template void WsConnection<tls>::DoWsHandshake();

}  // namespace engine::internal
