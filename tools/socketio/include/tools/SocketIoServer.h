// The Socket.IO v5 / Engine.IO v4 websocket endpoint of the local servers: handshake,
// pings, the root namespace, events with byte attachments both ways and acknowledgements.
// Its I/O runs on one thread of its own; every public method may be called from any thread.
#pragma once

#include "engine/SocketIoPacket.h"

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tools {

struct SocketIoServerOptions {
  // Announced in the open packet; the server pings every pingInterval and drops a client
  // whose pong has not come within pingTimeout.
  std::chrono::milliseconds pingInterval{25000};
  std::chrono::milliseconds pingTimeout{20000};
  // False: announce the intervals but never ping (tests of the client's ping time-out).
  bool sendPings = true;
  // Connections beyond this many (handshaking or open) are closed at once.
  std::size_t maxClients = 64;
  // The largest websocket message read or written (also the announced maxPayload).
  std::size_t maxMessageSize = 1 << 20;
  // Reading the upgrade request and the websocket handshake.
  std::chrono::milliseconds handshakeTimeout{10000};
  // The most a connection may have waiting to be written: the bytes of its frames not yet
  // taken by the network (pings and acknowledgements included), each frame counting 64
  // bytes more for its bookkeeping. A client that sends but does not read falls behind: a
  // packet that would go beyond this is not queued and the connection is closed at once.
  // A packet is always queued when nothing waits.
  std::size_t maxQueuedBytes = std::size_t{2} << 20;
  // The handshake path (the request's path must be exactly this).
  std::string path = "/socket.io/";
  // Events sent to every client ahead of its connect acknowledgement, as servers do that
  // run their connect handler first (tests of the client's ordering).
  std::vector<std::pair<std::string, engine::SocketIoArgs>> eventsBeforeConnect;
};

class SocketIoServer {
 public:
  using ClientId = std::uint64_t;
  using Query = std::vector<std::pair<std::string, std::string>>;
  // Called on the server's thread for every event a client sends to "/": the client, the
  // event name and its arguments (attachments in place). When the client asked for an
  // acknowledgement, the returned arguments are sent as it (binary values as attachments);
  // nullopt sends none. The handler must not call Close or destroy the server.
  using EventHandler =
      std::function<std::optional<engine::SocketIoArgs>(ClientId, const std::string& name, const engine::SocketIoArgs& args)>;

  explicit SocketIoServer(SocketIoServerOptions options = {});
  // Closes every connection and the listening socket, then stops the thread.
  ~SocketIoServer();

  SocketIoServer(const SocketIoServer&) = delete;
  SocketIoServer& operator=(const SocketIoServer&) = delete;

  // Replaces the event handler (none: events are dropped, acknowledgements not sent).
  void SetEventHandler(EventHandler handler);

  // Takes over an accepted TCP connection whose first bytes (an HTTP websocket upgrade
  // request to the handshake path, perhaps more) have already been read into `alreadyRead`.
  // Any thread. The server may move the socket onto its own io_context.
  void Accept(boost::asio::ip::tcp::socket socket, std::string alreadyRead);

  // Listens on 127.0.0.1, an ephemeral port, and returns the port (the same port when
  // already listening). Throws boost::system::system_error when the socket cannot be
  // bound.
  std::uint16_t Listen();
  // The listening port, 0 before Listen.
  std::uint16_t Port() const;

  // The clients connected to "/" now, in connection order.
  std::vector<ClientId> Clients() const;
  // The query parameters of a client's handshake in their order, decoded; nullopt once the
  // client is gone.
  std::optional<Query> QueryOf(ClientId client) const;
  // The pongs a client has answered so far; 0 once it is gone.
  std::size_t PongsOf(ClientId client) const;

  // Sends event `name` with `args` to one client, or to every client connected to "/".
  // False / 0 when no such client is connected.
  bool Emit(ClientId client, const std::string& name, const engine::SocketIoArgs& args);
  std::size_t EmitAll(const std::string& name, const engine::SocketIoArgs& args);
  // Sends one text frame as it stands (fault injection: undecodable packets).
  bool SendRawText(ClientId client, std::string frame);

  // Sends "41" to a client and closes its websocket. False when it is not connected.
  bool Disconnect(ClientId client);
  // Closes every connection at once (no "41"); the server stays usable.
  void CloseAll();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tools
