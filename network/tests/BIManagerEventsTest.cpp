// The SDK's own analytics events: sessions, the error-event window, exception reports with
// their inner exceptions, focus and pause, and the fields each helper fills.
#include "AnalyticsFixture.h"
#include "core/DeviceHelper.h"
#include "engine/Log.h"
#include "engine/StackTrace.h"
#include "testsupport/CapturingLogSink.h"
#include "vendor/CallLog.h"
#include "vendor/Crashlytics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace networktest;
using BrindleCore::DeviceHelper;
using Common = P::BiEventCommon;
using ::testing::ElementsAre;

// Each test gets a manager that has already started, and its events are read back through the
// stored backup, so a check covers both the queueing and the encoding. None of the tests here
// steps a frame.
class BIManagerEventsTest : public AnalyticsTest {
 protected:
  // The order matters: the base fixture must be set up before the manager starts, and the count is
  // taken last, so that what the start-up queued is skipped by later reads.
  void SetUp() override {
    AnalyticsTest::SetUp();
    Analytics().StartUp();
    start_ = QueuedEvents().size();  // the start-up's session event
  }

  // The SDK events queued since the set-up, oldest first (read from the backup).
  std::vector<Common> QueuedEvents() {
    // The events are read from storage, so the backup is forced first; otherwise those queued
    // since the last backup would be missing from the result.
    Analytics().LocalBackupImmediately();
    std::vector<Common> events;
    const P::CSendEvents backup = StoredBackup();
    // Skipping by position works only while the events ahead of start_ stay in the backup.
    for (int i = static_cast<int>(start_); i < backup.bi_events_size(); ++i) {
      EXPECT_EQ(backup.bi_events(i).payload_type(), "BiEventCommon");
      events.emplace_back().ParseFromString(backup.bi_events(i).payload());
    }
    return events;
  }

  void SetClock(std::uint64_t utc) { Runtime().VirtualClock()->SetUtcMilliseconds(static_cast<std::int64_t>(utc)); }

  // Must still be 0 when SetUp calls QueuedEvents, so that this first call counts the whole
  // backup; from then on it is the index of the first event a test itself caused.
  std::size_t start_ = 0;
};

// Each row places the stored times just past or exactly on one limit, with the other limit well
// out of reach, so a failure points to one rule.
TEST_F(BIManagerEventsTest, ASessionEndsAfterMoreThan30MinutesWithoutATickOrMoreThan6Hours) {
  constexpr std::uint64_t kNow = 1'800'000'000'000;
  struct Row {
    const char* what;
    std::uint64_t start;
    std::uint64_t last;
    bool reported;
  };
  // The length of a session runs from its start to its last tick, not to now. In the last row now
  // is 21,660,000 ms after the start, yet nothing is reported, because the last tick came exactly
  // 21,600,000 ms after it. The gap there is only 60,000 ms, so the 30-minute rule stays out of
  // it. In the second row the session lasted 3,199,999 ms, far below six hours, so only the gap
  // can end it.
  const std::vector<Row> rows = {
      {"first run: nothing stored", 0, 0, true},
      {"a gap of 1,800,001 ms", kNow - 5'000'000, kNow - 1'800'001, true},
      {"a gap of exactly 1,800,000 ms", kNow - 5'000'000, kNow - 1'800'000, false},
      {"the clock set back below the last tick", kNow - 5'000, kNow + 1'000, true},
      {"a session of 21,600,001 ms", kNow - 21'600'001 - 60'000, kNow - 60'000, true},
      {"a session of exactly 21,600,000 ms", kNow - 21'600'000 - 60'000, kNow - 60'000, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    BI::BIManager::SessionState& session = Analytics().sessionState();
    session.sessionStartTime = row.start;
    session.lastTickTime = row.last;
    SetClock(kNow);
    // Events of earlier rows stay queued, so each row compares against its own count.
    const std::size_t before = QueuedEvents().size();
    session.Tick();
    const std::vector<Common> after = QueuedEvents();
    ASSERT_EQ(after.size(), before + (row.reported ? 1 : 0));
    if (row.reported) {
      // The report describes the session that ended, with the times from before the tick; on a
      // first run both are 0.
      EXPECT_EQ(after.back().session_event().session_start_time(), row.start);
      EXPECT_EQ(after.back().session_event().session_end_time(), row.last);
    }
    // A reported session is replaced by one that starts now, while an unreported one keeps its
    // start. The last tick moves to now either way.
    EXPECT_EQ(session.sessionStartTime, row.reported ? kNow : row.start);
    EXPECT_EQ(session.lastTickTime, kNow);
    // The state is stored on every tick, reported or not. The comparison is of the exact text, so
    // key order and spacing count.
    EXPECT_EQ(engine::Prefs().GetString(BI::BIManager::SESSION_STATE_KEY),
              "{\"sessionStartTime\":" + std::to_string(session.sessionStartTime) +
                  ",\"lastTickTime\":1800000000000}");
  }
}

TEST_F(BIManagerEventsTest, AStoredSessionIsLoadedAndAnUnreadableOneIsLoggedAndLeftInMemory) {
  constexpr std::uint64_t kNow = 1'800'000'000'000;
  SetClock(kNow);
  BI::BIManager::SessionState& session = Analytics().sessionState();
  engine::Prefs().SetString(BI::BIManager::SESSION_STATE_KEY,
                            "{\"sessionStartTime\":1799999000000,\"lastTickTime\":1799999990000}");
  session.Init();  // ten seconds since the last tick: the session goes on
  EXPECT_EQ(session.sessionStartTime, 1'799'999'000'000u);
  EXPECT_TRUE(QueuedEvents().empty());

  testsupport::CapturingLogSink log(false);
  engine::Prefs().SetString(BI::BIManager::SESSION_STATE_KEY, "{not json");
  session.Init();
  // Text that cannot be parsed costs one logged error and no exception.
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "session_state"));
  // This is the start that the first Init loaded: a failed load must not reset it to 0 or to the
  // current time.
  EXPECT_EQ(session.sessionStartTime, 1'799'999'000'000u);
}

TEST_F(BIManagerEventsTest, ElevenErrorEventsPassPerTenSecondSlot) {
  // A multiple of 10,000 ms, so 9,999 ms later is still inside the same ten-second slot and 10,000
  // ms later is the first moment of the next.
  constexpr std::uint64_t kSlotStart = 1'800'000'000'000;
  BI::BIManager& bi = Analytics();
  Common::ErrorEvent error;
  error.set_errmsg("boom");
  SetClock(kSlotStart);
  // The twelfth event is dropped, not held back: the total after the next slot is 11 + 11 = 22,
  // with nothing carried over.
  for (int i = 0; i < 12; ++i) bi.SendErrorEvent(error);
  EXPECT_EQ(QueuedEvents().size(), 11u);
  SetClock(kSlotStart + 9'999);  // the same slot
  bi.SendErrorEvent(error);
  EXPECT_EQ(QueuedEvents().size(), 11u);
  SetClock(kSlotStart + 10'000);  // the next slot
  for (int i = 0; i < 12; ++i) bi.SendErrorEvent(error);
  EXPECT_EQ(QueuedEvents().size(), 22u);
}

// Stands for an exception that brings its own stack text: the message travels through what(), the
// stack through the carrier interface, which the reporter has to find from a plain std::exception
// reference.
class ScriptError : public std::runtime_error, public engine::StackTraceCarrier {
 public:
  ScriptError(const std::string& message, std::string stack)
      : std::runtime_error(message), stack_(std::move(stack)) {}
  std::string StackTrace() const override { return stack_; }

 private:
  std::string stack_;
};

// An exception with `inner` exceptions nested one in the other, the outermost thrown.
[[noreturn]] void ThrowNested(int inner) {
  // The innermost exception is the only one with a stack, which lets a test tell whether the
  // report reached it.
  if (inner == 0) throw ScriptError("level 0", "at main.lua:3");
  try {
    ThrowNested(inner - 1);
  } catch (...) {
    // Has to run inside the catch block, because throw_with_nested captures the exception being
    // handled. ThrowNested(2) thus gives "level 2" holding "level 1" holding "level 0".
    std::throw_with_nested(std::logic_error("level " + std::to_string(inner)));
  }
}

TEST_F(BIManagerEventsTest, AnExceptionReportsItselfAndAtMostFourInnerOnes) {
  testsupport::CapturingLogSink log(false);
  hub_->firebaseReady = true;
  try {
    // Seven exceptions in a chain, levels 6 down to 0. The outermost and four inner ones give
    // levels 6 to 2; levels 1 and 0 are cut off, so the stack of level 0 must not show up.
    ThrowNested(6);
  } catch (const std::exception& e) {
    Analytics().SendException(e, 0, "CGetProfile");
  }
  const std::vector<Common> events = QueuedEvents();
  ASSERT_EQ(events.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const Common::ErrorEvent& error = events[static_cast<std::size_t>(i)].error_event();
    // throw_with_nested throws a library type derived from logic_error; the report must name the
    // logic_error, with a dot for the scope.
    EXPECT_EQ(error.errno_(), "std.logic_error");
    EXPECT_EQ(error.errmsg(), "level " + std::to_string(6 - i));
    EXPECT_EQ(error.log_type(), "Exception");
    EXPECT_EQ(error.protocol(), "CGetProfile");
    EXPECT_TRUE(error.stack().empty());
  }
  // Every reported level is also logged once and handed to Crashlytics once, the latter because
  // firebaseReady was set above.
  EXPECT_EQ(log.Messages(engine::LogType::Error).size(), 5u);
  EXPECT_EQ(vendor::CallLog::CallsOf(vendor::Crashlytics::kClassName, "LogException").size(), 5u);
}

TEST_F(BIManagerEventsTest, AnExceptionCarriesItsOwnStackAndLeavesEmptyFieldsOut) {
  Analytics().SendException(ScriptError("", "at main.lua:3\nat boot.lua:1"));
  const std::vector<Common> events = QueuedEvents();
  ASSERT_EQ(events.size(), 1u);
  const Common::ErrorEvent& error = events[0].error_event();
  // Only the end is compared, since the class sits in an unnamed namespace and the text for that
  // differs between compilers.
  EXPECT_THAT(error.errno_(), ::testing::EndsWith("ScriptError"));
  EXPECT_EQ(error.stack(), "at main.lua:3\nat boot.lua:1");
  EXPECT_TRUE(error.errmsg().empty());
  EXPECT_TRUE(error.protocol().empty());
  // Firebase not ready: nothing for Crashlytics.
  EXPECT_TRUE(vendor::CallLog::CallsOf(vendor::Crashlytics::kClassName, "LogException").empty());
}

// The protocol name alone decides this. A failed upload that reported itself would queue one more
// event for the next upload to carry, and so feed itself while the server is unreachable.
TEST_F(BIManagerEventsTest, TheUploadsOwnFailuresAreNeitherReportedNorLogged) {
  testsupport::CapturingLogSink log(false);
  Analytics().SendException(std::runtime_error("upload failed"), 0, "CSendEvents");
  EXPECT_TRUE(QueuedEvents().empty());
  EXPECT_TRUE(log.Messages(engine::LogType::Error).empty());
}

TEST_F(BIManagerEventsTest, AMessageOfNoMemberTypeIsRefusedAndNothingIsQueued) {
  // A valid protobuf message, but not one that BiEventCommon has a member for. The debug event
  // sent afterwards shows that the refusal leaves the manager working.
  EXPECT_THROW(Analytics().SendCommonEvent(P::CSendEvents()), std::invalid_argument);
  EXPECT_TRUE(QueuedEvents().empty());
  Common::DebugEvent debug;
  (*debug.mutable_infos())["k"] = "v";
  Analytics().SendCommonEvent(debug);
  ASSERT_EQ(QueuedEvents().size(), 1u);
  EXPECT_EQ(QueuedEvents()[0].debug_event().infos().at("k"), "v");
}

TEST_F(BIManagerEventsTest, FocusAndPauseAreGameEvents44And45WithTheirFlagInExtras) {
  struct Row {
    const char* what;
    std::function<void()> act;
    Common::CommonGameEventType type;
    const char* key;
    const char* value;
  };
  const std::vector<Row> rows = {
      {"focus", [&] { Runtime().SetFocused(true); }, Common::COMMON_GAME_EVENT_TYPE_APPLICATION_FOCUS, "focus", "True"},
      {"focus lost", [&] { Runtime().SetFocused(false); }, Common::COMMON_GAME_EVENT_TYPE_APPLICATION_FOCUS, "focus",
       "False"},
      {"pause", [&] { Runtime().SetPaused(true); }, Common::COMMON_GAME_EVENT_TYPE_APPLICATION_PAUSE, "pause", "True"},
      {"resume", [&] { Runtime().SetPaused(false); }, Common::COMMON_GAME_EVENT_TYPE_APPLICATION_PAUSE, "pause",
       "False"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.act();
    // Earlier rows leave their events queued, so the newest one is taken. It is copied because the
    // vector is a temporary that is gone after this statement; a reference into it would dangle.
    const Common::CommonGameEvent event = QueuedEvents().back().common_game_event();
    EXPECT_EQ(event.common_game_event_type(), row.type);
    // The flag travels as text in the extras, and params stays empty; SendCommonGameEvent with a
    // list does the reverse, as the next test checks.
    EXPECT_EQ(event.extras().size(), 1u);
    EXPECT_EQ(event.extras().at(row.key), row.value);
    EXPECT_EQ(event.params_size(), 0);
  }
}

TEST_F(BIManagerEventsTest, TheHelpersFillTheirMembers) {
  BI::BIManager& bi = Analytics();
  bi.SendCommonGameEvent(Common::COMMON_GAME_EVENT_TYPE_PROFILE_REPLACED, {"a", "b"});
  bi.SendCommonOpsEvent("battle_pass", "bp-3", Common::COMMON_OPS_EVENT_ACTION_PLAY, {});
  struct Placement {
    int value;
    const char* text;
  };
  // The placement goes out as text, not as its number, so each value is paired with the exact
  // string expected for it, zero included.
  for (const Placement placement : {Placement{1, "MonetizationAdEventPlacementRMainScene"},
                                    Placement{0, "CommonMonetizationEventPlacementNone"},
                                    Placement{32, "MonetizationAdEventPlacementRRRemoveI"}}) {
    bi.SendCommonMonetizationAdEvent(Common::COMMON_MONETIZATION_EVENT_REWARD_VIDEO_DISPLAY,
                                     static_cast<Common::CommonMonetizationAdEventPlacement>(placement.value),
                                     Common::COMMON_MONETIZATION_EVENT_REASON_AD_NOFILL, {"x"});
  }
  bi.SendCommonMonetizationIAPEvent(Common::COMMON_MONETIZATION_EVENT_IAP_PURCHASE_SUCCESS, "shop",
                                    Common::COMMON_MONETIZATION_EVENT_REASON_IAP_NONE, "gems_99", "tx-1", {});
  bi.SendCommonMonetizationIAPEvent(Common::COMMON_MONETIZATION_EVENT_IAP_PURCHASE_CLICK, "shop",
                                    Common::COMMON_MONETIZATION_EVENT_REASON_IAP_NONE, "", "", {});

  const std::vector<Common> events = QueuedEvents();
  // One game event, one ops event, three ad events and two purchase events, in the order sent. The
  // assertion stops the test before the fixed indexes below could run past the end.
  ASSERT_EQ(events.size(), 7u);
  EXPECT_THAT(events[0].common_game_event().params(), ElementsAre("a", "b"));
  EXPECT_TRUE(events[0].common_game_event().extras().empty());
  EXPECT_EQ(events[1].common_ops_event().event_type(), "battle_pass");
  EXPECT_EQ(events[1].common_ops_event().event_id(), "bp-3");
  EXPECT_EQ(events[1].common_ops_event().event_action(), Common::COMMON_OPS_EVENT_ACTION_PLAY);
  EXPECT_EQ(events[2].common_monetization_ad_event().placement(), "MonetizationAdEventPlacementRMainScene");
  EXPECT_EQ(events[3].common_monetization_ad_event().placement(), "CommonMonetizationEventPlacementNone");
  EXPECT_EQ(events[4].common_monetization_ad_event().placement(), "MonetizationAdEventPlacementRRRemoveI");
  EXPECT_THAT(events[4].common_monetization_ad_event().params(), ElementsAre("x"));
  EXPECT_EQ(events[5].common_monetization_i_a_p_event().product_id(), "gems_99");
  EXPECT_EQ(events[5].common_monetization_i_a_p_event().transction_id(), "tx-1");
  EXPECT_EQ(events[6].common_monetization_i_a_p_event().monetization_event_type(),
            Common::COMMON_MONETIZATION_EVENT_IAP_PURCHASE_CLICK);
}

}  // namespace
