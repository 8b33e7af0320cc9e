/*
 * Tests the client's Socket.IO channel against a local server: connecting, receiving pushes,
 * reconnecting and sending requests that are answered by acknowledgement. PushChannelTest logs the
 * account in and waits for a connection in Connect; the returned client id is then used to push to
 * that connection. Payloads pass through Enciphered, the server's side of the encoding.
 * SocketRequestTest adds one route with the scheme wss, so that requests take the channel. Frames
 * pumped by PumpFor take no time, so time-outs and the reconnect timer move only at Step.
 */
#include "LoopbackFixture.h"
#include "core/EventManager.h"
#include "core/RC4.h"
#include "core/SDKEvents/ConnectionEvents.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "protocol/APIConfig.h"
#include "testsupport/CapturingLogSink.h"

#include "others.pb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace networktest;
using API::LoginStatus;
using API::Protocol::BiEventCommon;
using API::Protocol::CGetConfig;
using API::Protocol::SGetConfig;
using API::Protocol::SHeartBeat;
using engine::LogType;
using engine::SocketIoArgs;
using engine::SocketIoBytes;
using engine::SocketIoValue;

// Serializes, optionally compresses, then enciphers; the receiver has to undo the steps in the
// reverse order. Compression comes before the cipher because enciphered bytes hardly shrink.
SocketIoBytes Enciphered(const google::protobuf::Message& message, bool gzip = false) {
  const std::string plain = message.SerializeAsString();
  SocketIoBytes bytes(plain.begin(), plain.end());
  if (gzip) bytes = API::Gzip(bytes);
  const std::vector<std::uint8_t> key(kSecret, kSecret + std::char_traits<char>::length(kSecret));
  return RC4::Encrypt(key, bytes);
}

SHeartBeat Beat(std::uint64_t timestamp) {
  SHeartBeat beat;
  beat.set_timestamp(timestamp);
  return beat;
}

class PushChannelTest : public LoopbackTest {
 protected:
  void SetUp() override {
    // Must be set before the base SetUp, which writes it to the settings file. The login is
    // scripted after that but before the first Client() call, since a client created while logged
    // out does not connect.
    socketEnabled_ = true;
    LoopbackTest::SetUp();
    login_->status = LoginStatus::LOGIN;
    login_->tokenText = "tok-1";
  }

  // Creates the client (which connects while logged in) and waits for the connection.
  tools::SocketIoServer::ClientId Connect() {
    // Both ends are asked, because the two sides can see the connection at different moments.
    // Returns 0 if no client turned up, after the expectation has already failed.
    EXPECT_TRUE(PumpFor([&] { return Client().WebsocketConnted() && sockets_.Clients().size() == 1; }));
    const auto clients = sockets_.Clients();
    return clients.empty() ? 0 : clients.front();
  }

  void Push(tools::SocketIoServer::ClientId client, std::string name, std::optional<SocketIoBytes> payload) {
    SocketIoArgs args{SocketIoValue(std::move(name))};
    if (payload) args.emplace_back(std::move(*payload));
    ASSERT_TRUE(sockets_.Emit(client, "/push", args));
  }
};

TEST_F(PushChannelTest, ConnectsWhileLoggedInAndAnnouncesTheConnection) {
  int connectedEvents = 0;
  auto subscription = BrindleCore::EventManager::Instance().Subscribe<BrindleCore::SDKEvents::SocketIOConnected>(
      [&](const BrindleCore::SDKEvents::SocketIOConnected&) { ++connectedEvents; });
  const auto client = Connect();
  EXPECT_EQ(connectedEvents, 1);
  EXPECT_EQ(analytics_->gameEvents, std::vector{BiEventCommon::COMMON_GAME_EVENT_TYPE_SOCKET_IO_CONNECTED});

  const auto query = sockets_.QueryOf(client);
  ASSERT_TRUE(query.has_value());
  std::vector<std::string> names;
  for (const auto& [name, value] : *query) names.push_back(name);
  const std::vector<std::string> expected = {"x-token",       "x-type",     "x-encrypted",
                                             "x-accept-gzip", "x-platform", "x-client-version-name",
                                             "x-client-version-code", "x-device-id", "User-Agent"};
  ASSERT_GE(names.size(), expected.size());
  // Only the leading names are compared, in order, so further query entries may follow them. Index
  // 0 is x-token and index 2 is x-encrypted.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + expected.size()), expected);
  EXPECT_EQ((*query)[0].second, "tok-1");
  EXPECT_EQ((*query)[2].second, "true");
  BrindleCore::EventManager::Instance().Unsubscribe<BrindleCore::SDKEvents::SocketIOConnected>(subscription);
}

TEST_F(PushChannelTest, AServerUrlWithAPathKeepsItInFrontOfTheSocketIoPath) {
  tools::SocketIoServerOptions options;
  options.path = "/game/socket.io/";
  tools::SocketIoServer underPath(options);
  const std::uint16_t port = underPath.Listen();
  // The client has not been created yet, so it picks up this URL. The second server listens under
  // /game/socket.io/, which a client that dropped the URL's path would not ask for.
  WriteSettings(timeoutSeconds_, true, "http://127.0.0.1:" + std::to_string(port) + "/game");
  ASSERT_TRUE(PumpFor([&] { return Client().WebsocketConnted() && underPath.Clients().size() == 1; }));
  EXPECT_EQ(underPath.QueryOf(underPath.Clients().front())->front().second, "tok-1");
  EXPECT_TRUE(sockets_.Clients().empty());
}

TEST_F(PushChannelTest, PushesReachTheirFirstHandlerAndUnreadablePushesAreDropped) {
  testsupport::CapturingLogSink log(false);
  std::vector<std::uint64_t> first;
  int second = 0;
  // The first handler stays in place, whatever the log line says: all three readable beats go to
  // it and second remains 0.
  Client().OnPush<SHeartBeat>([&](const SHeartBeat& beat) { first.push_back(beat.timestamp()); });
  Client().OnPush<SHeartBeat>([&](const SHeartBeat&) { ++second; });
  EXPECT_TRUE(log.Contains(LogType::Log, "push callback duplicated, replacing..."));
  const auto client = Connect();

  Push(client, "SHeartBeat", Enciphered(Beat(77)));
  Push(client, "SGetConfig", Enciphered(SGetConfig()));      // no handler
  Push(client, "SHeartBeat", SocketIoBytes{1, 2, 3, 4, 5});  // not a valid encoding
  Push(client, "SHeartBeat", std::nullopt);                  // no attachment: an empty message
  Push(client, "SHeartBeat", Enciphered(Beat(78)));
  ASSERT_TRUE(sockets_.Emit(client, "/debug", {SocketIoValue("hello")}));
  // Of the five pushes three reach the handler: 77, the empty message with the default timestamp
  // 0, and 78. That 78 still arrives after the broken one shows that a dropped push does not end
  // the channel.
  ASSERT_TRUE(PumpFor([&] { return first.size() == 3; }));
  EXPECT_EQ(first, (std::vector<std::uint64_t>{77, 0, 78}));
  EXPECT_EQ(second, 0);
  EXPECT_TRUE(log.Contains(LogType::Error, "websocket push SGetConfig no callbacks"));
  EXPECT_TRUE(log.Contains(LogType::Error, "websocket push SHeartBeat dropped"));
  ASSERT_TRUE(PumpFor([&] { return log.Contains(LogType::Log, "websocket debug: hello"); }));
  EXPECT_TRUE(Client().WebsocketConnted());
  EXPECT_EQ(sockets_.Clients(), std::vector{client});
}

TEST_F(PushChannelTest, ADroppedConnectionIsOpenedAgainAtOnceWithTheCurrentToken) {
  std::vector<std::uint64_t> beats;
  Client().OnPush<SHeartBeat>([&](const SHeartBeat& beat) { beats.push_back(beat.timestamp()); });
  const auto first = Connect();

  struct Case {
    const char* what;
    std::function<void(tools::SocketIoServer::ClientId)> drop;
  };
  // Each case ends the connection in another way. The third also changes the token first, so the
  // final check can tell whether the new connection reads the login state afresh.
  const std::vector<Case> cases = {
      {"server disconnect", [&](auto client) { EXPECT_TRUE(sockets_.Disconnect(client)); }},
      {"transport closed", [&](auto) { sockets_.CloseAll(); }},
      {"client closes for a new token", [&](auto) {
         login_->tokenText = "tok-2";
         Client().CloseWebsocket();
       }},
  };
  auto current = first;
  std::size_t disconnects = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.drop(current);
    ++disconnects;
    // The id must differ from the old one, since the server may still list the old connection at
    // first. No game time passes here, so the ten-second timer cannot be what reconnects.
    ASSERT_TRUE(PumpFor([&] {
      const auto clients = sockets_.Clients();
      return Client().WebsocketConnted() && clients.size() == 1 && clients.front() != current;
    }));
    current = sockets_.Clients().front();
    const auto disconnected = std::count(analytics_->gameEvents.begin(), analytics_->gameEvents.end(),
                                         BiEventCommon::COMMON_GAME_EVENT_TYPE_SOCKET_IO_DISCONNECTED);
    EXPECT_EQ(static_cast<std::size_t>(disconnected), disconnects);
    // The beat goes to the handler registered before the first connection, so handlers have to
    // survive a reconnect.
    Push(current, "SHeartBeat", Enciphered(Beat(disconnects)));
    ASSERT_TRUE(PumpFor([&] { return beats.size() == disconnects; }));
  }
  EXPECT_EQ(sockets_.QueryOf(current)->front().second, "tok-2");
}

TEST_F(PushChannelTest, WhileLoggedOutNothingConnectsAndTheTimerRetriesAfterTenSeconds) {
  login_->status = LoginStatus::LOGOUT;
  Client();
  // The timer fires when more than ten seconds have passed: at 11 s here, which starts a new wait.
  // Ten more steps give exactly 10.0 s, and the half-second step gives 10.5 s and so the attempt
  // that connects.
  Step(11, 1.0f);  // the timer's attempt finds the account logged out
  EXPECT_FALSE(Client().WebsocketConnted());
  login_->status = LoginStatus::LOGIN;
  Step(10, 1.0f);  // 10.0 s since the last attempt: not yet more than ten
  Step(1, 0.5f);
  Connect();
}

// Socket requests: a route with the scheme "wss" goes over the connected channel and is
// answered by an acknowledgement.
class SocketRequestTest : public PushChannelTest {
 protected:
  void SetUp() override {
    PushChannelTest::SetUp();
    // Sets a time-out of one second and keeps the socket on. The route table is emptied below
    // before CGetConfig is added, so the wss entry is the only one in it.
    WriteSettings(1, true);
    auto& routes = API::APIConfig::APIEntries();
    routes.ClearForTesting();
    API::APIEntry entry;
    entry.uri = "/client_config";
    entry.method = "GET";
    entry.scheme = "wss";
    entry.timeout = 1;
    entry.ignoreAuth = true;
    routes.Add("CGetConfig", entry);
  }
};

TEST_F(SocketRequestTest, AcknowledgementsAnswerRequestsAndErrorsFollowTheirNumber) {
  struct Seen {
    std::mutex mutex;
    std::vector<std::string> routes;  // Guarded by mutex
  };
  // Shared with the handler, because sockets_ belongs to the fixture and can call it after this
  // test body has ended.
  auto seen = std::make_shared<Seen>();
  sockets_.SetEventHandler([seen](tools::SocketIoServer::ClientId, const std::string& name,
                               const SocketIoArgs& args) -> std::optional<SocketIoArgs> {
    if (name != "CGetConfig" || args.size() != 2 || !args[0].IsBinary()) return SocketIoArgs{"1", "bad request"};
    const std::vector<std::uint8_t> key(kSecret, kSecret + std::char_traits<char>::length(kSecret));
    const auto plain = RC4::Decrypt(key, args[0].AsBinary());
    CGetConfig request;
    request.ParseFromArray(plain.data(), static_cast<int>(plain.size()));
    {
      std::lock_guard lock(seen->mutex);
      seen->routes.push_back(request.route());
    }
    SGetConfig answer;
    answer.mutable_config()->set_json("{\"for\":\"" + request.route() + "\"}");
    const std::string& route = request.route();
    // An acknowledgement starts with an error number, as an integer or as text, and a message. The
    // short form has the payload third; the gzipped one puts it fifth, after a null and a true.
    // expired carries a payload next to its error, and the text zero cannot be read as a number.
    if (route == "ok") return SocketIoArgs{0, "", Enciphered(answer)};
    if (route == "gzipped") return SocketIoArgs{"0", "", SocketIoValue(nullptr), true, Enciphered(answer, true)};
    if (route == "expired") return SocketIoArgs{"16", "token expired", Enciphered(answer)};
    if (route == "garbled") return SocketIoArgs{"zero", "?"};
    return std::nullopt;  // "silent": never acknowledged
  });
  Connect();

  struct Case {
    std::string route;
    bool succeeded;
    int code;
    std::string message;  // "*": any non-empty text
    bool hadResponse;
    int tokenExpiries;
    std::size_t reports;
  };
  // The unreadable number gives code 1 and one exception report, while silent ends with code 7
  // from the client's own time-out.
  const std::vector<Case> cases = {
      {"ok", true, 0, "", true, 0, 0},
      {"gzipped", true, 0, "", true, 0, 0},
      {"expired", false, 16, "token expired", true, 1, 0},
      {"garbled", false, 1, "*", false, 0, 1},
      {"silent", false, 7, "websocket timeout", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    // Undoes what expired did: OnTokenExpire left the status at TOKEN_EXPIRED.
    login_->status = LoginStatus::LOGIN;
    login_->tokenExpiries = 0;
    analytics_->exceptions.clear();
    Outcome<SGetConfig> outcome;
    CGetConfig request;
    request.set_route(c.route);
    SendRecorded<CGetConfig, SGetConfig>(request, outcome);
    if (c.route == "silent") {
      // Once the server holds the request, its one-second time-out is the only way out.
      ASSERT_TRUE(PumpFor([&] {
        std::lock_guard lock(seen->mutex);
        return !seen->routes.empty() && seen->routes.back() == c.route;
      }));
      // Frames without time cannot run the time-out, so the request is still open; the single
      // one-second step ends it.
      EXPECT_FALSE(outcome.done);
      Step(1, 1.0f);
    }
    ASSERT_TRUE(PumpFor([&] { return outcome.done; }));
    EXPECT_EQ(outcome.succeeded, c.succeeded);
    if (c.succeeded) {
      EXPECT_EQ(outcome.response.config().json(), "{\"for\":\"" + c.route + "\"}");
    } else {
      EXPECT_EQ(outcome.code, c.code);
      if (c.message == "*") {
        EXPECT_FALSE(outcome.message.empty());
      } else {
        EXPECT_EQ(outcome.message, c.message);
      }
    }
    EXPECT_EQ(outcome.hadResponse, c.hadResponse);
    EXPECT_EQ(login_->tokenExpiries, c.tokenExpiries);
    EXPECT_EQ(analytics_->exceptions.size(), c.reports);
    // A late time-out after an answer is dropped by the once-only guard.
    const Outcome<SGetConfig> settled = outcome;
    // Adds 1.5 seconds, past the one-second time-out. A second callback would change the recorded
    // frame, so comparing it with the settled copy shows that none ran.
    Step(3, 0.5f);
    EXPECT_EQ(outcome.code, settled.code);
    EXPECT_EQ(outcome.frame, settled.frame);
  }
  // Every request reached the server over the channel, none over HTTP.
  EXPECT_TRUE(PumpFor([&] {
    std::lock_guard lock(seen->mutex);
    return seen->routes.size() == cases.size();
  }));
  std::lock_guard lock(seen->mutex);
  EXPECT_EQ(seen->routes, (std::vector<std::string>{"ok", "gzipped", "expired", "garbled", "silent"}));
  EXPECT_EQ(server_->RequestCount("CGetConfig"), 0u);
}

}  // namespace
