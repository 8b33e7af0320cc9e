// The writing stage of the Socket.IO client's connection without TLS (ws://).
#include "SocketIoWsWrite.h"

namespace engine::internal {

BRINDLE_SOCKETIO_WS_WRITE_STAGE(false)

}  // namespace engine::internal
