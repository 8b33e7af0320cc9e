// The opening stage of the websocket connection: construction, the calls the client posts,
// resolve and connect.
// Included by one source per stream, which instantiates it; runs on the I/O thread only.
#pragma once

#include "SocketIoWsConnection.h"

namespace engine::internal {

// The members are initialized in their declared order, so maxMessage_ reads the filled options_
// member and not the moved-from parameter.
template <bool kTls>
WsConnection<kTls>::WsConnection(net::io_context& ioc, ssl::context* sslContext, std::shared_ptr<ClientState> state,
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

template <bool kTls>
WsConnection<kTls>::~WsConnection() = default;

// Self() needs an owning shared_ptr, so this cannot be called from the constructor. The posted
// handler keeps the connection alive until it runs.
template <bool kTls>
void WsConnection<kTls>::Start() {
  net::post(ioc_, [self = Self()] { self->DoResolve(); });
}

template <bool kTls>
void WsConnection<kTls>::Close() {
  net::post(ioc_, [self = Self()] { self->End(kSocketIoClientDisconnect, {}, true); });
}

// Skips End(), so no handler hears of it. Setting the phase first makes the completions of the
// cancelled operations return without reporting.
template <bool kTls>
void WsConnection<kTls>::Abort() {
  net::post(ioc_, [self = Self()] {
    self->phase_ = Phase::Closed;
    self->HardClose();
  });
}

template <bool kTls>
void WsConnection<kTls>::Send(SocketIoFrames frames) {
  // The checks run here because phase_ and maxMessage_ belong to the I/O thread, and the server's
  // open packet may have lowered the limit. All frames are measured before one is queued, so a
  // binary event is never sent in part.
  net::post(ioc_, [self = Self(), frames = std::move(frames)]() mutable {
    if (self->phase_ != Phase::Connected) return;
    bool fits = frames.text.size() <= self->maxMessage_;
    for (const auto& binary : frames.binaries) fits = fits && binary.size() <= self->maxMessage_;
    if (!fits) return self->ReportError("event not sent: larger than the server's maxPayload");
    self->Queue(std::move(frames));
  });
}

template <bool kTls>
typename WsConnection<kTls>::Stream WsConnection<kTls>::MakeStream(net::io_context& ioc, ssl::context* sslContext) {
  // The two stream types take different constructor arguments, so the branch must be chosen at
  // compile time. A TLS stream needs a non-null context.
  if constexpr (kTls) {
    return Stream(ioc, *sslContext);
  } else {
    (void)sslContext;
    return Stream(ioc);
  }
}

template <bool kTls>
void WsConnection<kTls>::DoResolve() {
  if (phase_ == Phase::Closed) return;
  // One deadline covers everything from the resolve to the Socket.IO connect acknowledgement,
  // where Dispatch cancels it.
  connectTimer_.expires_after(options_.connectTimeout);
  connectTimer_.async_wait([self = Self()](beast::error_code ec) {
    // Cancelling cannot recall an expiry that is already queued, so the phase is checked as well
    // as the error code.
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

template <bool kTls>
void WsConnection<kTls>::DoConnect(const tcp::resolver::results_type& results) {
  // Tries the resolved addresses in turn until one accepts. The phase stays Resolving until the
  // websocket handshake is done.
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

}  // namespace engine::internal
