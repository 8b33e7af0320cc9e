/*
 * Lays out the client's facts as name and value pairs, once as headers for an HTTP request and
 * once as the query of the socket handshake. Both lists use the same names, so a changed fact
 * usually has to be changed in both.
 */
#include "network/ClientFacts.h"

namespace BrindleCore::Network::API {

NameValueList RequestHeaders(const ClientFacts& facts, const std::string& method, bool gzipped) {
  // Built in place: every request makes one of these lists.
  NameValueList headers;
  // Nine fixed entries and three optional ones make 12, so the list never reallocates; raise the
  // number when adding a header.
  headers.reserve(12);
  headers.emplace_back("x-type", "protobuf");
  headers.emplace_back("content-type", "application/octet-stream");
  headers.emplace_back("x-method", method);
  headers.emplace_back("x-accept-gzip", "1");
  headers.emplace_back("x-platform", facts.platformName);
  headers.emplace_back("x-client-version-name", facts.appVersion);
  headers.emplace_back("x-client-version-code", std::to_string(facts.versionCode));
  headers.emplace_back("User-Agent", facts.userAgent);
  headers.emplace_back("x-device-id", facts.deviceId);
  // Tests presence, not value: a group of 0 is still sent.
  if (facts.userGroup) headers.emplace_back("x-user-group", std::to_string(*facts.userGroup));
  if (!facts.token.empty()) headers.emplace_back("x-token", facts.token);
  if (gzipped) headers.emplace_back("x-gzip", "1");
  return headers;
}

// Unlike the headers, the token entry is present even when the token is empty.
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
