/*
 * Turns the client's URL into the parts a connection needs and builds the request target for its
 * websocket handshake. Parsing works from the left: the scheme decides TLS, the first '/', '?' or
 * '#' ends the authority, and the authority splits into host and port. A part that fails its check
 * rejects the whole URL. The path is checked but neither decoded nor re-encoded, so the target
 * builder can put it before the query unchanged, while query names and values are encoded there.
 */
#include "SocketIoUrl.h"

#include "engine/Text.h"

#include <cctype>
#include <charconv>

namespace engine {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

void AppendEncoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    // std::isalnum needs a non-negative value, and so do the table lookups below. A space (0x20)
    // becomes "%20"; a two-byte UTF-8 character becomes two escapes, such as "%C3%A9".
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0x0F];
    }
  }
}

// RFC 3986 path characters: unreserved, sub-delims, ':', '@', '/' and "%XX" escapes.
bool IsValidPath(std::string_view path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto u = static_cast<unsigned char>(path[i]);
    if (u == '%') {
      // The length test comes first so that both digits can be read: "%4" at the end has i + 2 ==
      // size and is refused.
      if (i + 2 >= path.size() || !std::isxdigit(static_cast<unsigned char>(path[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
        return false;
      }
      i += 2;
      continue;
    }
    if (u >= 0x80 || !(std::isalnum(u) ||
                       std::string_view("-._~!$&'()*+,;=:@/").find(path[i]) != std::string_view::npos)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<SocketIoEndpoint> ParseSocketIoUrl(std::string_view url) {
  SocketIoEndpoint endpoint;
  if (StartsWithNoCase(url, "https://")) {
    endpoint.tls = true;
    url.remove_prefix(8);
  } else if (StartsWithNoCase(url, "http://")) {
    url.remove_prefix(7);
  } else {
    return std::nullopt;
  }
  std::size_t slash = url.find_first_of("/?#");
  std::string_view authority = url.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : url.substr(slash);
  if (!IsValidPath(path)) return std::nullopt;  // '?' and '#' included
  if (authority.find('@') != std::string_view::npos) return std::nullopt;

  std::string_view host;
  std::string_view port;
  // An IPv6 literal has colons of its own, so its port is looked for only after ']': "[::1]:8080"
  // gives "::1" and "8080".
  if (!authority.empty() && authority[0] == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return std::nullopt;
      port = rest.substr(1);
    }
  } else {
    std::size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  for (char c : host) {
    auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || c == '-' || c == '.' || c == ':' || c == '_')) return std::nullopt;
  }
  if (port.empty()) {
    port = endpoint.tls ? "443" : "80";
  } else {
    // The number must use up the whole text: "80x" stops early, and "70000" converts but is out of
    // range.
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) return std::nullopt;
  }
  endpoint.host = std::string(host);
  endpoint.port = std::string(port);
  bool defaultPort = port == (endpoint.tls ? "443" : "80");
  std::string bracketed = host.find(':') != std::string_view::npos ? "[" + endpoint.host + "]" : endpoint.host;
  endpoint.hostHeader = defaultPort ? bracketed : bracketed + ":" + endpoint.port;
  // A lone "/" keeps the default path; "/game" becomes "/game/".
  if (path.size() > 1) {
    endpoint.path = std::string(path);
    if (endpoint.path.back() != '/') endpoint.path += '/';
  }
  return endpoint;
}

std::string SocketIoTarget(std::string_view path,
                           const std::vector<std::pair<std::string, std::string>>& query) {
  std::string target(path);
  target += '?';
  for (const auto& [name, value] : query) {
    AppendEncoded(target, name);
    target += '=';
    AppendEncoded(target, value);
    // The '&' after each pair joins it to the fixed parameters, so an empty query needs no special
    // case.
    target += '&';
  }
  target += "EIO=4&transport=websocket";
  return target;
}

}  // namespace engine
