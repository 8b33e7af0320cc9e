// The handshake stage of the Socket.IO client's connection over TLS (wss://).
#include "SocketIoWsHandshake.h"

namespace engine::internal {

BRINDLE_SOCKETIO_WS_HANDSHAKE_STAGE(true)

}  // namespace engine::internal
