// A Socket.IO v5 client (Engine.IO v4, websocket transport only, ws or wss) for the root
// namespace "/". Its network I/O runs on a thread of its own; every event reaches the
// caller on the main thread through MainThread::Post. Create, call and destroy the client
// on the main thread.
#pragma once

#include "engine/SocketIoPacket.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct SocketIoClientOptions {
  // "http://host[:port][/path]" or "https://...": the client connects to
  // ws(s)://host:port/path. The path is the server's Engine.IO path, kept as written
  // ("https://h/game/socket.io/" connects to "/game/socket.io/"); without a path, or with
  // "/" alone, it is "/socket.io/", and a missing final "/" is added. A query, a fragment
  // or user information makes the URL invalid. https means TLS through OpenSSL with the
  // system's trusted certificates, the certificate's host name checked and SNI set.
  std::string url;
  // Query parameters of the handshake, sent in this order (values percent-encoded) and
  // followed by "EIO=4&transport=websocket".
  std::vector<std::pair<std::string, std::string>> query;
  // Resolving, TCP connect, TLS and websocket handshakes together, until the Engine.IO
  // open packet.
  std::chrono::milliseconds connectTimeout{10000};
  // The largest websocket message accepted or sent; the server's maxPayload lowers it.
  std::size_t maxMessageSize = 1 << 20;
  // Events that arrive before the server's connect acknowledgement (some servers send what
  // their connect handler emits first) are held and delivered right after onConnect, in
  // the order they came: at most this many, their frames together at most four times the
  // largest message. Events beyond that are dropped, reported by one onError. When the
  // attempt fails instead, the held events are dropped with it.
  std::size_t maxEventsBeforeConnect = 64;
};

// Why a connection ended, as the disconnect event's reason text.
inline constexpr const char* kSocketIoClientDisconnect = "io client disconnect";
inline constexpr const char* kSocketIoServerDisconnect = "io server disconnect";
inline constexpr const char* kSocketIoPingTimeout = "ping timeout";
inline constexpr const char* kSocketIoTransportClose = "transport close";
inline constexpr const char* kSocketIoTransportError = "transport error";

class SocketIoClient {
 public:
  // Every handler runs on the main thread and receives the generation of the connection
  // the event belongs to (see Connect). Handlers may call the client (Connect again from
  // onDisconnect, for instance). Empty handlers are skipped.
  struct Handlers {
    // The server accepted the Socket.IO connection to "/".
    std::function<void(std::uint64_t generation)> onConnect;
    // A connection that had connected ended: the server's "41", the transport closing,
    // a ping time-out, or Disconnect(). Reported once per connected connection.
    std::function<void(std::uint64_t generation, const std::string& reason)> onDisconnect;
    // A connection attempt failed (resolving, TCP, TLS, the handshakes, a connect error
    // from the server), or an undecodable packet arrived (that packet is dropped and the
    // connection stays open). A failed attempt reports one error and no disconnect.
    std::function<void(std::uint64_t generation, const std::string& text)> onError;
    // A server event: its name and arguments, byte attachments in place as Binary values.
    // Events of other namespaces are ignored; a server event asking for an acknowledgement
    // gets none. Never before the connection's onConnect (see maxEventsBeforeConnect).
    std::function<void(std::uint64_t generation, const std::string& name, const SocketIoArgs& args)> onEvent;
  };

  explicit SocketIoClient(Handlers handlers);
  // Closes the connection (no events are delivered after the destructor starts, posted
  // ones included) and stops the I/O thread.
  ~SocketIoClient();

  SocketIoClient(const SocketIoClient&) = delete;
  SocketIoClient& operator=(const SocketIoClient&) = delete;

  // Opens a new connection with `options` and returns its generation (1, 2, ...). A
  // connection of this client that is still open or opening is closed first (a connected
  // one reports its disconnect, reason kSocketIoClientDisconnect, under its own
  // generation). Never reconnects by itself. Failures arrive as onError. Main thread.
  std::uint64_t Connect(SocketIoClientOptions options);

  // Closes the current connection: sends "41" when connected, then closes the websocket.
  // A connected connection reports onDisconnect with kSocketIoClientDisconnect (posted,
  // never inside this call). Nothing happens when there is no connection. Main thread.
  void Disconnect();

  // True between the delivery of the current connection's onConnect and its end (as seen
  // on the main thread: Disconnect() makes it false at once). Main thread.
  bool IsConnected() const;
  // The generation of the current (or last) connection, 0 before the first Connect.
  std::uint64_t Generation() const;

  // Sends event `name` with `args` (Binary values become attachments). False, sending
  // nothing, when not connected or when a frame of the encoded packet exceeds
  // maxMessageSize. A frame above the server's announced maxPayload is not sent either;
  // that is reported later as onError. Main thread.
  bool Emit(const std::string& name, const SocketIoArgs& args);

  // Same, asking for an acknowledgement: `onAck` later receives its arguments on the main
  // thread (attachments in place). The client keeps no time-out: when the connection ends
  // first, `onAck` is dropped without a call. Main thread.
  bool Emit(const std::string& name, const SocketIoArgs& args, std::function<void(const SocketIoArgs&)> onAck);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
