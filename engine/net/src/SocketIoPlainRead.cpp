// The reading stage of the Socket.IO client's connection without TLS (ws://).
#include "SocketIoWsRead.h"

namespace engine::internal {

BRINDLE_SOCKETIO_WS_READ_STAGE(false)

}  // namespace engine::internal
