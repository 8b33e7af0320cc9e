// The push channel's handshake address: splitting an http(s) URL into host, port, TLS
// flag and Engine.IO path, and building the handshake target with its query. Pure
// functions; any thread.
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
  std::string path = "/socket.io/";  // the Engine.IO path; starts and ends with "/"
};

// "http://host[:port][/path]" or "https://...". The URL's path is the Engine.IO path, kept
// as written ("/game/socket.io/"); "/socket.io/" when the URL has none or only "/", and a
// final "/" is added when it is missing. nullopt for another scheme, user information, an
// empty host, a bad port, a query or fragment, or a path character that a URL path cannot
// hold unencoded.
std::optional<SocketIoEndpoint> ParseSocketIoUrl(std::string_view url);

// `path` + "?k1=v1&...&EIO=4&transport=websocket", names and values percent-encoded
// (everything but A-Z a-z 0-9 - . _ ~).
std::string SocketIoTarget(std::string_view path,
                           const std::vector<std::pair<std::string, std::string>>& query);

}  // namespace engine
