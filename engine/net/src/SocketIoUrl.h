// The push channel's handshake address: splitting an http(s) URL into host, port and TLS
// flag, and building the "/socket.io/" target with its query. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

struct SocketIoEndpoint {
  bool tls = false;
  std::string host;  // without brackets for an IPv6 literal
  std::string port;  // decimal
  std::string hostHeader;  // host[:port] as the Host header wants it
};

// "http://host[:port][/]" or "https://..."; nullopt for another scheme, an empty host, a
// bad port, or a path other than "/".
std::optional<SocketIoEndpoint> ParseSocketIoUrl(std::string_view url);

// "/socket.io/?k1=v1&...&EIO=4&transport=websocket", names and values percent-encoded
// (everything but A-Z a-z 0-9 - . _ ~).
std::string SocketIoTarget(const std::vector<std::pair<std::string, std::string>>& query);

}  // namespace engine
