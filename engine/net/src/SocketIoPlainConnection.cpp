// The Socket.IO client's connection without TLS (ws://): its maker and its opening stage.
#include "SocketIoWsOpen.h"

namespace engine::internal {

template class WsConnection<false>;

std::shared_ptr<Connection> MakePlainConnection(boost::asio::io_context& ioc, std::shared_ptr<ClientState> state,
                                                std::uint64_t generation, SocketIoEndpoint endpoint,
                                                SocketIoClientOptions options) {
  return std::make_shared<WsConnection<false>>(ioc, nullptr, std::move(state), generation, std::move(endpoint),
                                               std::move(options));
}

}  // namespace engine::internal
