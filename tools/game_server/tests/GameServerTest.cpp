// The local game server over real loopback connections: the heartbeat and client
// configuration round trips with the body pipeline both ways (RC4, gzip, the 1024-byte
// boundary), error answers, keep-alive, the request log, custom routes, the websocket
// hand-off, and the size, time and connection bounds.
#include "ProtocolClient.h"
#include "account.pb.h"
#include "others.pb.h"

#include <gtest/gtest.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>

namespace {

namespace P = BrindleCore::Network::API::Protocol;
using game_server_test::Answer;
using game_server_test::Client;
using game_server_test::StartServer;

// Drives a running game server from the client side and compares what comes back with exact
// expected values. Most tests list their cases in a table and send them through one `Client`,
// whose single libcurl handle reuses its connection, then decode the answer with `Answer::Parse`.
// Tests that need malformed, partial or oversized bytes write to plain asio sockets instead,
// through `ConnectAndWrite`, `Connect` and `Exchange`. Every test starts its own server on an
// ephemeral port, so request counts, routes and configuration texts do not leak from one test to
// the next. Cases within a test do share that server, and some checks allow for it.
constexpr std::uint64_t kNow = 1'700'000'000'123;

std::unique_ptr<tools::GameServer> StartClockedServer() {
  tools::GameServerOptions options;
  // A constant clock lets tests compare the heartbeat timestamp and the x-server-time header for
  // equality instead of within a tolerance. The secret is not set here because `StartServer` fills
  // it in.
  options.nowMillis = [] { return kNow; };
  return StartServer(std::move(options));
}

P::CGetConfig ConfigRequest(std::string route) {
  P::CGetConfig request;
  // The `route` field carries the key under which `SetClientConfig` stored a text; it is not a URL
  // path.
  request.set_route(std::move(route));
  return request;
}

// Three separate reasons for `Start` to return false, each with its own message in the shared
// `error`. `running` has to stay alive to the end, since the last case needs its port to be
// occupied.
TEST(GameServerTest, StartFailsClearly) {
  auto running = StartServer();
  std::string error;
  EXPECT_FALSE(running->Start(error));
  EXPECT_EQ(error, "the game server was started before");

  // Built directly, because `StartServer` would put the test secret into the options.
  tools::GameServer noSecret(tools::GameServerOptions{});
  EXPECT_FALSE(noSecret.Start(error));
  EXPECT_EQ(error, "the game server needs a non-empty API secret");

  tools::GameServerOptions samePort;
  // Any non-empty secret will do: it gets this server past the secret check, so that the failure
  // comes from binding the port.
  samePort.secret = "s";
  samePort.port = running->Port();
  tools::GameServer taken(std::move(samePort));
  EXPECT_FALSE(taken.Start(error));
  EXPECT_TRUE(error.starts_with("cannot listen on 127.0.0.1:" + std::to_string(running->Port()))) << error;
}

TEST(GameServerTest, ServesHeartBeatAndClientConfig) {
  auto server = StartClockedServer();
  server->SetClientConfig("campaigns_group", R"({"spring":3})");
  struct Case {
    const char* name;
    const char* path;
    const char* method;
    P::CGetConfig request;  // unused for the heartbeat
    const char* token;
    const char* responseClass;
    // Receives the parsed answer as the base type. The checks cast it by reference, so an answer
    // of another class throws `std::bad_cast` and fails the test rather than being read wrongly.
    std::function<void(const google::protobuf::Message&)> check;
  };
  const std::vector<Case> cases = {
      {"heartbeat",
       "/api/heart_beat",
       "GET",
       {},
       "token-1",
       "SHeartBeat",
       [](const google::protobuf::Message& message) {
         EXPECT_EQ(dynamic_cast<const P::SHeartBeat&>(message).timestamp(), kNow);
       }},
      {"configured key, no login needed", "/client_config", "GET", ConfigRequest("campaigns_group"), "",
       "SGetConfig",
       [](const google::protobuf::Message& message) {
         EXPECT_EQ(dynamic_cast<const P::SGetConfig&>(message).config().json(), R"({"spring":3})");
       }},
      {"unknown key", "/client_config", "GET", ConfigRequest("other"), "token-1", "SGetConfig",
       [](const google::protobuf::Message& message) {
         EXPECT_EQ(dynamic_cast<const P::SGetConfig&>(message).config().json(), "{}");
       }},
  };
  Client client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const P::CHeartBeat heartBeat;
    // The cast gives both branches the common base type, so the result is a reference to one of
    // the two existing messages. Without it the two unrelated message classes would have no common
    // type.
    const google::protobuf::Message& request = std::string_view(c.responseClass) == "SHeartBeat"
                                                   ? static_cast<const google::protobuf::Message&>(heartBeat)
                                                   : c.request;
    const Answer answer = client.Post(*server, c.path, c.method, request, c.token);
    // A failing ASSERT returns from the whole test, so the cases after this one do not run; the
    // EXPECT checks below let the loop go on.
    ASSERT_EQ(answer.code, CURLE_OK);
    EXPECT_EQ(answer.status, 200);
    // Comparing the full list of values also proves that the header was sent exactly once, which
    // `First` would not show.
    EXPECT_EQ(answer.Values("x-errno"), std::vector<std::string>{"0"});
    EXPECT_EQ(answer.Values("x-server-time"), std::vector<std::string>{std::to_string(kNow)});
    // `Post` offers gzip by default, so the missing mark shows that these short answers were left
    // uncompressed despite the offer.
    EXPECT_FALSE(answer.First("x-gzip"));
    const auto parsed = answer.Parse(c.responseClass);
    ASSERT_NE(parsed, nullptr);
    c.check(*parsed);
  }
}

// A configuration text whose SGetConfig encoding is exactly `bytes` long.
std::string JsonForAnswerOf(std::size_t bytes) {
  // Tags and length prefixes make the encoding longer than the text, so the search starts at
  // `bytes` and shortens the text until the total fits. Length prefixes are varints that grow at
  // certain sizes, where the total jumps by more than one byte. A few sizes therefore cannot be
  // reached, and those end in the exception, as does 0.
  for (std::size_t length = bytes; length > 0; --length) {
    P::SGetConfig answer;
    answer.mutable_config()->set_json(std::string(length, 'x'));
    if (answer.ByteSizeLong() == bytes) return answer.config().json();
  }
  throw std::logic_error("no configuration text of that size");
}

TEST(GameServerTest, CompressesAnswersLongerThan1024BytesWhenAccepted) {
  auto server = StartServer();
  struct Case {
    std::size_t answerBytes;
    bool acceptGzip;
    bool compressed;
  };
  // 1024 and 1025 sit on either side of the threshold: the answer of 1024 bytes stays plain, one
  // byte more is compressed. The third case shows that length alone is not enough when the client
  // did not offer gzip.
  const std::vector<Case> cases = {
      {1024, true, false}, {1025, true, true}, {1025, false, false}, {40000, true, true}};
  Client client;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.answerBytes) + (c.acceptGzip ? " accepting gzip" : " without gzip"));
    const std::string json = JsonForAnswerOf(c.answerBytes);
    server->SetClientConfig("big", json);
    const Answer answer =
        client.Post(*server, "/client_config", "GET", ConfigRequest("big"), "", c.acceptGzip);
    ASSERT_EQ(answer.code, CURLE_OK);
    EXPECT_EQ(answer.First("x-gzip"), c.compressed ? std::optional<std::string>("1") : std::nullopt);
    // RC4 keeps the length, so an uncompressed body has exactly `answerBytes` bytes and the
    // comparison is false (1024 < 1024). The text is one repeated letter, so its gzip form is
    // shorter even at 1025 bytes.
    EXPECT_EQ(answer.body.size() < c.answerBytes, c.compressed);
    const auto parsed = answer.Parse("SGetConfig");
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(dynamic_cast<const P::SGetConfig&>(*parsed).config().json(), json);
  }
}

TEST(GameServerTest, ReadsGzippedRequestBodies) {
  auto server = StartServer();
  // The long key makes the request body itself large and repetitive. It must survive enciphering
  // and compression unchanged, because a key the server does not know is answered with "{}"
  // instead of the stored text.
  const std::string key(3000, 'k');
  server->SetClientConfig(key, R"({"long":1})");
  Client client;
  const Answer answer = client.Post(*server, "/client_config", "GET", ConfigRequest(key), "", true, true);
  ASSERT_EQ(answer.code, CURLE_OK);
  EXPECT_EQ(answer.First("x-errno"), "0");
  const auto parsed = answer.Parse("SGetConfig");
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(dynamic_cast<const P::SGetConfig&>(*parsed).config().json(), R"({"long":1})");
}

TEST(GameServerTest, AnswersBadRequestsWithErrorNumbers) {
  auto server = StartServer();
  // In protobuf's wire format 0x0a opens field 1 as length-delimited and 0x05 promises five bytes,
  // but just two follow, so parsing fails. The literal is split because "ab" are hex digits and
  // would otherwise be read as part of the \x05 escape.
  const std::string invalidEncoding =
      game_server_test::Rc4(std::string("\x0a\x05"
                                        "ab",
                                        4));
  // Enciphered like a genuine body, so that the server recovers the text and the failure falls on
  // the gunzip step.
  const std::string notGzip = game_server_test::Rc4("plain bytes");
  struct Case {
    const char* name;
    const char* path;
    const char* method;
    std::vector<tools::Header> extra;
    std::string body;
    // The name the request log counts the request under: the request class once the route is
    // recognised, otherwise the x-method value, a space and the path without its query.
    // "/nope?x=1" is thus counted as "GET /nope", and a request with no method gets a name that
    // begins with a space.
    const char* countedAs;
    const char* errnoText;
    const char* errmsgPart;
  };
  const std::vector<Case> cases = {
      {"unknown path", "/nope?x=1", "GET", {{"x-token", "t"}}, "", "GET /nope", "4", "/nope"},
      {"known path, other verb",
       "/api/heart_beat",
       "PUT",
       {{"x-token", "t"}},
       "",
       "PUT /api/heart_beat",
       "4",
       "PUT"},
      {"no x-method", "/api/heart_beat", "", {{"x-token", "t"}}, "", " /api/heart_beat", "4", "x-method"},
      {"login route without a token", "/api/heart_beat", "GET", {}, "", "CHeartBeat", "16", "x-token"},
      {"body no encoding of the request",
       "/client_config",
       "GET",
       {},
       invalidEncoding,
       "CGetConfig",
       "2",
       "CGetConfig"},
      {"x-gzip on a body that is no gzip",
       "/client_config",
       "GET",
       {{"x-gzip", "1"}},
       notGzip,
       "CGetConfig",
       "2",
       "gunzip"},
      {"route without a handler",
       "/announcement",
       "GET",
       {},
       "",
       "CListAnnouncements",
       "4",
       "CListAnnouncements is not served"},
  };
  Client client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // libcurl does not send a custom header whose value is empty, so the case with an empty method
    // reaches the server with no x-method at all.
    std::vector<tools::Header> headers = {{"x-method", c.method}};
    headers.insert(headers.end(), c.extra.begin(), c.extra.end());
    // Two cases are counted as CGetConfig on the same server, so the check has to be on the
    // increase, not on the total.
    const std::size_t countBefore = server->RequestCount(c.countedAs);
    const Answer answer = client.PostRaw(server->Url() + c.path, headers, c.body);
    ASSERT_EQ(answer.code, CURLE_OK);
    // Protocol errors travel in x-errno and x-errmsg; the HTTP status stays 200 even for an
    // unknown path.
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.First("x-errno"), c.errnoText);
    // A missing header becomes an empty string, in which the non-empty part is not found, so its
    // absence fails the check too.
    EXPECT_NE(answer.First("x-errmsg").value_or("").find(c.errmsgPart), std::string::npos)
        << answer.First("x-errmsg").value_or("");
    EXPECT_EQ(server->RequestCount(c.countedAs), countBefore + 1);
  }
}

TEST(GameServerTest, KeepsTheConnectionAliveAndRecordsHeadersInOrder) {
  auto server = StartServer();
  Client client;
  const std::vector<tools::Header> headers = {{"x-type", "protobuf"}, {"x-method", "GET"},
                                              {"x-accept-gzip", "1"}, {"x-platform", "Google"},
                                              {"x-token", "abc"},     {"x-device-id", "device-7"}};
  const Answer first = client.PostRaw(server->Url() + "/api/heart_beat", headers, "");
  const Answer second = client.PostRaw(server->Url() + "/api/heart_beat", headers, "");
  ASSERT_EQ(first.code, CURLE_OK);
  ASSERT_EQ(second.code, CURLE_OK);
  // libcurl reports how many connections a transfer had to open: 1 for the first post, then 0
  // because the second reuses the one left open.
  EXPECT_EQ(first.newConnections, 1);
  EXPECT_EQ(second.newConnections, 0);
  EXPECT_EQ(second.First("x-errno"), "0");
  EXPECT_EQ(server->RequestCount("CHeartBeat"), 2u);
  std::vector<tools::Header> seen;
  for (const auto& header : server->LastRequestHeaders("CHeartBeat")) {
    // libcurl adds headers of its own, such as Host and Content-Length; the filter drops them so
    // that the rest can be compared with `headers` in both order and spelling.
    if (header.name.starts_with("x-")) seen.push_back(header);
  }
  EXPECT_EQ(seen, headers);
  EXPECT_TRUE(server->LastRequestHeaders("CGetConfig").empty());
}

TEST(GameServerTest, CustomRoutesAnswerWithTheirResult) {
  auto server = StartServer();
  struct Case {
    const char* name;
    tools::RouteHandler handler;
    const char* errnoText;
    const char* errmsg;
    const char* token;  // expected in the parsed answer; null: no body
  };
  const std::vector<Case> cases = {
      {"answer with data and the token seen",
       [](const google::protobuf::Message&, const tools::RequestContext& context) {
         auto answer = std::make_unique<P::SLogin>();
         answer->set_token("seen " + context.token);
         return tools::RouteResult{0, "", std::move(answer)};
       },
       "0", "", "seen token-1"},
      {"server error with the empty answer",
       [](const google::protobuf::Message&, const tools::RequestContext&) {
         // A null answer still gives the client a body that parses as an SLogin with default
         // fields, which is why this case expects an empty token and not a null one.
         return tools::RouteResult{18, "maintaining", nullptr};
       },
       "18", "maintaining", ""},
      {"handler throws",
       [](const google::protobuf::Message&, const tools::RequestContext&) -> tools::RouteResult {
         // The lambda spells out its result type because a body that merely throws would be
         // deduced as returning void.
         throw std::runtime_error("handler broke");
       },
       "1", "handler broke", nullptr},
      {"handler answers with the wrong type",
       [](const google::protobuf::Message&, const tools::RequestContext&) {
         return tools::RouteResult{0, "", std::make_unique<P::SHeartBeat>()};
       },
       "1", "the handler of CLogin answered with BrindleCore.Network.API.Protocol.SHeartBeat", nullptr},
  };
  Client client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the handler of the previous case, on the same server and under the same request
    // class.
    server->SetRoute("CLogin", c.handler);
    const Answer answer = client.Post(*server, "/api/account/login", "POST", P::CLogin());
    ASSERT_EQ(answer.code, CURLE_OK);
    EXPECT_EQ(answer.First("x-errno"), c.errnoText);
    // An absent header does not equal "", so the first case requires x-errmsg to be present with
    // an empty value.
    EXPECT_EQ(answer.First("x-errmsg"), c.errmsg);
    if (c.token == nullptr) {
      EXPECT_TRUE(answer.body.empty());
    } else {
      const auto parsed = answer.Parse("SLogin");
      ASSERT_NE(parsed, nullptr);
      EXPECT_EQ(dynamic_cast<const P::SLogin&>(*parsed).token(), c.token);
    }
  }
}

constexpr std::string_view kUpgradeHead =
    "GET /socket.io/?EIO=4&transport=websocket HTTP/1.1\r\n"
    "Host: 127.0.0.1\r\n"
    "Upgrade: websocket\r\n"
    "Connection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
    "Sec-WebSocket-Version: 13\r\n\r\n";

// Connects a plain socket to the server and writes `bytes`.
boost::asio::ip::tcp::socket ConnectAndWrite(boost::asio::io_context& io, const tools::GameServer& server,
                                             std::string_view bytes) {
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::address_v4::loopback(), server.Port()});
  boost::asio::write(socket, boost::asio::buffer(bytes.data(), bytes.size()));
  return socket;
}

std::string ReadToEnd(boost::asio::ip::tcp::socket& socket) {
  std::string text;
  boost::system::error_code error;
  // The end of the stream is reported as an error, so `error` is ignored and the text received
  // before it is returned. A reset connection ends the same way. There is no deadline: the call
  // blocks until the server closes its side.
  boost::asio::read(socket, boost::asio::dynamic_buffer(text), error);
  return text;
}

TEST(GameServerTest, HandsWebsocketUpgradesToTheUpgradeHandler) {
  auto server = StartServer();
  std::promise<std::string> handedOver;
  server->SetUpgradeHandler([&handedOver](boost::asio::ip::tcp::socket socket, std::string alreadyRead) {
    // The socket is live: answer on it, then let it close.
    boost::asio::write(socket, boost::asio::buffer(std::string_view("taken over")));
    // Set after the write, so once the future is ready the answer has already been handed to the
    // socket. The handler owns the socket by value; its destruction closes the connection and lets
    // `ReadToEnd` return.
    handedOver.set_value(std::move(alreadyRead));
  });
  boost::asio::io_context io;
  auto socket = ConnectAndWrite(io, *server, kUpgradeHead);
  auto received = handedOver.get_future();
  // The time limit turns a hand-off that does not happen into a failure instead of a test that
  // hangs.
  ASSERT_EQ(received.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // The server has already taken these bytes off the socket, so the handler can get them from this
  // argument alone; the head must arrive complete and unchanged.
  EXPECT_EQ(received.get(), kUpgradeHead);
  EXPECT_EQ(ReadToEnd(socket), "taken over");
}

TEST(GameServerTest, RefusesUpgradesWithoutAHandlerAndElsewhere) {
  auto server = StartServer();
  bool called = false;
  server->SetUpgradeHandler([&called](boost::asio::ip::tcp::socket, std::string) { called = true; });
  boost::asio::io_context io;
  std::string elsewhere(kUpgradeHead);
  // 11 is the length of "/socket.io/". The query and the upgrade headers stay as they were, so the
  // path is the one thing that differs from an accepted upgrade.
  elsewhere.replace(elsewhere.find("/socket.io/"), 11, "/other/");
  auto other = ConnectAndWrite(io, *server, elsewhere);
  // Not an upgrade target: read as a plain request, a GET, which the protocol does not serve.
  EXPECT_TRUE(ReadToEnd(other).starts_with("HTTP/1.1 405"));
  // An empty handler removes the earlier one; the right path without a handler then gives 404,
  // where the wrong path gave 405.
  server->SetUpgradeHandler({});
  auto refused = ConnectAndWrite(io, *server, kUpgradeHead);
  EXPECT_TRUE(ReadToEnd(refused).starts_with("HTTP/1.1 404"));
  EXPECT_FALSE(called);
}

// Writes `request` and reads one answer; its status, 0 when the connection ended first.
unsigned Exchange(boost::asio::ip::tcp::socket& socket, boost::beast::flat_buffer& buffer,
                  std::string_view request) {
  boost::system::error_code error;
  // The result of the write is overwritten by that of the read. A server may refuse a request
  // before it has taken all of it, and the status it sent should still be returned if it can be
  // read.
  boost::asio::write(socket, boost::asio::buffer(request.data(), request.size()), error);
  boost::beast::http::response<boost::beast::http::string_body> answer;
  // The read may take in more bytes than one answer needs and leaves the rest in `buffer`, so
  // successive exchanges on a socket must share the same buffer.
  boost::beast::http::read(socket, buffer, answer, error);
  return error ? 0 : answer.result_int();
}

// Everything the server sends until it closes the connection; nullopt when it is still
// open after 20 seconds.
std::optional<std::string> ReadUntilClosed(boost::asio::ip::tcp::socket& socket) {
  // One deadline covers the whole read, so data that trickles in cannot extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string text;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{socket.native_handle(), POLLIN, 0};
    // Covers both a timeout and an interrupted call; the loop then works out the remaining time
    // again and gives up once none is left. A close by the server also wakes the poll, and `recv`
    // then returns 0.
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t got = ::recv(socket.native_handle(), chunk, sizeof(chunk), 0);
    if (got <= 0) return text;  // end of stream, or reset
    text.append(chunk, static_cast<std::size_t>(got));
  }
}

constexpr std::string_view kServedRequest =
    "POST /client_config HTTP/1.1\r\nHost: x\r\nx-method: GET\r\nContent-Length: 0\r\n\r\n";

// Connects `socket` to `server`; when `later`, one request is served on it first. False
// when that request was not answered with 200.
bool Connect(boost::asio::ip::tcp::socket& socket, boost::beast::flat_buffer& buffer, const tools::GameServer& server,
             bool later) {
  socket.connect({boost::asio::ip::address_v4::loopback(), server.Port()});
  // On a fresh connection the exchange is skipped. Otherwise it reads its answer completely, so
  // the next request starts on an idle connection.
  return !later || Exchange(socket, buffer, kServedRequest) == 200u;
}

// A served request whose head is exactly `bytes` long.
std::string RequestWithHeadOf(std::size_t bytes) {
  const std::string start =
      "POST /client_config HTTP/1.1\r\nHost: x\r\nx-method: GET\r\nContent-Length: 0\r\nx-pad: ";
  // The 4 stands for the closing "\r\n\r\n". `start` is 80 bytes long, so a head of 65536 bytes
  // gets 65452 bytes of padding. `bytes` must be at least 84, or the unsigned subtraction wraps
  // round to a huge length.
  return start + std::string(bytes - start.size() - 4, 'p') + "\r\n\r\n";
}

TEST(GameServerTest, EveryRequestOfAConnectionHasTheSameLimits) {
  auto server = StartServer();
  struct Case {
    const char* name;
    std::string request;
    unsigned status;
  };
  // 65536 bytes of head are served and 65537 are refused. The oversized body is just announced, as
  // 16777217 bytes, and none of it is sent, so the 413 has to come from Content-Length alone.
  const std::vector<Case> cases = {
      {"a head of 64 KiB", RequestWithHeadOf(64 * 1024), 200},
      {"a head one byte longer", RequestWithHeadOf(64 * 1024 + 1), 431},
      {"a body above the limit",
       "POST /client_config HTTP/1.1\r\nHost: x\r\nx-method: GET\r\nContent-Length: " +
           std::to_string((std::size_t{16} << 20) + 1) + "\r\n\r\n",
       413},
      {"a head that does not parse", "POST /client_config\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    // The second pass would fail if a limit were counted over the whole connection, since the
    // earlier request would have used up part of it. Each pass opens a new socket, so a refusal
    // does not affect the next case.
    for (const bool later : {false, true}) {
      SCOPED_TRACE(std::string(c.name) +
                   (later ? ", after an answered request" : ", first on its connection"));
      boost::asio::io_context io;
      boost::asio::ip::tcp::socket socket(io);
      boost::beast::flat_buffer buffer;
      ASSERT_TRUE(Connect(socket, buffer, *server, later));
      EXPECT_EQ(Exchange(socket, buffer, c.request), c.status);
    }
  }
}

TEST(GameServerTest, ClosesAConnectionWhoseRequestHeadIsLate) {
  tools::GameServerOptions options;
  options.requestHeadTimeout = std::chrono::milliseconds(50);
  // Far longer than the 20 seconds `ReadUntilClosed` waits, so a close seen there cannot be the
  // idle timeout at work.
  options.idleConnectionTimeout = std::chrono::minutes(10);
  auto server = StartServer(std::move(options));
  for (const bool later : {false, true}) {
    SCOPED_TRACE(later ? "after an answered request" : "first on its connection");
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    boost::beast::flat_buffer buffer;
    ASSERT_TRUE(Connect(socket, buffer, *server, later));
    // The blank line that ends a head is missing, so the server is left waiting in the middle of
    // the request.
    boost::asio::write(socket,
                       boost::asio::buffer(std::string_view("POST /client_config HTTP/1.1\r\nHost: x\r\n")));
    // An empty string means closed without an answer; a connection still open would give nullopt,
    // which does not compare equal.
    EXPECT_EQ(ReadUntilClosed(socket), std::optional<std::string>(""));
  }
}

TEST(GameServerTest, BoundsBodiesAndConnections) {
  tools::GameServerOptions small;
  small.maxBodyBytes = 64;
  auto server = StartServer(std::move(small));
  Client client;
  // 100 bytes against a limit of 64. The body is not enciphered, which does not matter because it
  // is refused for its size before its content counts.
  const Answer tooLarge =
      client.PostRaw(server->Url() + "/client_config", {{"x-method", "GET"}}, std::string(100, 'b'));
  EXPECT_EQ(tooLarge.status, 413);

  tools::GameServerOptions single;
  single.maxConnections = 1;
  auto crowded = StartServer(std::move(single));
  boost::asio::io_context io;
  // The unfinished head keeps this connection open and the single place occupied. `holder` must
  // stay in scope until the second socket has been read.
  auto holder = ConnectAndWrite(io, *crowded, "POST /client_config HTTP/1.1\r\n");
  // This head is complete, so the server would answer it if the connection were admitted; an empty
  // read therefore points to the connection limit.
  auto extra = ConnectAndWrite(io, *crowded, "POST /client_config HTTP/1.1\r\n\r\n");
  EXPECT_EQ(ReadToEnd(extra), "");  // closed without an answer while the first one is open
}

}  // namespace
