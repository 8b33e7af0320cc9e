/*
 * Checks the two name/value lists built from one ClientFacts value: the headers of a request and
 * the query of a socket connection. Both tests fill the facts through the same helper and compare
 * in order, so a moved entry fails just as a wrong value does. The two lists treat an empty token
 * differently, which is why each is tested with and without one.
 */
#include "network/ClientFacts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using BrindleCore::Network::API::ClientFacts;
using BrindleCore::Network::API::NameValueList;
using BrindleCore::Network::API::RequestHeaders;
using BrindleCore::Network::API::SocketQuery;

// Only the group and the token vary between tests. The other values are repeated literally in the
// expected lists, so a change here must be made there too.
ClientFacts Facts(std::optional<std::int32_t> group, std::string token) {
  ClientFacts facts;
  facts.platformName = "Google";
  facts.appVersion = "1.2.3";
  facts.versionCode = 45;
  facts.userAgent = "Brindle/Google/1.2.3";
  facts.deviceId = "device-1";
  facts.userGroup = group;
  facts.token = std::move(token);
  return facts;
}

std::vector<std::string> Names(const NameValueList& list) {
  std::vector<std::string> names;
  for (const auto& [name, value] : list) names.push_back(name);
  return names;
}

TEST(ClientFactsTest, RequestHeadersComeInTheirFixedOrderWithTheOptionalOnesLast) {
  const std::vector<std::string> fixed = {"x-type",       "content-type",          "x-method",
                                          "x-accept-gzip", "x-platform",           "x-client-version-name",
                                          "x-client-version-code", "User-Agent",   "x-device-id"};
  struct Case {
    std::optional<std::int32_t> group;
    std::string token;
    bool gzipped;
    std::vector<std::string> optional;
  };
  for (const Case& c : {Case{std::nullopt, "", false, {}}, Case{7, "", false, {"x-user-group"}},
                        Case{std::nullopt, "tok", true, {"x-token", "x-gzip"}},
                        Case{-2, "tok", true, {"x-user-group", "x-token", "x-gzip"}}}) {
    // The 999 only labels a case without a group in the failure text; no case uses it as a real
    // group.
    SCOPED_TRACE(testing::Message() << "group " << c.group.value_or(999) << ", token '" << c.token << "', gzip "
                                    << c.gzipped);
    const NameValueList headers = RequestHeaders(Facts(c.group, c.token), "PUT", c.gzipped);
    std::vector<std::string> expected = fixed;
    expected.insert(expected.end(), c.optional.begin(), c.optional.end());
    EXPECT_EQ(Names(headers), expected);
  }
  // The loop compares names alone, so this call checks the values. Group -2 must arrive as "-2": a
  // group is left out when the optional is empty, not when it is negative.
  const NameValueList headers = RequestHeaders(Facts(-2, "tok"), "PUT", true);
  const NameValueList expected = {
      {"x-type", "protobuf"},           {"content-type", "application/octet-stream"},
      {"x-method", "PUT"},              {"x-accept-gzip", "1"},
      {"x-platform", "Google"},         {"x-client-version-name", "1.2.3"},
      {"x-client-version-code", "45"},  {"User-Agent", "Brindle/Google/1.2.3"},
      {"x-device-id", "device-1"},      {"x-user-group", "-2"},
      {"x-token", "tok"},               {"x-gzip", "1"},
  };
  EXPECT_EQ(headers, expected);
}

TEST(ClientFactsTest, TheSocketQueryAlwaysLeadsWithTheTokenAndEndsWithTheUserAgent) {
  const NameValueList expected = {
      {"x-token", ""},
      {"x-type", "protobuf"},
      {"x-encrypted", "true"},
      {"x-accept-gzip", "1"},
      {"x-platform", "Google"},
      {"x-client-version-name", "1.2.3"},
      {"x-client-version-code", "45"},
      {"x-device-id", "device-1"},
      {"User-Agent", "Brindle/Google/1.2.3"},
  };
  // An empty token keeps its entry here, while RequestHeaders leaves x-token out for the same
  // facts.
  EXPECT_EQ(SocketQuery(Facts(std::nullopt, "")), expected);
  NameValueList withGroup = expected;
  withGroup[0].second = "tok";
  // Inserting before the last element puts the group between x-device-id and User-Agent, which has
  // to stay last.
  withGroup.insert(withGroup.end() - 1, {"x-user-group", "3"});
  EXPECT_EQ(SocketQuery(Facts(3, "tok")), withGroup);
}

}  // namespace
