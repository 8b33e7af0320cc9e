// The game server's Socket.IO endpoint on the HTTP port, driven by the engine's Socket.IO
// client: pushes, socket requests with their acknowledgements (gzip above 1024 bytes, the
// token from the query, faults), and the handshake query seen by the server.
#include "ProtocolClient.h"
#include "engine/SocketIo.h"
#include "others.pb.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace P = BrindleCore::Network::API::Protocol;
using game_server_test::Rc4;
using game_server_test::StartServer;

// These two copy by length, not up to a terminator, so the zero bytes that encrypted payloads may
// contain survive in both directions.
std::string Text(const engine::SocketIoBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
engine::SocketIoBytes Bytes(std::string_view text) { return engine::SocketIoBytes(text.begin(), text.end()); }

// Each test gets its own server, while the client can be replaced within a test by calling Connect
// again. The client's callbacks write into the fixture and into locals, and the tests wait for
// them with PumpUntil before they look at the results.
class GameServerSocketTest : public testsupport::RuntimeTest {
 protected:
  // The handler receives references, so name and arguments are copied to be readable after the
  // callback has returned.
  struct Event {
    std::string name;
    engine::SocketIoArgs args;
  };

  void SetUp() override {
    RuntimeTest::SetUp();
    server_ = StartServer();
    server_->SetClientConfig("campaigns_group", R"({"spring":3})");
  }
  // Teardown runs against the order of setup: the client goes first, as it is connected to the
  // server and its handler captures this fixture, then the server, then the runtime of the base
  // class.
  void TearDown() override {
    client_.reset();
    server_.reset();
    RuntimeTest::TearDown();
  }

  // Connects with the client's query; true once the server accepted "/".
  bool Connect(std::vector<std::pair<std::string, std::string>> query) {
    // Assigning here destroys any previous client, which lets a table-driven test reconnect to the
    // same server with a different query for each case.
    client_ = std::make_unique<engine::SocketIoClient>(engine::SocketIoClient::Handlers{
        .onConnect = {},
        .onDisconnect = {},
        .onError = {},
        .onEvent =
            [this](std::uint64_t, const std::string& name, const engine::SocketIoArgs& args) {
              events_.push_back({name, args});
            },
    });
    engine::SocketIoClientOptions options;
    options.url = server_->Url();
    options.query = std::move(query);
    client_->Connect(std::move(options));
    // Connecting is asynchronous, so success is known only after pumping. A false result means the
    // deadline passed, and callers stop on it with ASSERT_TRUE.
    return PumpUntil([this] { return client_->IsConnected(); });
  }

  // Sends `request` as a socket request and returns the acknowledgement, or nullopt when
  // none came within the pump's deadline.
  std::optional<engine::SocketIoArgs> Request(const std::string& name,
                                              const google::protobuf::Message& request) {
    std::optional<engine::SocketIoArgs> ack;
    // The message is serialized and then encrypted. RC4 is symmetric, so the same helper encrypts
    // the request here and decrypts answers and pushes in the tests.
    const bool sent = client_->Emit(name, {Bytes(Rc4(request.SerializeAsString())), false},
                                    [&ack](const engine::SocketIoArgs& args) { ack = args; });
    EXPECT_TRUE(sent);
    // The pump's result isn't needed: if time runs out, ack is still empty, and that is what the
    // caller checks.
    PumpUntil([&ack] { return ack.has_value(); }, std::chrono::seconds(5));
    return ack;
  }

  std::unique_ptr<tools::GameServer> server_;
  std::unique_ptr<engine::SocketIoClient> client_;
  std::vector<Event> events_;
};

TEST_F(GameServerSocketTest, PushesReachConnectedClients) {
  ASSERT_TRUE(Connect({{"x-token", "token-1"}, {"x-type", "protobuf"}}));
  const auto clients = server_->SocketIo().Clients();
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_EQ(server_->SocketIo().QueryOf(clients.front())->front(),
            (std::pair<std::string, std::string>("x-token", "token-1")));

  P::SHeartBeat push;
  push.set_timestamp(42);
  // PushToAll returns how many clients it sent to, here the single connected one. The message
  // arrives as an event called "/push" whose arguments are the message name and the encrypted
  // body.
  EXPECT_EQ(server_->PushToAll("SHeartBeat", push), 1u);
  // The push travels over the socket after PushToAll has returned, so front() may be read only
  // once the event has arrived.
  ASSERT_TRUE(PumpUntil([this] { return !events_.empty(); }));
  const Event& event = events_.front();
  EXPECT_EQ(event.name, "/push");
  ASSERT_EQ(event.args.size(), 2u);
  EXPECT_EQ(event.args[0].AsString(), "SHeartBeat");
  P::SHeartBeat received;
  ASSERT_TRUE(received.ParseFromString(Rc4(Text(event.args[1].AsBinary()))));
  EXPECT_EQ(received.timestamp(), 42u);
}

TEST_F(GameServerSocketTest, SocketRequestsAreAcknowledged) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> query;
    std::string configJson;
    std::optional<tools::RouteFault> fault;
    std::int64_t errnoValue;
    bool compressed;
    bool parses;
  };
  tools::RouteFault servedFirst;
  servedFirst.errnoValue = 50;
  servedFirst.errmsg = "conflict";
  servedFirst.serveFirst = true;
  tools::RouteFault corrupt;
  corrupt.corruptBody = true;
  // With the limit of 1024 bytes, {"a":1} stays plain even for a client that accepts gzip, while
  // 2000 characters are compressed, but only if the query has x-accept-gzip. The config is carried
  // as plain text, so a run of 'j' that isn't JSON will do.
  const std::vector<Case> cases = {
      {"short answer",
       {{"x-token", "t"}, {"x-accept-gzip", "1"}},
       R"({"a":1})",
       std::nullopt,
       0,
       false,
       true},
      {"long answer compressed",
       {{"x-token", "t"}, {"x-accept-gzip", "1"}},
       std::string(2000, 'j'),
       std::nullopt,
       0,
       true,
       true},
      {"long answer, gzip not accepted",
       {{"x-token", "t"}},
       std::string(2000, 'j'),
       std::nullopt,
       0,
       false,
       true},
      {"server error served first keeps the answer", {{"x-token", "t"}}, "{}", servedFirst, 50, false, true},
      {"corrupt payload", {{"x-token", "t"}}, "{}", corrupt, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Connect(c.query));
    // The server is shared by all cases, so the config and the fault are set before each request,
    // and the fault is cleared after it so that it can't reach the next case.
    server_->SetClientConfig("campaigns_group", c.configJson);
    if (c.fault) server_->SetFault("CGetConfig", *c.fault);
    P::CGetConfig request;
    request.set_route("campaigns_group");
    const auto ack = Request("CGetConfig", request);
    server_->ClearFaults();
    ASSERT_TRUE(ack.has_value());
    // The acknowledgement holds, in order, the error number, the error text, the encrypted body
    // and a flag that tells whether the body is gzipped.
    ASSERT_EQ(ack->size(), 4u);
    EXPECT_EQ((*ack)[0].AsInteger(), c.errnoValue);
    EXPECT_EQ((*ack)[1].AsString(), c.fault ? c.fault->errmsg : "");
    EXPECT_EQ((*ack)[3].AsBool(), c.compressed);
    // Decryption comes before inflating because the server compresses first and encrypts the
    // result. Gunzip on the encrypted bytes would fail.
    std::string plain = Rc4(Text((*ack)[2].AsBinary()));
    if (c.compressed) {
      std::string inflated;
      std::string error;
      ASSERT_TRUE(tools::Gunzip(plain, inflated, error)) << error;
      plain = inflated;
    }
    P::SGetConfig answer;
    // The corrupt case reports error number 0 and still has a body that doesn't parse, so the
    // error number alone doesn't prove an answer usable.
    ASSERT_EQ(answer.ParseFromString(plain), c.parses);
    if (c.parses) {
      EXPECT_EQ(answer.config().json(), c.configJson);
    }
  }
  // The count runs across reconnects and includes the requests answered with a fault, so five
  // cases give five.
  EXPECT_EQ(server_->RequestCount("CGetConfig"), cases.size());
}

// As over HTTP: a failure refuses the request before its handler runs (the route's empty
// answer), unless the fault serves it first.
TEST_F(GameServerSocketTest, AFailureRefusesASocketRequestUnlessServedFirst) {
  ASSERT_TRUE(Connect({{"x-token", "t"}}));
  std::atomic<int> served = 0;  // the handler runs on the Socket.IO server's thread
  server_->SetRoute("CGetConfig", [&served](google::protobuf::Message&, const tools::RequestContext&) {
    ++served;
    auto answer = std::make_unique<P::SGetConfig>();
    answer->mutable_config()->set_json("served");
    // The handler itself reports 0, yet the acknowledgement must carry 50: the fault's number
    // replaces the handler's while the body is kept.
    return tools::RouteResult{0, "", std::move(answer)};
  });
  for (const bool serveFirst : {false, true}) {
    SCOPED_TRACE(serveFirst ? "served first" : "refused");
    // One counter serves both passes, so it is reset to let each pass expect exactly 0 or 1.
    served = 0;
    tools::RouteFault fault;
    fault.errnoValue = 50;
    fault.serveFirst = serveFirst;
    server_->SetFault("CGetConfig", fault);
    const auto ack = Request("CGetConfig", P::CGetConfig());
    ASSERT_TRUE(ack.has_value());
    ASSERT_EQ(ack->size(), 4u);
    EXPECT_EQ((*ack)[0].AsInteger(), 50);
    // The acknowledgement has already arrived, so the handler has run by now if it was going to.
    EXPECT_EQ(served, serveFirst ? 1 : 0);
    P::SGetConfig answer;
    ASSERT_TRUE(answer.ParseFromString(Rc4(Text((*ack)[2].AsBinary()))));
    EXPECT_EQ(answer.config().json(), serveFirst ? "served" : "");
  }
}

TEST_F(GameServerSocketTest, SocketRequestErrors) {
  // No x-token is sent, which is what makes the heartbeat fail with 16. The other two events give
  // 4 under the same connection, so an unknown or unhandled route is reported as such and not as a
  // missing login.
  ASSERT_TRUE(Connect({{"x-type", "protobuf"}}));
  struct Case {
    const char* name;
    std::string event;
    std::int64_t errnoValue;
  };
  const std::vector<Case> cases = {
      {"login route without a token", "CHeartBeat", 16},
      {"no such request class", "CNothing", 4},
      {"route without a handler", "CListAnnouncements", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every event carries a CHeartBeat body, whatever its name, since the expected errors depend
    // on the event name and the token alone.
    const auto ack = Request(c.event, P::CHeartBeat());
    ASSERT_TRUE(ack.has_value());
    EXPECT_EQ((*ack)[0].AsInteger(), c.errnoValue);
    EXPECT_TRUE((*ack)[2].AsBinary().empty());
  }
}

}  // namespace
