// The reading stage of the Socket.IO client's connection over TLS (wss://).
#include "SocketIoWsRead.h"

namespace engine::internal {

BRINDLE_SOCKETIO_WS_READ_STAGE(true)

}  // namespace engine::internal
