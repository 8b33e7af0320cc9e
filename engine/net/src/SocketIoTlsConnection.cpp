// The Socket.IO client's connection over TLS (wss://): its maker and its opening stage.
#include "SocketIoWsOpen.h"

namespace engine::internal {

template class WsConnection<true>;

std::shared_ptr<Connection> MakeTlsConnection(boost::asio::io_context& ioc, boost::asio::ssl::context& sslContext,
                                              std::shared_ptr<ClientState> state, std::uint64_t generation,
                                              SocketIoEndpoint endpoint, SocketIoClientOptions options) {
  return std::make_shared<WsConnection<true>>(ioc, &sslContext, std::move(state), generation, std::move(endpoint),
                                              std::move(options));
}

}  // namespace engine::internal
