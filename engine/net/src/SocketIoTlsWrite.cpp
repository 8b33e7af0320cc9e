// The writing stage of the Socket.IO client's connection over TLS (wss://).
#include "SocketIoWsWrite.h"

namespace engine::internal {

BRINDLE_SOCKETIO_WS_WRITE_STAGE(true)

}  // namespace engine::internal
