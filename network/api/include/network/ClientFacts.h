// What the client tells the server about itself on every request and on the push
// channel's handshake, and the two orders in which it is written: the HTTP request headers
// and the handshake's query parameters. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace BrindleCore::Network::API {

struct ClientFacts {
  std::string platformName;  // text form of the build's Platform value ("Google")
  std::string appVersion;
  std::int32_t versionCode = 0;
  std::string userAgent;  // product name "/" platform name "/" application version
  std::string deviceId;
  std::optional<std::int32_t> userGroup;  // only while the common save record is registered
  std::string token;                      // empty when logged out
};

using NameValueList = std::vector<std::pair<std::string, std::string>>;

// The request headers in the order they are set: "x-type", "content-type", "x-method",
// "x-accept-gzip", "x-platform", "x-client-version-name", "x-client-version-code",
// "User-Agent", "x-device-id", then "x-user-group" when there is a group, "x-token" when
// the token is not empty and "x-gzip" when the body is compressed.
NameValueList RequestHeaders(const ClientFacts& facts, const std::string& method, bool gzipped);

// The handshake's query parameters in order: "x-token" (always, empty or not), "x-type",
// "x-encrypted", "x-accept-gzip", "x-platform", "x-client-version-name",
// "x-client-version-code", "x-device-id", "x-user-group" when there is a group, and
// "User-Agent".
NameValueList SocketQuery(const ClientFacts& facts);

}  // namespace BrindleCore::Network::API
