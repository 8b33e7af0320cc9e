// Fault injection of the local game server: each fault's effect on the answer, its reach
// (one route, a number of requests), held requests released or ended by Stop, and the
// hold limit.
#include "ProtocolClient.h"
#include "testsupport/WaitUntil.h"

#include "others.pb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace P = BrindleCore::Network::API::Protocol;
using game_server_test::Answer;
using game_server_test::Client;
using game_server_test::StartServer;
using testsupport::WaitUntil;

// Sets a fault on the heartbeat route, sends a request and looks at what comes back, both the
// transport result and the answer's headers and body. A fault is attached to a route by the name
// of its request message, and setting another replaces the one before, which the tables rely on as
// they go through their rows with one server. A held request blocks its sender, so the tests that
// release or stop one send from threads and follow the server through HeldCount.
constexpr std::string_view kHeartBeatPath = "/api/heart_beat";

// Does not check the transport result, because for several faults a failed transfer is the
// expected outcome; callers look at answer.code where it matters.
Answer HeartBeat(Client& client, const tools::GameServer& server) {
  return client.Post(server, kHeartBeatPath, "GET", P::CHeartBeat());
}

TEST(GameServerFaultTest, FaultsShapeTheAnswer) {
  auto server = StartServer();
  struct Case {
    const char* name;
    tools::RouteFault fault;
    std::function<void(const Answer&)> check;
  };
  // Lets each row start from a default fault and name only the fields it changes.
  auto fault = [](auto set) {
    tools::RouteFault made;
    set(made);
    return made;
  };
  const std::vector<Case> cases = {
      {"error number and text, the route's empty answer", fault([](tools::RouteFault& f) {
         f.errnoValue = 50;
         f.errmsg = "conflict";
       }),
       [](const Answer& answer) {
         // Values returns every header of that name, so comparing the whole list also proves that
         // the server's own number was replaced and not sent beside the fault's.
         EXPECT_EQ(answer.Values("x-errno"), std::vector<std::string>{"50"});
         EXPECT_EQ(answer.Values("x-errmsg"), std::vector<std::string>{"conflict"});
         // An error number leaves the body alone: it still parses as the route's answer type.
         EXPECT_NE(answer.Parse("SHeartBeat"), nullptr);
       }},
      {"status 500", fault([](tools::RouteFault& f) { f.httpStatus = 500; }),
       [](const Answer& answer) { EXPECT_EQ(answer.status, 500); }},
      {"status 304 has no body", fault([](tools::RouteFault& f) { f.httpStatus = 304; }),
       [](const Answer& answer) {
         EXPECT_EQ(answer.status, 304);
         EXPECT_TRUE(answer.body.empty());
       }},
      {"corrupt body", fault([](tools::RouteFault& f) { f.corruptBody = true; }),
       [](const Answer& answer) {
         EXPECT_FALSE(answer.body.empty());
         // The body is not announced as gzip, so nothing tells a client to inflate it before
         // parsing.
         EXPECT_FALSE(answer.First("x-gzip"));
         EXPECT_EQ(answer.Parse("SHeartBeat"), nullptr);
         // Tried as a second message type, so that the body is not merely the wrong answer but no
         // readable one.
         EXPECT_EQ(answer.Parse("SGetConfig"), nullptr);
       }},
      {"repeated server times replace the server's own", fault([](tools::RouteFault& f) {
         // The second name is spelt in another case. Both values must come back under one lookup,
         // and the server's own time would show as a third.
         f.headers = {{"x-server-time", "abc"}, {"X-Server-Time", "1234"}};
       }),
       [](const Answer& answer) {
         EXPECT_EQ(answer.Values("x-server-time"), (std::vector<std::string>{"abc", "1234"}));
         EXPECT_EQ(answer.Values("x-errno"), std::vector<std::string>{"0"});
       }},
      {"error number left out", fault([](tools::RouteFault& f) { f.omitHeaders = {"X-Errno"}; }),
       [](const Answer& answer) {
         // The fault named the header as "X-Errno", so leaving one out ignores case. The message
         // header next to it stays.
         EXPECT_TRUE(answer.Values("x-errno").empty());
         EXPECT_EQ(answer.Values("x-errmsg").size(), 1u);
       }},
      {"empty error number", fault([](tools::RouteFault& f) {
         // An empty value differs from a missing header: here the lookup finds one entry with no
         // text, in the row above it finds none.
         f.headers = {{"x-errno", ""}};
       }),
       [](const Answer& answer) { EXPECT_EQ(answer.Values("x-errno"), std::vector<std::string>{""}); }},
      {"dropped connection", fault([](tools::RouteFault& f) { f.drop = true; }),
       [](const Answer& answer) { EXPECT_EQ(answer.code, CURLE_GOT_NOTHING); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server->SetFault("CHeartBeat", c.fault);
    // A new client for each row, so that a connection dropped in one row has no bearing on the
    // next.
    Client client;
    c.check(HeartBeat(client, *server));
  }
}

// A fault that reports a failure refuses the request before its handler runs, so the
// server has done nothing; with serveFirst the handler runs and the failure is reported
// for work done. Faults that report no failure leave the handler running.
TEST(GameServerFaultTest, EachFaultSaysWhetherTheHandlerRuns) {
  auto server = StartServer();
  std::atomic<int> served = 0;  // the handler runs on the server's thread
  server->SetRoute("CHeartBeat", [&served](google::protobuf::Message&, const tools::RequestContext&) {
    ++served;
    auto answer = std::make_unique<P::SHeartBeat>();
    // Marks the answer as the handler's own; the route's empty answer has timestamp 0.
    answer->set_timestamp(77);
    return tools::RouteResult{0, "", std::move(answer)};
  });
  struct Case {
    const char* name;
    std::function<void(tools::RouteFault&)> shape;
    bool handlerRuns;
    std::string errnoValue;  // of the answer; "-": no answer
  };
  // Failures come in pairs, without and with serveFirst, and only the handler's run should differ
  // between the two. For status 500 the error number stays "0" in both, so a caller has to look at
  // the status as well.
  const std::vector<Case> cases = {
      {"error number", [](tools::RouteFault& f) { f.errnoValue = 1; }, false, "1"},
      {"error number, served first", [](tools::RouteFault& f) { f.errnoValue = 1, f.serveFirst = true; }, true, "1"},
      {"error number 0 relabels a served answer", [](tools::RouteFault& f) { f.errnoValue = 0; }, true, "0"},
      {"status 500", [](tools::RouteFault& f) { f.httpStatus = 500; }, false, "0"},
      {"status 500, served first", [](tools::RouteFault& f) { f.httpStatus = 500, f.serveFirst = true; }, true, "0"},
      {"corrupt body", [](tools::RouteFault& f) { f.corruptBody = true; }, false, "0"},
      {"corrupt body, served first", [](tools::RouteFault& f) { f.corruptBody = true, f.serveFirst = true; }, true,
       "0"},
      {"headers only", [](tools::RouteFault& f) { f.headers = {{"x-errno", "9"}}; }, true, "9"},
      {"dropped", [](tools::RouteFault& f) { f.drop = true; }, false, "-"},
      {"dropped after serving", [](tools::RouteFault& f) { f.dropAfterServe = true; }, true, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tools::RouteFault fault;
    c.shape(fault);
    server->SetFault("CHeartBeat", fault);
    // Starts over for each row, so that 1 means the handler ran for this request, and ran once.
    served = 0;
    Client client;
    const Answer answer = HeartBeat(client, *server);
    EXPECT_EQ(served, c.handlerRuns ? 1 : 0);
    EXPECT_EQ(answer.First("x-errno").value_or("-"), c.errnoValue);
    // Without an answer, or with a corrupt one, there is no message to read.
    if (c.errnoValue != "-" && !fault.corruptBody) {
      const auto parsed = answer.Parse("SHeartBeat");
      ASSERT_NE(parsed, nullptr);
      // The handler's answer, or the route's empty one when the handler did not run.
      EXPECT_EQ(static_cast<const P::SHeartBeat&>(*parsed).timestamp(), c.handlerRuns ? 77u : 0u);
    }
  }
}

TEST(GameServerFaultTest, LatencyDelaysTheAnswer) {
  auto server = StartServer();
  tools::RouteFault slow;
  slow.latency = std::chrono::milliseconds(50);
  server->SetFault("CHeartBeat", slow);
  Client client;
  // Taken before the request is sent, so the measured span contains the whole exchange and cannot
  // come out shorter than the delay.
  const auto before = std::chrono::steady_clock::now();
  const Answer answer = HeartBeat(client, *server);
  // Only the lower bound is tested; an upper one would fail on a busy machine.
  EXPECT_GE(std::chrono::steady_clock::now() - before, slow.latency);
  EXPECT_EQ(answer.First("x-errno"), "0");
}

TEST(GameServerFaultTest, FaultReachesOnlyItsRouteAndItsCount) {
  auto server = StartServer();
  tools::RouteFault twice;
  twice.errnoValue = 18;
  twice.times = 2;
  server->SetFault("CHeartBeat", twice);
  Client client;
  std::vector<std::string> heartBeats;
  // The fault covers two requests, so the third is served normally, without any call to clear it.
  for (int i = 0; i < 3; ++i) heartBeats.push_back(HeartBeat(client, *server).First("x-errno").value_or("-"));
  EXPECT_EQ(heartBeats, (std::vector<std::string>{"18", "18", "0"}));

  tools::RouteFault always;
  always.errnoValue = 18;
  server->SetFault("CHeartBeat", always);
  // A fault without a count is active on the heartbeat route at this point, yet the config route
  // answers "0".
  EXPECT_EQ(client.Post(*server, "/client_config", "GET", P::CGetConfig()).First("x-errno"), "0");
  EXPECT_EQ(HeartBeat(client, *server).First("x-errno"), "18");
  server->ClearFaults();
  EXPECT_EQ(HeartBeat(client, *server).First("x-errno"), "0");
}

TEST(GameServerFaultTest, HeldRequestIsAnsweredOnceReleased) {
  auto server = StartServer();
  tools::RouteFault hang;
  hang.hang = true;
  server->SetFault("CHeartBeat", hang);
  // Written by the request thread and read only after join, which is what makes the access free of
  // a race.
  Answer answer;
  std::thread request([&] {
    Client client;
    answer = HeartBeat(client, *server);
  });
  // Waits until the server really holds the request. A release sent earlier would find nothing to
  // let go, and the request would be held afterwards.
  ASSERT_TRUE(WaitUntil([&] { return server->HeldCount() == 1; }));
  server->ReleaseHeld("CGetConfig");  // another route's release leaves it held
  server->ReleaseHeld("CHeartBeat");
  request.join();
  EXPECT_EQ(answer.code, CURLE_OK);
  // A released request is served as usual; the hold leaves no error behind.
  EXPECT_EQ(answer.First("x-errno"), "0");
  EXPECT_EQ(server->HeldCount(), 0u);
}

TEST(GameServerFaultTest, StopEndsHeldRequestsWithoutAnswer) {
  auto server = StartServer();
  tools::RouteFault hang;
  hang.hang = true;
  server->SetFault("CHeartBeat", hang);
  // Sized before the threads start and not changed later, because each thread keeps a reference to
  // its element.
  std::vector<Answer> answers(2);
  std::vector<std::thread> requests;
  for (Answer& answer : answers) {
    requests.emplace_back([&server, &answer] {
      Client client;
      answer = HeartBeat(client, *server);
    });
  }
  // Both must be held before Stop is called, or the test could end up measuring refused
  // connections instead of held requests.
  ASSERT_TRUE(WaitUntil([&] { return server->HeldCount() == 2; }));
  server->Stop();
  for (auto& request : requests) request.join();
  // Any transport error will do; what counts is that the clients are not left waiting and get no
  // regular answer.
  for (const Answer& answer : answers) EXPECT_NE(answer.code, CURLE_OK);
  server->Stop();  // a second stop does nothing
}

TEST(GameServerFaultTest, HoldEndsAtTheHoldLimit) {
  tools::GameServerOptions options;
  options.holdLimit = std::chrono::milliseconds(20);
  auto server = StartServer(std::move(options));
  tools::RouteFault hang;
  hang.hang = true;
  server->SetFault("CHeartBeat", hang);
  Client client;
  // Nobody releases the request, and this thread is blocked in the call, so it returns only
  // because the 20 ms limit ends the hold. The request is then answered normally, unlike one ended
  // by Stop.
  EXPECT_EQ(HeartBeat(client, *server).First("x-errno"), "0");
}

}  // namespace
