/*
 * Lays out the same client facts as name/value pairs in two forms, headers for an HTTP request and
 * a query for a socket. The values go in as they stand, without escaping. The forms differ in the
 * token: the headers leave an empty one out, while the query carries x-token even when it is
 * empty.
 */
#include "network/ClientFacts.h"

namespace BrindleCore::Network::API {

NameValueList RequestHeaders(const ClientFacts& facts, const std::string& method, bool gzipped) {
  NameValueList headers = {
      {"x-type", "protobuf"},
      {"content-type", "application/octet-stream"},
      {"x-method", method},
      {"x-accept-gzip", "1"},
      {"x-platform", facts.platformName},
      {"x-client-version-name", facts.appVersion},
      {"x-client-version-code", std::to_string(facts.versionCode)},
      {"User-Agent", facts.userAgent},
      {"x-device-id", facts.deviceId},
  };
  // Presence is tested, not the value, so group 0 is still sent as "0".
  if (facts.userGroup) headers.emplace_back("x-user-group", std::to_string(*facts.userGroup));
  if (!facts.token.empty()) headers.emplace_back("x-token", facts.token);
  if (gzipped) headers.emplace_back("x-gzip", "1");
  return headers;
}

NameValueList SocketQuery(const ClientFacts& facts) {
  NameValueList query = {
      {"x-token", facts.token},
      {"x-type", "protobuf"},
      {"x-encrypted", "true"},
      {"x-accept-gzip", "1"},
      {"x-platform", facts.platformName},
      {"x-client-version-name", facts.appVersion},
      {"x-client-version-code", std::to_string(facts.versionCode)},
      {"x-device-id", facts.deviceId},
  };
  if (facts.userGroup) query.emplace_back("x-user-group", std::to_string(*facts.userGroup));
  query.emplace_back("User-Agent", facts.userAgent);
  return query;
}

}  // namespace BrindleCore::Network::API
