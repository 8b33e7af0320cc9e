// The analytics sink of the local game server: each event's kind, repeats, unknown and
// unparsable payloads, the bound on kept events, and what reaches it under each fault of
// the "/bi" route.
#include "ProtocolClient.h"
#include "testsupport/WaitUntil.h"
#include "tools/EventSink.h"

#include "bi.pb.h"
#include "wardline2_bi.pb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace P = BrindleCore::Network::API::Protocol;
using game_server_test::Client;
using game_server_test::StartServer;
using testsupport::WaitUntil;
using ::testing::ElementsAre;
using ::testing::Pair;

// The device id and the time are fixed, so two calls with the same payload and sequence give
// identical events. Tests make an event differ by changing one of these or by editing the result.
P::BiEvent Event(const google::protobuf::Message& payload, std::uint64_t sequence = 0) {
  P::BiEvent event;
  event.mutable_common()->set_device_id("device-1");
  event.mutable_common()->set_created_at(1'700'000'000'000);
  event.mutable_common()->set_sequence(sequence);
  event.set_payload_type(payload.GetDescriptor()->name());
  event.set_payload(payload.SerializeAsString());
  return event;
}

// Takes type and bytes as they are and sets no header, so a test can pair a known type with bytes
// that do not parse.
P::BiEvent RawEvent(std::string type, std::string payload) {
  P::BiEvent event;
  event.set_payload_type(std::move(type));
  event.set_payload(std::move(payload));
  return event;
}

P::BiEventCommon Session() {
  P::BiEventCommon common;
  common.mutable_session_event()->set_session_start_time(1);
  return common;
}

// The cast lets a test pass a number that has no name in the enum. Calling mutable_common marks
// that field as present although it stays empty.
wardline2_bi::BiEventWardline2 GameEvent(int type) {
  wardline2_bi::BiEventWardline2 envelope;
  envelope.mutable_common();
  envelope.mutable_game_event()->set_game_event_type(static_cast<wardline2_bi::BiEventWardline2::GameEventType>(type));
  return envelope;
}

TEST(EventSinkTest, EachEventIsDecodedAndCountedByKind) {
  P::BiEventCommon gameEvent;
  gameEvent.mutable_common_game_event()->set_common_game_event_type(
      P::BiEventCommon::COMMON_GAME_EVENT_TYPE_NATIVE_VERSION_CHANGED);
  wardline2_bi::BiEventWardline2 level;
  level.mutable_level_info()->set_level_id(3);
  struct Case {
    P::BiEvent event;
    const char* kind;
    bool decoded;
  };
  // The last row is cut short on purpose: its second byte announces a length of five, but two
  // bytes follow. The literal is split because "a" and "b" are hex digits and would otherwise be
  // read as part of the escape.
  const std::vector<Case> cases = {
      {Event(Session()), "BiEventCommon.SessionEvent", true},
      {Event(gameEvent), "BiEventCommon.CommonGameEvent", true},
      {Event(P::BiEventCommon()), "BiEventCommon.None", true},
      {Event(GameEvent(0)), "BiEventWardline2.GameEvent.GameEventFteLaunchApp", true},
      {Event(GameEvent(15)), "BiEventWardline2.GameEvent.GameEventLoadingStart", true},
      {Event(GameEvent(999)), "BiEventWardline2.GameEvent.999", true},  // a number the schema does not name
      {Event(level), "BiEventWardline2.LevelInfo", true},
      {RawEvent("SomethingElse", "abc"), "unknown:SomethingElse", false},
      {RawEvent("BiEventCommon", std::string("\x42\x05" "ab", 4)), "unparsable:BiEventCommon", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const tools::SinkEvent decoded = tools::EventSink::Decode(c.event);
    EXPECT_EQ(decoded.kind, c.kind);
    EXPECT_EQ(decoded.payload != nullptr, c.decoded);
  }

  tools::EventSink sink;
  P::CSendEvents batch;
  for (const Case& c : cases) *batch.add_bi_events() = c.event;
  // The cases are stored again as one batch. The two unknown events are the unnamed type and the
  // unparsable one. The Event rows share device, time and sequence 0, yet none is a repeat,
  // because their payloads differ.
  const tools::SinkBatch stored = sink.Store(batch);
  EXPECT_EQ(stored.events, cases.size());
  EXPECT_EQ(stored.unknown, 2u);
  EXPECT_EQ(stored.repeats, 0u);
  EXPECT_EQ(sink.CountOf("BiEventWardline2.GameEvent.GameEventLoadingStart"), 1u);
  EXPECT_EQ(sink.UnknownCount(), 2u);
  EXPECT_EQ(sink.Events().size(), cases.size());
  // An empty batch gives a summary without the colon and the list of kinds.
  EXPECT_EQ(tools::EventSink::Summary(sink.Store(P::CSendEvents())), "0 events (0 repeats, 0 unknown)");
}

// The first batch stores sequences 7 and 8. In the second, 7 is a plain repeat. The three events
// with sequence 8 change one thing each: another device and another payload make a new event,
// another player id does not.
TEST(EventSinkTest, ARepeatHasTheSameHeaderKeysAndPayload) {
  tools::EventSink sink;
  P::CSendEvents first;
  *first.add_bi_events() = Event(Session(), 7);
  *first.add_bi_events() = Event(Session(), 8);
  sink.Store(first);

  P::CSendEvents second;
  *second.add_bi_events() = Event(Session(), 7);  // the same event sent again
  P::BiEvent otherDevice = Event(Session(), 8);
  otherDevice.mutable_common()->set_device_id("device-2");
  *second.add_bi_events() = otherDevice;
  P::BiEventCommon laterSession = Session();
  laterSession.mutable_session_event()->set_session_end_time(2);
  P::BiEvent otherPayload = Event(laterSession, 8);
  *second.add_bi_events() = otherPayload;
  P::BiEvent laterPlayer = Event(Session(), 8);
  laterPlayer.mutable_common()->set_player_id(42);  // the batch step rewrites the player id: still a repeat
  *second.add_bi_events() = laterPlayer;

  const tools::SinkBatch stored = sink.Store(second);
  // The batch result and the running total agree because the first batch had no repeats.
  EXPECT_EQ(stored.repeats, 2u);
  EXPECT_EQ(sink.RepeatCount(), 2u);
  std::vector<bool> repeats;
  for (const tools::SinkEvent& event : sink.Events()) repeats.push_back(event.repeat);
  // Six flags in the order of arrival: two from the first batch, then the four of the second.
  EXPECT_THAT(repeats, ElementsAre(false, false, true, false, false, true));
  EXPECT_EQ(tools::EventSink::Summary(stored), "4 events (2 repeats, 0 unknown): BiEventCommon.SessionEvent 4");
}

// The keys repeats are found by are bounded: the sink remembers the newest distinct ones
// only, so an event sent again after that many others counts as new.
TEST(EventSinkTest, RepeatsAreFoundAmongTheNewestKeysOnly) {
  // The first bound is for kept events and is set high enough to play no part here; the second
  // limits the remembered keys to three.
  tools::EventSink sink(100, 3);
  struct Case {
    std::uint64_t sequence;
    bool repeat;
  };
  // The fourth and fifth rows show that a repeat does not renew its key: 0 has just been seen
  // again and is still the one dropped for 3. In the last rows 1 pushes out 2, which leaves 3, 0
  // and 1, so 3 and 0 are repeats.
  const std::vector<Case> cases = {
      {0, false}, {1, false}, {2, false},
      {0, true},              // remembered: 0 1 2
      {3, false},             // 0 makes room: 1 2 3
      {0, false},             // forgotten, so new again; 1 makes room: 2 3 0
      {1, false}, {3, true}, {0, true},
  };
  // Each batch holds one event, so its repeat count is either 0 or 1.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    P::CSendEvents batch;
    *batch.add_bi_events() = Event(Session(), cases[i].sequence);
    EXPECT_EQ(sink.Store(batch).repeats, cases[i].repeat ? 1u : 0u);
  }
  // The repeats are the fourth, eighth and ninth rows.
  EXPECT_EQ(sink.RepeatCount(), 3u);
  // Key 0 is still remembered at this point, so the zero below can come only from Clear.
  sink.Clear();
  P::CSendEvents again;
  *again.add_bi_events() = Event(Session(), 0);
  EXPECT_EQ(sink.Store(again).repeats, 0u);  // Clear forgets the keys too
}

TEST(EventSinkTest, KeepsTheNewestEventsUpToItsBoundAndCountsThemAll) {
  // Five events go into a sink that keeps three: sequences 0 and 1 are dropped, while the counters
  // still say 5.
  tools::EventSink sink(3);
  for (std::uint64_t i = 0; i < 5; ++i) {
    P::CSendEvents batch;
    *batch.add_bi_events() = Event(Session(), i);
    sink.Store(batch);
  }
  std::vector<std::uint64_t> kept;
  for (const tools::SinkEvent& event : sink.Events()) kept.push_back(event.event.common().sequence());
  EXPECT_THAT(kept, ElementsAre(2u, 3u, 4u));
  EXPECT_EQ(sink.EventCount(), 5u);
  EXPECT_EQ(sink.BatchCount(), 5u);
  EXPECT_THAT(sink.CountsByKind(), ElementsAre(Pair("BiEventCommon.SessionEvent", 5u)));
}

TEST(EventSinkTest, TheUploadRouteStoresWithoutALoginAndEachFaultDecidesWhatIsStored) {
  struct Case {
    const char* name;
    tools::RouteFault fault;
    long status;          // 0: no answer
    std::size_t stored;   // batches in the sink afterwards
  };
  // Builds a fault from a small setter, so that a row of the table names just the fields it
  // changes.
  auto fault = [](auto set) {
    tools::RouteFault made;
    set(made);
    return made;
  };
  // The failure rows come in pairs: the same failure with and without the request being served
  // first. The client sees the same answer in both, and the batch count tells them apart.
  const std::vector<Case> cases = {
      {"no fault", {}, 200, 1},
      {"drop: nothing stored", fault([](tools::RouteFault& f) { f.drop = true; }), 0, 0},
      {"HTTP 500: refused, nothing stored", fault([](tools::RouteFault& f) { f.httpStatus = 500; }), 500, 0},
      {"HTTP 500 served first: stored, failure answered",
       fault([](tools::RouteFault& f) { f.httpStatus = 500, f.serveFirst = true; }), 500, 1},
      {"error number: refused, nothing stored", fault([](tools::RouteFault& f) { f.errnoValue = 1; }), 200, 0},
      {"error number served first: stored, failure answered",
       fault([](tools::RouteFault& f) { f.errnoValue = 1, f.serveFirst = true; }), 200, 1},
      {"served, then dropped: stored, no answer", fault([](tools::RouteFault& f) { f.dropAfterServe = true; }), 0,
       1},
  };
  P::CSendEvents batch;
  *batch.add_bi_events() = Event(Session());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own server, so its sink starts empty and the batch count belongs to this
    // case alone.
    auto server = StartServer();
    tools::RouteFault applied = c.fault;
    applied.times = 1;
    // Faults are set by the name of the request message, while the client posts to the path "/bi".
    server->SetFault("CSendEvents", applied);
    Client client;
    const auto answer = client.Post(*server, "/bi", "POST", batch, /*token=*/"");
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(server->Events().BatchCount(), c.stored);
    // An error number still travels with HTTP 200: it is read from the x-errno header, and the
    // body must parse as the normal reply. Dropped and HTTP 500 cases have no such reply to check.
    if (c.status == 200) {
      EXPECT_EQ(answer.First("x-errno"), applied.errnoValue ? "1" : "0");
      EXPECT_NE(answer.Parse("SSendEvents"), nullptr);
    }
  }
}

TEST(EventSinkTest, AHeldBatchIsStoredWhenReleased) {
  auto server = StartServer();
  tools::RouteFault hang;
  hang.hang = true;
  hang.times = 1;
  server->SetFault("CSendEvents", hang);
  P::CSendEvents batch;
  *batch.add_bi_events() = Event(Session());
  long status = 0;
  // Post blocks until the server answers, so it runs on its own thread while the test watches the
  // server and releases the hold.
  std::thread poster([&] {
    Client client;
    status = client.Post(*server, "/bi", "POST", batch, "").status;
  });
  // Waiting for the held request first makes the zero below meaningful; without it the batch might
  // simply not have arrived.
  ASSERT_TRUE(WaitUntil([&] { return server->HeldCount() == 1; }));
  EXPECT_EQ(server->Events().BatchCount(), 0u);
  server->ReleaseHeld("CSendEvents");
  // The join comes before `status` is read, because the other thread writes that plain variable.
  poster.join();
  EXPECT_EQ(status, 200);
  EXPECT_EQ(server->Events().BatchCount(), 1u);
}

}  // namespace
