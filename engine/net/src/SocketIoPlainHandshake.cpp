// The handshake stage of the Socket.IO client's connection without TLS (ws://).
#include "SocketIoWsHandshake.h"

namespace engine::internal {

BRINDLE_SOCKETIO_WS_HANDSHAKE_STAGE(false)

}  // namespace engine::internal
