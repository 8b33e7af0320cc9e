// The analytics queue and upload against the local game server: the queue's cap, the
// timer boundaries, batches of 128, the six sends of a failing batch and its return to the
// queue, the offline hold, the restore order and the backup at each step.
#include "AnalyticsFixture.h"
#include "core/Base64.h"
#include "engine/Log.h"
#include "testsupport/CapturingLogSink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace networktest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::size_t CountContaining(const std::vector<std::string>& lines, std::string_view fragment) {
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(fragment) != line.npos; }));
}

std::string BackupText(const std::vector<int>& ids) {
  P::CSendEvents backup;
  for (const int id : ids) {
    P::BiEventCommon common;
    common.mutable_common_game_event()->set_common_game_event_type(P::BiEventCommon::COMMON_GAME_EVENT_TYPE_DEEP_LINK);
    common.mutable_common_game_event()->add_params(std::to_string(id));
    P::BiEvent& event = *backup.add_bi_events();
    event.set_payload_type("BiEventCommon");
    event.set_payload(common.SerializeAsString());
  }
  const std::string bytes = backup.SerializeAsString();
  return BrindleCore::Base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

class BIManagerTest : public AnalyticsTest {
 protected:
  // Pumps frames of no time until the batches in flight have their answers.
  bool PumpUntilAcknowledged() {
    return PumpFor([&] { return Analytics().BatchesInFlight() == 0; });
  }
  // Sends of the oldest batch in flight; 0 when there is none.
  int Sends() {
    const auto batches = Analytics().InFlightBatches();
    return batches.empty() ? 0 : batches.front().sends;
  }
  // Pumps frames of no time until the oldest batch's last send has been answered.
  bool PumpUntilFailed(int failures) {
    return PumpFor([&] {
      const auto batches = Analytics().InFlightBatches();
      return batches.empty() || batches.front().failures >= failures;
    });
  }
};

TEST_F(BIManagerTest, TheQueueHoldsAtMost4096AndDropsTheOldestWithOneWarningEach) {
  testsupport::CapturingLogSink log(false);
  BI::BIManager& bi = Analytics();
  for (int id = 0; id < 4097; ++id) Queue(bi, id);
  EXPECT_EQ(bi.QueuedCount(), 4096u);
  EXPECT_EQ(CountContaining(log.Messages(engine::LogType::Warning), "local bi queue full, removing old events"), 1u);

  // The start-up's session event drops one more; the backup shows which went.
  bi.StartUp();
  EXPECT_EQ(CountContaining(log.Messages(engine::LogType::Warning), "local bi queue full, removing old events"), 2u);
  const std::vector<int> ids = IdsOf(StoredBackup());
  ASSERT_EQ(ids.size(), 4096u);
  EXPECT_EQ(ids.front(), 2);
  EXPECT_EQ(ids[4094], 4096);
  EXPECT_EQ(ids.back(), -1);  // the session event

  // Events queued into the storage of dropped ones, longer and shorter than those.
  Queue(bi, 1234567);
  Queue(bi, 8);
  bi.LocalBackupImmediately();
  const std::vector<int> later = IdsOf(StoredBackup());
  ASSERT_EQ(later.size(), 4096u);
  EXPECT_EQ(later.front(), 4);
  EXPECT_THAT(std::vector<int>(later.end() - 3, later.end()), ElementsAre(-1, 1234567, 8));
}

TEST_F(BIManagerTest, ABatchNeedsMoreThan8SecondsAndASessionTickNeeds30) {
  tools::RouteFault hang;  // batches stay in flight, so each start is seen
  hang.hang = true;
  server_->SetFault("CSendEvents", hang);
  BI::BIManager& bi = Analytics();
  Queue(bi, 1);
  struct Row {
    const char* what;
    int frames;
    float delta;  // powers of two: the sums are exact
    std::size_t batches;
    bool ticked;
  };
  const std::vector<Row> rows = {
      {"8.0 s exactly: no batch", 8, 1.0f, 0, false},
      {"8.25 s: a batch", 1, 0.25f, 1, false},
      {"29.75 s: no session tick", 86, 0.25f, 1, false},
      // The first tick ever reports a session; the batch timer is past 8 s, so it goes at once.
      {"30.0 s exactly: a tick", 1, 0.25f, 2, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Step(row.frames, row.delta);
    EXPECT_EQ(bi.BatchesInFlight(), row.batches);
    EXPECT_EQ(bi.sessionState().lastTickTime != 0, row.ticked);
  }
  server_->ClearFaults();
  server_->ReleaseHeld();
  EXPECT_TRUE(PumpUntilAcknowledged());
  EXPECT_THAT(ReceivedIds(), ElementsAre(1));
}

TEST_F(BIManagerTest, ThreeHundredEventsGoOutAs128And128And44AtLeast8SecondsApart) {
  std::mutex mutex;
  std::vector<std::size_t> sizes;
  Sink().SetBatchListener([&](const tools::SinkBatch& batch) {
    std::lock_guard lock(mutex);
    sizes.push_back(batch.events);
  });
  BI::BIManager& bi = Analytics();
  for (int id = 0; id < 300; ++id) Queue(bi, id);
  std::vector<double> starts;
  while (starts.size() < 3 && Runtime().Time().time < 60) {
    Step(1, 0.5f);
    if (bi.BatchesInFlight() > 0) {
      starts.push_back(Runtime().Time().time);
      ASSERT_TRUE(PumpUntilAcknowledged());
    }
  }
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_GE(starts[1] - starts[0], 8.0);
  EXPECT_GE(starts[2] - starts[1], 8.0);
  {
    std::lock_guard lock(mutex);
    EXPECT_THAT(sizes, ElementsAre(128u, 128u, 44u));
  }
  EXPECT_THAT(ReceivedIds(), ElementsAreArray(Range(0, 300)));
  std::vector<std::uint64_t> sequences;
  for (const tools::SinkEvent& event : Sink().Events()) sequences.push_back(event.event.common().sequence());
  EXPECT_EQ(sequences.front(), 0u);
  EXPECT_EQ(sequences.back(), 299u);
}

TEST_F(BIManagerTest, AFailingBatchIsSentSixTimesThenItsEventsReturnToTheQueueWithTheirHeaders) {
  tools::RouteFault drop;
  drop.drop = true;
  server_->SetFault("CSendEvents", drop);
  BI::BIManager& bi = Analytics();
  bi.StartUp();  // queues the session event (-1)
  Queue(bi, 0);
  Queue(bi, 1);
  Advance(8.5);
  ASSERT_EQ(bi.BatchesInFlight(), 1u);
  save_->inited = false;  // no further batch: the session tick's event waits in the queue

  // Sends at once, then after waits of 2, 4, 8, 16 and 32 s. (The server may see more
  // requests: curl sends a request again once when a reused connection drops it.)
  for (int send = 1; send <= 6; ++send) {
    SCOPED_TRACE("send " + std::to_string(send));
    ASSERT_EQ(Sends(), send);
    ASSERT_TRUE(PumpUntilFailed(send));
    if (send == 6) break;
    const double wait = static_cast<double>(1 << send);
    Advance(wait - 0.5);
    EXPECT_EQ(Sends(), send);
    Advance(0.5);
  }
  EXPECT_EQ(bi.BatchesInFlight(), 0u);
  EXPECT_GE(server_->RequestCount("CSendEvents"), 6u);
  EXPECT_EQ(Sink().EventCount(), 0u);

  // Back at the head of the queue, in order, with the headers they went out with, ahead
  // of an event queued meanwhile.
  Queue(bi, 2);
  bi.LocalBackupImmediately();
  const P::CSendEvents backup = StoredBackup();
  ASSERT_EQ(backup.bi_events_size(), 4);
  EXPECT_THAT(IdsOf(backup), ElementsAre(-1, 0, 1, 2));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(backup.bi_events(i).has_common());
    EXPECT_EQ(backup.bi_events(i).common().sequence(), static_cast<std::uint64_t>(i));
  }
  EXPECT_FALSE(backup.bi_events(3).has_common());

  server_->ClearFaults();
  save_->inited = true;
  Advance(8.5);
  ASSERT_TRUE(PumpUntilAcknowledged());
  const std::vector<tools::SinkEvent> received = Sink().Events();
  ASSERT_EQ(received.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(received[i].event.common().sequence(), static_cast<std::uint64_t>(i));
  EXPECT_EQ(received[3].event.common().sequence(), 3u);  // a new header continues the run's count
}

TEST_F(BIManagerTest, OfflineNoBatchStartsAndAWaitingBatchKeepsItsRetries) {
  BI::BIManager& bi = Analytics();
  bi.StartUp();  // its session event goes with the batch; the later ticks report none
  Queue(bi, 0);
  SetReachability(engine::NetworkReachability::NotReachable);
  Advance(20);
  EXPECT_EQ(bi.BatchesInFlight(), 0u);
  EXPECT_EQ(server_->RequestCount("CSendEvents"), 0u);

  // Back online: the gate opens at once (its timer kept growing); the first send fails.
  tools::RouteFault drop;
  drop.drop = true;
  server_->SetFault("CSendEvents", drop);
  SetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
  Advance(2);  // the next reachability poll
  ASSERT_EQ(bi.BatchesInFlight(), 1u);
  ASSERT_TRUE(PumpUntilFailed(1));

  // Offline again for a minute: the batch waits without spending retries.
  SetReachability(engine::NetworkReachability::NotReachable);
  Advance(60);
  EXPECT_EQ(Sends(), 1);
  SetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
  Advance(3);  // the reachability poll, then the next 2-s check
  ASSERT_EQ(Sends(), 2);

  // Its other five sends follow, after waits of 4, 8, 16 and 32 s.
  for (int send = 2; send <= 6; ++send) {
    SCOPED_TRACE("send " + std::to_string(send));
    ASSERT_EQ(Sends(), send);
    ASSERT_TRUE(PumpUntilFailed(send));
    if (send < 6) Advance(static_cast<double>(1 << send));
  }
  EXPECT_EQ(bi.BatchesInFlight(), 0u);
  EXPECT_EQ(bi.QueuedCount(), 2u);  // both events, back in the queue
}

TEST_F(BIManagerTest, TheRestoreAppendsAfterTheEventsOfThisRunAndRewritesTheBackup) {
  // The previous run left a batch unanswered and ten events queued.
  engine::Prefs().SetString(BI::BIManager::LOCAL_BI_BATCHES_KEY, "5");
  engine::Prefs().SetString(std::string(BI::BIManager::LOCAL_BI_BATCH_KEY_PREFIX) + "5", BackupText(Range(200, 2)));
  engine::Prefs().SetString(BI::BIManager::LOCAL_BI_LOG_KEY, BackupText(Range(100, 10)));
  BI::BIManager& bi = Analytics();
  for (int id = 0; id < 3; ++id) Queue(bi, id);
  Advance(4);  // the interval passes: no backup before the restore, the previous run's stays
  EXPECT_EQ(engine::Prefs().GetString(BI::BIManager::LOCAL_BI_LOG_KEY), BackupText(Range(100, 10)));
  bi.StartUp();
  EXPECT_EQ(bi.QueuedCount(), 16u);  // 3 + 2 + 10 + the session event
  EXPECT_EQ(bi.RestoredCount(), 12u);
  std::vector<int> expected = {0, 1, 2, 200, 201};
  for (int id = 100; id < 110; ++id) expected.push_back(id);
  expected.push_back(-1);
  EXPECT_THAT(IdsOf(StoredBackup()), ElementsAreArray(expected));
  EXPECT_FALSE(engine::Prefs().HasKey(BI::BIManager::LOCAL_BI_BATCHES_KEY));
  EXPECT_FALSE(engine::Prefs().HasKey(std::string(BI::BIManager::LOCAL_BI_BATCH_KEY_PREFIX) + "5"));

  bi.StartUp();  // once only
  EXPECT_EQ(bi.QueuedCount(), 16u);
  Advance(8.5);
  ASSERT_TRUE(PumpFor([&] { return Analytics().BatchesInFlight() == 0 && Sink().EventCount() == 16; }));
  EXPECT_THAT(ReceivedIds(), ElementsAreArray(std::vector<int>(expected.begin(), expected.end() - 1)));
  // All acknowledged: nothing is left to back up.
  EXPECT_FALSE(engine::Prefs().HasKey(BI::BIManager::LOCAL_BI_LOG_KEY));
  EXPECT_FALSE(engine::Prefs().HasKey(BI::BIManager::LOCAL_BI_BATCHES_KEY));
}

TEST_F(BIManagerTest, QueuedEventsAreBackedUpInTheBytesLibprotobufWrites) {
  BI::BIManager& bi = Analytics();
  bi.StartUp();
  P::BiEventCommon session;
  session.mutable_session_event()->set_session_end_time(300);
  const std::string bytes200(200, 'x');
  const std::string bytes20000(20000, 'y');
  struct Row {
    std::string type;
    std::string payload;
  };
  const std::vector<Row> rows = {
      {"BiEventCommon", ""},           // no payload field at all
      {"", "abc"},                     // no type field at all
      {"Raw", bytes200},               // a two-byte length
      {"BiEventWardline2", bytes20000},  // a three-byte length
      {"BiEventCommon", P::BiEventCommon().SerializeAsString()},
      {"BiEventCommon", session.SerializeAsString()},
  };
  bi.SendEvent(rows[0].type, std::string(rows[0].payload));
  bi.SendEvent(rows[1].type, std::u8string_view(u8"abc"));
  bi.SendEvent(rows[2].type, std::span(reinterpret_cast<const std::uint8_t*>(bytes200.data()), bytes200.size()));
  bi.SendEvent(rows[3].type, std::string(bytes20000));
  bi.SendEvent(P::BiEventCommon());
  bi.SendEvent(session);
  bi.SendEvent("", std::string());  // an empty event carries nothing: left out of the backup
  bi.LocalBackupImmediately();

  const std::vector<std::uint8_t> stored =
      BrindleCore::Base64Decode(engine::Prefs().GetString(BI::BIManager::LOCAL_BI_LOG_KEY));
  P::CSendEvents parsed;
  ASSERT_TRUE(parsed.ParseFromArray(stored.data(), static_cast<int>(stored.size())));
  EXPECT_EQ(parsed.SerializeAsString(), std::string(stored.begin(), stored.end()));
  ASSERT_EQ(parsed.bi_events_size(), static_cast<int>(rows.size()) + 1);  // after the session event
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const P::BiEvent& event = parsed.bi_events(static_cast<int>(i) + 1);
    EXPECT_EQ(event.payload_type(), rows[i].type);
    EXPECT_EQ(event.payload(), rows[i].payload);
    EXPECT_FALSE(event.has_common());
  }
}

class UnreadableBackupTest : public BIManagerTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(UnreadableBackupTest, IsMovedAsideAndTheStartGoesOn) {
  testsupport::CapturingLogSink log(false);
  engine::Prefs().SetString(BI::BIManager::LOCAL_BI_LOG_KEY, GetParam());
  BI::BIManager& bi = Analytics();
  Queue(bi, 7);
  bi.StartUp();
  EXPECT_EQ(engine::Prefs().GetString(BI::BIManager::LOCAL_BI_UNREADABLE_KEY), GetParam());
  EXPECT_THAT(IdsOf(StoredBackup()), ElementsAre(7, -1));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "cannot be read"));
}

INSTANTIATE_TEST_SUITE_P(NotBase64OrNoBatch, UnreadableBackupTest,
                         ::testing::Values(std::string("!!not base64!!"),
                                           BrindleCore::Base64Encode(std::vector<std::uint8_t>{0xff, 0xff, 0xff})));

TEST_F(BIManagerTest, PauseFocusLossAndQuitBackUpAtOnceWithTheirOwnEvent) {
  BI::BIManager& bi = Analytics();
  bi.StartUp();
  struct Row {
    const char* what;
    std::function<void()> act;
    int expectedEvents;  // in the backup, without time passing
  };
  const std::vector<Row> rows = {
      {"pause", [&] { Runtime().SetPaused(true); }, 3},        // session, 1, pause
      {"resume: no backup", [&] { Runtime().SetPaused(false); }, 3},
      {"focus loss", [&] { Runtime().SetFocused(false); }, 7},  // + 2, resume, 3, focus
      {"quit", [&] { Runtime().Quit(); }, 8},                   // + 4
  };
  int id = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Queue(bi, id++);
    row.act();
    EXPECT_EQ(StoredBackup().bi_events_size(), row.expectedEvents);
  }
}

TEST_F(BIManagerTest, ALostAnswerIsSentAgainWithTheSameHeaderAndAnAnswerClearsTheBackup) {
  BI::BIManager& bi = Analytics();
  bi.StartUp();
  Queue(bi, 0);
  Queue(bi, 1);
  tools::RouteFault lost;
  lost.dropAfterServe = true;
  lost.times = 1;
  server_->SetFault("CSendEvents", lost);
  Advance(8.5);
  ASSERT_EQ(bi.BatchesInFlight(), 1u);
  // Committed with its headers before it went out.
  const P::CSendEvents inFlight = StoredBackup();
  ASSERT_EQ(inFlight.bi_events_size(), 3);
  EXPECT_TRUE(inFlight.bi_events(2).has_common());

  ASSERT_TRUE(PumpUntilFailed(1));
  EXPECT_EQ(Sink().EventCount(), 3u);  // stored, but the answer was lost
  Advance(2);
  ASSERT_TRUE(PumpUntilAcknowledged());
  EXPECT_EQ(Sink().EventCount(), 6u);
  EXPECT_EQ(Sink().RepeatCount(), 3u);
  const std::vector<tools::SinkEvent> received = Sink().Events();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(received[i].event.common().SerializeAsString(),
                                        received[i + 3].event.common().SerializeAsString());
  EXPECT_FALSE(engine::Prefs().HasKey(BI::BIManager::LOCAL_BI_LOG_KEY));
  EXPECT_FALSE(engine::Prefs().HasKey(BI::BIManager::LOCAL_BI_BATCHES_KEY));
}

// The batch is encoded once, when it is taken; each send adds its own sent_at to those
// bytes, so what the server parses must be the batch as backed up, with that send's time.
TEST_F(BIManagerTest, EachSendCarriesTheBatchAsBackedUpWithItsOwnSentAt) {
  struct Seen {
    std::uint64_t sentAt = 0;
    std::string events;  // the batch without sent_at, encoded again
    bool unknownFields = false;
  };
  std::mutex mutex;
  std::vector<Seen> seen;
  server_->SetRoute("CSendEvents", [&](const google::protobuf::Message& request, const tools::RequestContext&) {
    P::CSendEvents batch;
    batch.CopyFrom(request);
    Seen sight;
    sight.sentAt = batch.sent_at();
    sight.unknownFields = !batch.GetReflection()->GetUnknownFields(batch).empty();
    batch.clear_sent_at();
    sight.events = batch.SerializeAsString();
    std::lock_guard lock(mutex);
    seen.push_back(std::move(sight));
    tools::RouteResult result;
    result.errnoValue = seen.size() < 3 ? 1 : 0;  // two sends fail, the third passes
    result.response = std::make_unique<P::SSendEvents>();
    return result;
  });
  // Clocks whose sent_at takes one, two and six bytes.
  const std::vector<std::uint64_t> clocks = {1, 300, 1'700'000'000'000};
  BI::BIManager& bi = Analytics();
  bi.StartUp();
  for (int id = 0; id < 40; ++id) Queue(bi, id);  // over 1024 bytes: the body is compressed
  Runtime().VirtualClock()->SetUtcMilliseconds(static_cast<std::int64_t>(clocks[0]));
  Advance(8.5);
  ASSERT_EQ(bi.BatchesInFlight(), 1u);
  const std::vector<std::uint8_t> backedUp = BrindleCore::Base64Decode(
      engine::Prefs().GetString(std::string(BI::BIManager::LOCAL_BI_BATCH_KEY_PREFIX) + "1"));
  ASSERT_FALSE(backedUp.empty());
  for (int failures = 1; failures <= 2; ++failures) {
    ASSERT_TRUE(PumpUntilFailed(failures));
    Runtime().VirtualClock()->SetUtcMilliseconds(static_cast<std::int64_t>(clocks[static_cast<std::size_t>(failures)]));
    Advance(1 << failures);
  }
  ASSERT_TRUE(PumpUntilAcknowledged());

  std::lock_guard lock(mutex);
  ASSERT_EQ(seen.size(), 3u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE("send " + std::to_string(i + 1));
    // The clock as set before the send, plus the game time that passed until it went out.
    EXPECT_GE(seen[i].sentAt, clocks[i]);
    EXPECT_LE(seen[i].sentAt, clocks[i] + 8'500);
    EXPECT_FALSE(seen[i].unknownFields);
    EXPECT_EQ(seen[i].events, std::string(backedUp.begin(), backedUp.end()));
  }
}

TEST_F(BIManagerTest, EventsQueuedFromSeveralThreadsReachTheServerOnceEach) {
  BI::BIManager& bi = Analytics();
  bi.StartUp();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&bi, t] {
      for (int i = 0; i < kPerThread; ++i) Queue(bi, t * kPerThread + i);
    });
  }
  // Batches and backups run on this thread meanwhile.
  while (Sink().EventCount() < kThreads * kPerThread + 1 && Runtime().Time().time < 600) {
    Advance(1);
    PumpFor([&] { return bi.BatchesInFlight() == 0; });
  }
  for (auto& thread : threads) thread.join();
  std::vector<int> ids = ReceivedIds();
  std::sort(ids.begin(), ids.end());
  EXPECT_THAT(ids, ElementsAreArray(Range(0, kThreads * kPerThread)));
  EXPECT_EQ(Sink().RepeatCount(), 0u);
}

}  // namespace
