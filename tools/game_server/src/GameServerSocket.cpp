// The game server's Socket.IO side: socket requests served by the HTTP routes' handlers,
// and pushes to every connected client.
#include "BodyCodec.h"
#include "GameServerImpl.h"
#include "tools/GameServer.h"

#include <string>
#include <string_view>

namespace tools {
namespace {

engine::SocketIoBytes Bytes(std::string_view text) { return engine::SocketIoBytes(text.begin(), text.end()); }

// Takes a payload sent as binary or as a string; a value of another type counts as an empty one.
std::string Text(const engine::SocketIoValue& value) {
  if (value.IsBinary()) return std::string(value.AsBinary().begin(), value.AsBinary().end());
  if (value.IsString()) return value.AsString();
  return {};
}

}  // namespace

std::optional<engine::SocketIoArgs> GameServer::Impl::OnSocketEvent(SocketIoServer::ClientId client,
                                                                    const std::string& name,
                                                                    const engine::SocketIoArgs& args) {
  Touch();
  // The event name is both the counting key and the route. The fault's use is spent here, even
  // when the event then gets no answer.
  const std::optional<RouteFault> fault = Count(name, name, nullptr);
  if (fault && (fault->hang || fault->drop)) return std::nullopt;

  RequestContext context{name, {}, {}};
  bool acceptGzip = false;
  // The client's connection query stands in for HTTP headers. The first non-empty x-token wins,
  // and x-accept-gzip counts by its presence, whatever its value.
  if (const auto query = socketIo_->QueryOf(client)) {
    for (const auto& [key, value] : *query) {
      context.headers.push_back({key, value});
      if (key == "x-token" && context.token.empty()) context.token = value;
      if (key == "x-accept-gzip") acceptGzip = true;
    }
  }
  // Missing arguments mean an empty, uncompressed payload, not an error.
  const std::string payload = args.empty() ? std::string() : Text(args[0]);
  const bool compressed = args.size() > 1 && args[1].IsBool() && args[1].AsBool();
  Outcome outcome = ServeUnlessRefused(context, payload, compressed, acceptGzip, fault ? &*fault : nullptr);
  // The route has been served by now, so what its handler changed stays; only the acknowledgement
  // is withheld.
  if (fault && fault->dropAfterServe) return std::nullopt;
  if (fault) ApplyFault(*fault, outcome);
  return engine::SocketIoArgs{static_cast<std::int64_t>(outcome.errnoValue), outcome.errmsg,
                              Bytes(outcome.body), outcome.gzipped};
}

SocketIoServer& GameServer::SocketIo() { return *impl_->socketIo_; }

// Enciphers the message once and sends the same bytes to all clients, without compression. The
// result is what EmitAll returns.
std::size_t GameServer::PushToAll(std::string_view name, const google::protobuf::Message& message) {
  const std::string payload = internal::Cipher(message.SerializeAsString(), impl_->options_.secret);
  return impl_->socketIo_->EmitAll("/push", {std::string(name), Bytes(payload)});
}

}  // namespace tools
