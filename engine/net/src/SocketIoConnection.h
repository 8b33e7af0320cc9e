// What the Socket.IO client shares with its connections: the client's state on the main
// thread, and the connection interface with its two makers (plain and TLS), which live in
// separate sources since each instantiates the websocket code for its stream.
#pragma once

#include "SocketIoUrl.h"
#include "engine/SocketIo.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace engine::internal {

// What the main thread knows of the client. Used on the main thread only; the I/O thread
// only carries the pointer into the closures it posts.
struct ClientState {
  SocketIoClient::Handlers handlers;
  bool alive = true;  // false once the client's destructor started
  std::uint64_t generation = 0;
  bool connected = false;
  bool closedByCaller = false;
  std::uint64_t nextAckId = 0;
  struct PendingAck {
    std::uint64_t generation;
    std::function<void(const SocketIoArgs&)> callback;
  };
  std::map<std::uint64_t, PendingAck> acks;
};

inline void DropAcksOf(ClientState& state, std::uint64_t generation) {
  std::erase_if(state.acks, [generation](const auto& entry) { return entry.second.generation == generation; });
}

// One connection attempt and, when it succeeds, the connection. Its members are used on
// the I/O thread only; the main thread reaches it through the posting methods.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  virtual ~Connection() = default;
  virtual void Start() = 0;
  // Ends the connection as the caller asked: "41" when connected, then a websocket close.
  virtual void Close() = 0;
  // Ends at once, reporting nothing (the client is going away).
  virtual void Abort() = 0;
  virtual void Send(SocketIoFrames frames) = 0;
};

// A connection attempt to `endpoint` under `generation`, run on `ioc` (the I/O thread).
// The TLS one verifies the server's certificate and host with `sslContext`, which outlives it.
std::shared_ptr<Connection> MakePlainConnection(boost::asio::io_context& ioc, std::shared_ptr<ClientState> state,
                                                std::uint64_t generation, SocketIoEndpoint endpoint,
                                                SocketIoClientOptions options);
std::shared_ptr<Connection> MakeTlsConnection(boost::asio::io_context& ioc, boost::asio::ssl::context& sslContext,
                                              std::shared_ptr<ClientState> state, std::uint64_t generation,
                                              SocketIoEndpoint endpoint, SocketIoClientOptions options);

}  // namespace engine::internal
