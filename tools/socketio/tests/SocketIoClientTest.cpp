// The engine's Socket.IO client against tools::SocketIoServer on loopback.
#include "SocketIoClientRecorder.h"
#include "engine/SocketIo.h"
#include "testsupport/RuntimeTest.h"
#include "tools/SocketIoServer.h"

#include <boost/asio.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using engine::SocketIoArgs;
using engine::SocketIoBytes;
using engine::SocketIoValue;
using tools::SocketIoServer;

// The tests here run a real client against a server over loopback TCP and compare what each side
// reports. The fixture owns both ends, and the recorder turns the client's callbacks into lines
// and events for the tests to count. StartServer has to come before Options, because the URL is
// built from the port that Listen returned. Results arrive asynchronously, so a test starts an
// action, pumps until a condition holds, and then checks the lines. Where a test needs odd timing
// or malformed traffic, a plain Boost socket or acceptor stands in for part of one end.
class SocketIoClientTest : public testsupport::RuntimeTest {
 protected:
  // The client goes first, while the server it talks to still exists, and both are gone before the
  // base class tears down the runtime they were used under.
  void TearDown() override {
    client_.reset();
    server_.reset();
    RuntimeTest::TearDown();
  }

  // Listen picks the port and returns it. Options reads port_ later, so options made before this
  // call would point at port 0.
  void StartServer(tools::SocketIoServerOptions options = {}) {
    server_ = std::make_unique<SocketIoServer>(options);
    port_ = server_->Listen();
  }

  engine::SocketIoClientOptions Options() {
    engine::SocketIoClientOptions options;
    // The URL carries no path, so the client uses its default handshake path, "/socket.io/". Tests
    // that need another path append it or replace the URL.
    options.url = "http://127.0.0.1:" + std::to_string(port_);
    options.connectTimeout = std::chrono::seconds(5);
    return options;
  }

  // Connects and waits until both ends see the connection; returns the server's id.
  SocketIoServer::ClientId ConnectAndWait(engine::SocketIoClientOptions options) {
    // Connect only starts the attempt and returns its generation, which tags each line the attempt
    // produces. The wait needs both ends because either one can see the connection first.
    std::uint64_t generation = client_->Connect(std::move(options));
    EXPECT_TRUE(PumpUntil([&] { return client_->IsConnected() && !server_->Clients().empty(); }));
    EXPECT_EQ(recorder_.Count("connect " + std::to_string(generation)), 1u);
    auto clients = server_->Clients();
    // The newest connection is expected last in the list, which matters when an older one is still
    // listed. An empty list gives 0 so that a failed wait doesn't read past the end.
    return clients.empty() ? 0 : clients.back();
  }

  // The handlers keep a pointer to this recorder, so it is declared before client_ and, with
  // members destroyed in reverse order, outlives it.
  socketio_test::SocketIoClientRecorder recorder_;
  std::unique_ptr<SocketIoServer> server_;
  std::unique_ptr<engine::SocketIoClient> client_ = std::make_unique<engine::SocketIoClient>(recorder_.Handlers());
  std::uint16_t port_ = 0;
};

TEST_F(SocketIoClientTest, HandshakeCarriesQueryInOrderAndAnswersPings) {
  tools::SocketIoServerOptions serverOptions;
  // A ping each 30 ms makes three pongs arrive quickly, while the 5000 ms timeout leaves a slow
  // machine plenty of room before the connection is dropped.
  serverOptions.pingInterval = std::chrono::milliseconds(30);
  serverOptions.pingTimeout = std::chrono::milliseconds(5000);
  StartServer(serverOptions);
  auto options = Options();
  // The first value holds a space, "&", "=", "/" and a two-byte UTF-8 character. Sent unescaped,
  // "&" and "=" would split it into other pairs, so equality below shows that it was escaped and
  // decoded again.
  options.query = {{"x-token", "a b&c=d/\xC3\xA9"}, {"x-type", "protobuf"}, {"User-Agent", "Brindle/Google/1.2.3"}};
  auto id = ConnectAndWait(options);

  // The caller's pairs keep their order, and the client adds EIO and transport after them. The
  // comparison is on a sequence, so a changed order fails too.
  SocketIoServer::Query expected = options.query;
  expected.emplace_back("EIO", "4");
  expected.emplace_back("transport", "websocket");
  EXPECT_EQ(server_->QueryOf(id), expected);

  EXPECT_TRUE(PumpUntil([&] { return server_->PongsOf(id) >= 3; }));
  EXPECT_TRUE(client_->IsConnected());
  EXPECT_EQ(recorder_.Count("disconnect"), 0u);
}

TEST_F(SocketIoClientTest, EventsAndAcksCarryBinaryAttachmentsBothWays) {
  StartServer();
  std::mutex mutex;
  std::vector<std::pair<std::string, SocketIoArgs>> received;  // Guarded by mutex
  // What this handler returns becomes the acknowledgement, and nullopt means that none is sent.
  // Both the handler and the test body use received, hence the mutex.
  server_->SetEventHandler([&](SocketIoServer::ClientId, const std::string& name,
                               const SocketIoArgs& args) -> std::optional<SocketIoArgs> {
    {
      std::lock_guard lock(mutex);
      received.emplace_back(name, args);
    }
    if (name == "plain") return SocketIoArgs{"16", "token expired"};
    if (name == "binary") return SocketIoArgs{0, "ok", SocketIoBytes{9, 8, 7}, true};
    return std::nullopt;
  });
  ConnectAndWait(Options());

  SocketIoBytes payload(1024);
  // The product is cut to eight bits: index 37 gives 259, stored as 3. As 7 is odd, each run of
  // 256 bytes holds every byte value once, so 1024 bytes cover them all four times.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  // The result is the number of clients the event went to, here the single connected one.
  ASSERT_EQ(server_->EmitAll("/push", {"SPushMessage", payload}), 1u);
  ASSERT_TRUE(PumpUntil([&] { return !recorder_.Events().empty(); }));
  auto pushes = recorder_.Events();
  EXPECT_EQ(pushes[0].name, "/push");
  EXPECT_EQ(pushes[0].args, (SocketIoArgs{"SPushMessage", payload}));
  EXPECT_EQ(pushes[0].generation, client_->Generation());

  struct Case {
    std::string name;
    SocketIoArgs expectedAck;
  };
  std::vector<Case> cases = {
      {"plain", {"16", "token expired"}},
      {"binary", {0, "ok", SocketIoBytes{9, 8, 7}, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<SocketIoArgs> ack;
    // The callback writes to ack by reference, so the iteration must not end before the answer is
    // in. The arguments include bytes, which makes the request itself a binary packet even for the
    // "plain" row.
    ASSERT_TRUE(client_->Emit(c.name, {SocketIoBytes{1, 2, 3}, false}, [&](const SocketIoArgs& args) { ack = args; }));
    ASSERT_TRUE(PumpUntil([&] { return ack.has_value(); }));
    EXPECT_EQ(*ack, c.expectedAck);
  }
  // Without an ack request the handler's answer is not sent; the event still arrives.
  ASSERT_TRUE(client_->Emit("binary", {"no ack"}));
  // Two events came from the rows above and this is the third. The lock is taken inside the
  // predicate so that it is free between checks and the handler can append.
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard lock(mutex);
    return received.size() == 3;
  }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(received[0].second, (SocketIoArgs{SocketIoBytes{1, 2, 3}, false}));
  EXPECT_EQ(received[2].second, SocketIoArgs{"no ack"});
}

TEST_F(SocketIoClientTest, ServerDisconnectEndsTheConnectionAndConnectOpensANewOne) {
  StartServer();
  auto first = ConnectAndWait(Options());
  // Saved now because later connects change what Generation returns, while the lines to look for
  // carry the old number.
  std::uint64_t firstGeneration = client_->Generation();

  ASSERT_TRUE(server_->Disconnect(first));
  ASSERT_TRUE(PumpUntil([&] { return recorder_.Count("disconnect") == 1; }));
  EXPECT_EQ(recorder_.Count("disconnect " + std::to_string(firstGeneration) + " io server disconnect"), 1u);
  EXPECT_FALSE(client_->IsConnected());
  // Once the connection has ended, Emit returns false, which tells the caller that the event was
  // not accepted.
  EXPECT_FALSE(client_->Emit("late", {}));

  auto second = ConnectAndWait(Options());
  EXPECT_NE(second, first);
  // The number grows by one per Connect, and the disconnect in between did not change it.
  EXPECT_EQ(client_->Generation(), firstGeneration + 1);

  // Connecting while connected replaces the connection: the old one reports its end under
  // its own generation.
  auto third = ConnectAndWait(Options());
  EXPECT_NE(third, second);
  // Both effects are awaited together: the client's line for the replaced generation, and the
  // server's list shrinking back to one entry.
  EXPECT_TRUE(PumpUntil([&] {
    return recorder_.Count("disconnect " + std::to_string(firstGeneration + 1) + " io client disconnect") == 1 &&
           server_->Clients().size() == 1;
  }));
  EXPECT_EQ(recorder_.Count("error"), 0u);
}

TEST_F(SocketIoClientTest, ClientDisconnectIsSeenByBothSides) {
  StartServer();
  ConnectAndWait(Options());
  std::uint64_t generation = client_->Generation();
  bool ackCalled = false;
  // No event handler is installed on the server, so this acknowledgement stays open until the
  // connection ends.
  ASSERT_TRUE(client_->Emit("unanswered", {}, [&](const SocketIoArgs&) { ackCalled = true; }));

  client_->Disconnect();
  // The state changes inside the call, but the callback waits for the next pump. Callers may
  // therefore call Disconnect without their own handler running in the middle of it.
  EXPECT_FALSE(client_->IsConnected());
  EXPECT_EQ(recorder_.Count("disconnect"), 0u);  // posted, never inside the call
  ASSERT_TRUE(PumpUntil([&] { return recorder_.Count("disconnect") == 1 && server_->Clients().empty(); }));
  EXPECT_EQ(recorder_.Count("disconnect " + std::to_string(generation) + " io client disconnect"), 1u);
  // An acknowledgement still open at the disconnect is dropped; its callback isn't run with empty
  // arguments.
  EXPECT_FALSE(ackCalled);
}

TEST_F(SocketIoClientTest, MissingPingsEndTheConnection) {
  tools::SocketIoServerOptions serverOptions;
  // The client learns both values from the open packet and by the Engine.IO rule allows their sum,
  // about 80 ms, without a ping. With pings switched off below, it has to give up by itself.
  serverOptions.pingInterval = std::chrono::milliseconds(40);
  serverOptions.pingTimeout = std::chrono::milliseconds(40);
  serverOptions.sendPings = false;
  StartServer(serverOptions);
  ConnectAndWait(Options());
  ASSERT_TRUE(PumpUntil([&] { return recorder_.Count("disconnect") == 1; }));
  EXPECT_EQ(recorder_.Count("disconnect " + std::to_string(client_->Generation()) + " ping timeout"), 1u);
}

TEST_F(SocketIoClientTest, UndecodablePacketsAreReportedAndDropped) {
  StartServer();
  auto id = ConnectAndWait(Options());
  // The leading 4 marks an Engine.IO message and the next character the Socket.IO type. The rows
  // cover unknown types, broken JSON, data that isn't an array, a bad attachment count, an
  // acknowledgement without an id, an empty frame and an open packet whose sid is a number.
  const std::vector<std::string> frames = {"4{", "9x", "42[1,", "42{}", "45x-[]", "461-[]", "", "0{\"sid\":1}"};
  for (const auto& frame : frames) ASSERT_TRUE(server_->SendRawText(id, frame));
  // One WebSocket keeps frames in order, so when "after" arrives the bad frames have been handled
  // and the error count is final.
  ASSERT_TRUE(server_->Emit(id, "after", {1}));
  ASSERT_TRUE(PumpUntil([&] { return !recorder_.Events().empty(); }));
  EXPECT_EQ(recorder_.Events()[0].name, "after");
  EXPECT_EQ(recorder_.Count("error"), frames.size());
  EXPECT_TRUE(client_->IsConnected());
  EXPECT_EQ(recorder_.Count("disconnect"), 0u);
}

TEST_F(SocketIoClientTest, FailedAttemptsReportOneErrorEach) {
  tools::SocketIoServerOptions full;
  // With room for no clients the server turns down the handshake, which the last row needs.
  full.maxClients = 0;
  StartServer(full);
  std::uint16_t closedPort = 0;
  {
    boost::asio::io_context ioc;
    // Port 0 lets the system choose a free port. The acceptor closes at the end of the block,
    // leaving a port number on which nothing listens.
    boost::asio::ip::tcp::acceptor acceptor(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
    closedPort = acceptor.local_endpoint().port();
  }
  struct Case {
    std::string url;
    std::string errorFragment;
  };
  // The first four rows fail on the form of the URL: a wrong scheme, a query, a fragment and a
  // space. The last two are well formed and fail later, at the TCP connect and at the WebSocket
  // upgrade.
  std::vector<Case> cases = {
      {"ftp://127.0.0.1:1", "invalid server URL"},
      {"http://127.0.0.1:1/socket.io/?EIO=4", "invalid server URL"},
      {"http://127.0.0.1:1/game#top", "invalid server URL"},
      {"http://127.0.0.1:1/a b/", "invalid server URL"},
      {"http://127.0.0.1:" + std::to_string(closedPort), "connect failed"},
      {"http://127.0.0.1:" + std::to_string(port_), "websocket handshake failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    recorder_.Clear();
    auto options = Options();
    options.url = c.url;
    // A generation is returned even for a URL that can't be used, and the failure comes through
    // onError like the others.
    std::uint64_t generation = client_->Connect(options);
    ASSERT_TRUE(PumpUntil([&] { return recorder_.Count("error") == 1; }));
    // The wait stops at the first error, so a few more steps give a second error or a stray
    // disconnect the chance to show up before the counts are checked.
    Step(3);
    EXPECT_EQ(recorder_.Count("error " + std::to_string(generation) + " " + c.errorFragment), 1u)
        << recorder_.Joined();
    // Count matches from the start of a line, so "connect" does not also count "disconnect" lines.
    EXPECT_EQ(recorder_.Count("connect"), 0u);
    EXPECT_EQ(recorder_.Count("disconnect"), 0u);
  }
}

TEST_F(SocketIoClientTest, TheUrlPathIsTheServersHandshakePath) {
  tools::SocketIoServerOptions serverOptions;
  serverOptions.path = "/game/socket.io/";
  StartServer(serverOptions);
  struct Case {
    std::string path;  // after "http://127.0.0.1:port"
    bool connects;
  };
  const std::vector<Case> cases = {
      {"/game/socket.io/", true},
      {"/game/socket.io", true},  // the final "/" is added
      {"", false},                // "/socket.io/"
      {"/", false},
      {"/game", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    recorder_.Clear();
    auto options = Options();
    options.url += c.path;
    std::uint64_t generation = client_->Connect(options);
    // Each attempt must end in exactly one of the two lines, so waiting for their sum works for
    // rows that connect and rows that fail.
    ASSERT_TRUE(PumpUntil([&] { return recorder_.Count("connect") + recorder_.Count("error") == 1; }));
    if (c.connects) {
      EXPECT_EQ(recorder_.Count("connect " + std::to_string(generation)), 1u) << recorder_.Joined();
    } else {
      EXPECT_EQ(recorder_.Count("error " + std::to_string(generation) + " websocket handshake failed"), 1u)
          << recorder_.Joined();
    }
    // This runs after failed attempts as well, where the server's list is already empty. After a
    // success it lets the next row start without an old client.
    client_->Disconnect();
    ASSERT_TRUE(PumpUntil([&] { return server_->Clients().empty(); }));
  }
}

TEST_F(SocketIoClientTest, EventsBeforeTheConnectAcknowledgementFollowTheConnectInOrder) {
  tools::SocketIoServerOptions serverOptions;
  // The server sends these four events ahead of its connect acknowledgement, so the client has to
  // hold them back. The repeated "welcome" shows that the order is kept and that equal names
  // aren't merged.
  serverOptions.eventsBeforeConnect = {
      {"welcome", {1}}, {"/push", {"SName", SocketIoBytes{7, 8}}}, {"welcome", {2}}, {"welcome", {3}}};
  StartServer(serverOptions);
  struct Case {
    std::size_t limit;
    std::vector<std::string> delivered;
    bool dropped;  // events beyond the limit
  };
  const std::vector<Case> cases = {
      {64, {"welcome", "/push", "welcome", "welcome"}, false},
      {2, {"welcome", "/push"}, true},  // two dropped, one error
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    recorder_.Clear();
    auto options = Options();
    options.maxEventsBeforeConnect = c.limit;
    ConnectAndWait(options);
    ASSERT_TRUE(PumpUntil([&] { return recorder_.Events().size() == c.delivered.size(); }));
    Step(3);
    const std::string generation = std::to_string(client_->Generation());
    // With a limit of 2 the expected text is the error line, the connect line, then "welcome" and
    // "/push". The error comes first because the overflow happens before the acknowledgement
    // arrives.
    std::string expected;
    if (c.dropped) {
      expected += "error " + generation + " events dropped: too many before the connect acknowledgement\n";
    }
    expected += "connect " + generation + "\n";
    for (const auto& name : c.delivered) expected += "event " + generation + " " + name + "\n";
    EXPECT_EQ(recorder_.Joined(), expected);
    // Index 1 is "/push" in both rows, which checks that attachments survive being held back.
    EXPECT_EQ(recorder_.Events()[1].args, (SocketIoArgs{"SName", SocketIoBytes{7, 8}}));
    client_->Disconnect();
    // A late disconnect line would land after the next Clear and spoil the exact comparison, and a
    // client still listed would satisfy the wait in ConnectAndWait too early.
    ASSERT_TRUE(PumpUntil([&] { return recorder_.Count("disconnect") == 1 && server_->Clients().empty(); }));
  }
}

TEST_F(SocketIoClientTest, DestroyingTheClientDropsPendingEvents) {
  StartServer();
  auto id = ConnectAndWait(Options());
  for (int i = 0; i < 20; ++i) server_->Emit(id, "burst", {i, SocketIoBytes(64, 1)});
  // Nothing is pumped between the burst and the reset, so deliveries can still be waiting for the
  // main thread. The recorder outlives the client, so a late one would show as a higher count.
  std::size_t before = recorder_.Events().size();
  client_.reset();
  Step(5);
  EXPECT_EQ(recorder_.Events().size(), before);
  EXPECT_TRUE(PumpUntil([&] { return server_->Clients().empty(); }));
}

TEST_F(SocketIoClientTest, AcceptedConnectionContinuesFromTheBytesAlreadyRead) {
  StartServer();
  namespace net = boost::asio;
  net::io_context ioc;
  net::ip::tcp::acceptor acceptor(ioc, {net::ip::make_address("127.0.0.1"), 0});
  // The client is pointed at this acceptor, not at the server's own port, so the test can take the
  // first bytes before handing the connection over.
  port_ = acceptor.local_endpoint().port();
  client_->Connect(Options());
  net::ip::tcp::socket socket(ioc);
  // This accept and the read below block without pumping, so they rely on the client doing its
  // network work off the main thread.
  acceptor.accept(socket);
  // At most 40 bytes are taken, which ends inside the request line. The server must join them with
  // what is still in the socket, or the request makes no sense.
  std::string head(40, '\0');
  head.resize(socket.read_some(net::buffer(head)));
  server_->Accept(std::move(socket), head);

  ASSERT_TRUE(PumpUntil([&] { return client_->IsConnected() && server_->Clients().size() == 1; }));
  ASSERT_TRUE(server_->EmitAll("/push", {"SName", SocketIoBytes{5}}));
  ASSERT_TRUE(PumpUntil([&] { return !recorder_.Events().empty(); }));
  EXPECT_EQ(recorder_.Events()[0].args, (SocketIoArgs{"SName", SocketIoBytes{5}}));
}

TEST_F(SocketIoClientTest, ServerClosesAClientThatSendsButDoesNotRead) {
  tools::SocketIoServerOptions serverOptions;
  // Four answers of 64 KiB already fill this limit once the socket buffers take no more.
  serverOptions.maxQueuedBytes = 256 * 1024;
  serverOptions.sendPings = false;  // only the write queue can end the connection
  StartServer(serverOptions);
  server_->SetEventHandler([](SocketIoServer::ClientId, const std::string&, const SocketIoArgs&) {
    return std::optional<SocketIoArgs>(SocketIoArgs{SocketIoBytes(64 * 1024, 1)});
  });
  namespace net = boost::asio;
  namespace websocket = boost::beast::websocket;
  net::io_context ioc;
  websocket::stream<net::ip::tcp::socket> ws(ioc);
  ws.next_layer().open(net::ip::tcp::v4());
  // The small buffer makes the server's writes stall early. It is set between open and connect
  // because TCP settles its window scale when connecting.
  ws.next_layer().set_option(net::socket_base::receive_buffer_size(16 * 1024));
  ws.next_layer().connect({net::ip::make_address("127.0.0.1"), port_});
  ws.handshake("127.0.0.1", "/socket.io/?EIO=4&transport=websocket");
  boost::beast::flat_buffer buffer;
  ws.read(buffer);  // the open packet
  ws.text(true);
  // "40" is an Engine.IO message holding a Socket.IO connect. After the reply to it, this side
  // never reads again.
  ws.write(net::buffer(std::string_view("40")));
  ws.read(buffer);  // the connect acknowledgement
  ASSERT_TRUE(PumpUntil([&] { return server_->Clients().size() == 1; }));

  // Each request asks for a 64 KiB acknowledgement; none is read. 2000 of them would be
  // 125 MiB of answers.
  const std::string request = "421[\"give\"]";
  boost::beast::error_code ec;
  // "421" reads as message, event and acknowledgement id 1. A write error is a normal end here,
  // since the server may close at any moment, so it goes to ec and does not throw.
  for (int i = 0; i < 2000 && !ec && !server_->Clients().empty(); ++i) ws.write(net::buffer(request), ec);
  EXPECT_TRUE(PumpUntil([&] { return server_->Clients().empty(); }));
}

TEST_F(SocketIoClientTest, ServerRefusesRequestsThatAreNotSocketIoUpgrades) {
  StartServer();
  namespace net = boost::asio;
  const std::string upgrade =
      " HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
  struct Case {
    std::string request;
    std::string statusLine;
  };
  // The first row is a valid upgrade. The next three each change one thing, the path, the EIO
  // version or the transport, and the last leaves out the upgrade headers.
  std::vector<Case> cases = {
      {"GET /socket.io/?EIO=4&transport=websocket" + upgrade, "HTTP/1.1 101"},
      {"GET /other/?EIO=4&transport=websocket" + upgrade, "HTTP/1.1 400"},
      {"GET /socket.io/?EIO=3&transport=websocket" + upgrade, "HTTP/1.1 400"},
      {"GET /socket.io/?EIO=4&transport=polling" + upgrade, "HTTP/1.1 400"},
      {"GET /socket.io/?EIO=4&transport=websocket HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 45));
    net::io_context ioc;
    net::ip::tcp::socket socket(ioc);
    socket.connect({net::ip::make_address("127.0.0.1"), port_});
    net::write(socket, net::buffer(c.request));
    std::string answer;
    boost::system::error_code ec;
    // The server may close right after its answer, so an error is left in ec. The buffer can hold
    // more than the status line, which is why a prefix is compared.
    net::read_until(socket, net::dynamic_buffer(answer), "\r\n", ec);
    EXPECT_EQ(answer.substr(0, c.statusLine.size()), c.statusLine);
  }
}

}  // namespace
