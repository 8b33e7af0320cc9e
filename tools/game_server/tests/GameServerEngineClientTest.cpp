// The game server as the game client's own HTTP stack sees it (engine::HttpRequest on the
// deterministic runtime): the client's twelve headers arrive in their order, repeated
// answer headers come back in theirs, gzip works both ways, and a hung route runs into the
// client's time-out.
#include "ProtocolClient.h"
#include "engine/Http.h"
#include "others.pb.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace P = BrindleCore::Network::API::Protocol;
using game_server_test::Gzip;
using game_server_test::Rc4;
using game_server_test::StartServer;

// Sends hand-built requests through the engine's asynchronous HTTP client, pumps the runtime until
// they end, and then compares what the server recorded with what the client reports. The tests set
// every header and encode the body themselves, so that order and encoding are under their control.
// Set-up and tear-down mirror each other: the runtime comes first and goes last, and the HTTP
// client is shut down before the server it talks to disappears.
class GameServerEngineClientTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    server_ = StartServer();
  }
  void TearDown() override {
    // Ends the client's work while both the server and the runtime are still there.
    engine::HttpClient::Instance().Shutdown();
    server_.reset();
    RuntimeTest::TearDown();
  }

  // Sends the body exactly as given, so compression and cipher are the caller's job. The request
  // is returned however it ended; callers check its State.
  std::shared_ptr<engine::HttpRequest> Post(const std::string& path,
                                            const std::vector<tools::Header>& headers,
                                            const std::string& body, std::chrono::milliseconds timeout) {
    auto request = engine::HttpRequest::Create(engine::HttpMethod::Post, server_->Url() + path);
    for (const auto& header : headers) request->SetHeader(header.name, header.value);
    request->SetBody(std::vector<std::uint8_t>(body.begin(), body.end()));
    request->SetTimeout(timeout);
    request->Send();
    // The 20 seconds exceed the longest time-out passed in, 15 seconds, so a stuck request ends as
    // TimedOut in the client before the pump gives up.
    EXPECT_TRUE(PumpUntil([&request] { return request->IsDone(); }, std::chrono::seconds(20)));
    return request;
  }

  std::unique_ptr<tools::GameServer> server_;
};

TEST_F(GameServerEngineClientTest, ClientHeadersAndRepeatedAnswerHeadersKeepTheirOrder) {
  const std::string key(3000, 'k');
  // Forms an object with one member whose name is 2,000 letters long, 2,006 characters in all.
  const std::string json = R"({")" + std::string(2000, 'v') + R"(":1})";
  server_->SetClientConfig(key, json);
  tools::RouteFault times;
  // The unusable value stands first on purpose, so a client stack that kept only one value or
  // changed their order would be noticed.
  times.headers = {{"x-server-time", "not a number"}, {"x-server-time", "1700000000000"}};
  server_->SetFault("CGetConfig", times);

  const std::vector<tools::Header> headers = {
      {"x-type", "protobuf"},
      {"content-type", "application/octet-stream"},
      {"x-method", "GET"},
      {"x-accept-gzip", "1"},
      {"x-platform", "Google"},
      {"x-client-version-name", "1.0.0"},
      {"x-client-version-code", "7"},
      {"User-Agent", "Brindle/Android/1.0.0"},
      {"x-device-id", "device-1"},
      {"x-user-group", "3"},
      {"x-token", "token-1"},
      {"x-gzip", "1"},
  };
  P::CGetConfig config;
  config.set_route(key);
  // Compressed first, then enciphered. RC4 is its own inverse, so the same helper deciphers the
  // answer below, where the steps run backwards.
  const auto request =
      Post("/client_config", headers, Rc4(Gzip(config.SerializeAsString())), std::chrono::seconds(15));
  // The response is dereferenced below, so the test must stop here if the request did not finish.
  ASSERT_EQ(request->State(), engine::HttpRequestState::Finished);

  // An HTTP stack adds headers of its own, so only names the test sent are kept. The recorded
  // order is untouched, and a header that arrived twice would appear twice and fail the
  // comparison.
  std::vector<tools::Header> seen;
  for (const auto& header : server_->LastRequestHeaders("CGetConfig")) {
    for (const auto& sent : headers) {
      if (sent.name == header.name) seen.push_back(header);
    }
  }
  EXPECT_EQ(seen, headers);

  engine::HttpResponse& response = *request->Response();
  EXPECT_EQ(response.GetHeaderValues("x-server-time"),
            (std::vector<std::string>{"not a number", "1700000000000"}));
  EXPECT_EQ(response.GetFirstHeaderValue("x-errno"), "0");
  EXPECT_EQ(response.GetFirstHeaderValue("x-gzip"), "1");
  std::string inflated;
  std::string error;
  const std::string plain = Rc4(std::string(response.Data().begin(), response.Data().end()));
  ASSERT_TRUE(tools::Gunzip(plain, inflated, error)) << error;
  P::SGetConfig answer;
  ASSERT_TRUE(answer.ParseFromString(inflated));
  // The config is found under the 3,000-letter route key, so a match also shows that the request
  // body arrived whole.
  EXPECT_EQ(answer.config().json(), json);
}

TEST_F(GameServerEngineClientTest, HungRouteRunsIntoTheClientTimeOut) {
  tools::RouteFault hang;
  // The server has to hold the request for longer than the client's 200 ms, or an answer would
  // come before the time-out.
  hang.hang = true;
  server_->SetFault("CHeartBeat", hang);
  const auto request =
      Post("/api/heart_beat", {{"x-method", "GET"}, {"x-token", "t"}}, "", std::chrono::milliseconds(200));
  EXPECT_EQ(request->State(), engine::HttpRequestState::TimedOut);
  // The request did reach the server, and the client did not send it again after timing out.
  EXPECT_EQ(server_->RequestCount("CHeartBeat"), 1u);
}

}  // namespace
