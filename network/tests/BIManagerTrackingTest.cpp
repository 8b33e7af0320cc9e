// Forwarding to the outside analytics services by the attribution tracking table, game
// events by their type's display name, purchase lifetime-value milestones, and the game's
// analytics envelopes as the server receives them.
#include "AnalyticsFixture.h"
#include "protocol/APIConfig.h"

#include "wardline2_bi.pb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace networktest;
using Call = RecordingHub::Call;
using W = wardline2_bi::BiEventWardline2;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Adds the game's tracking table and two helpers to the analytics fixture. Firebase and Adjust
// calls are read from hub_->calls, Facebook calls from the vendor call log, so a test that covers
// all three services has to check and clear two recorders.
class BIManagerTrackingTest : public AnalyticsTest {
 protected:
  void SetUp() override {
    AnalyticsTest::SetUp();
    API::Wardline2APIConfig::Load();  // the game's 39 rows
  }

  // Flattens each logged Facebook call into one line by joining its arguments with " | ", so a
  // name with no value and no parameters reads "fb_milestone | null | null". The separator is left
  // out while the text is still empty.
  std::vector<std::string> FacebookEvents() {
    std::vector<std::string> events;
    for (const auto& call : vendor::CallLog::CallsOf(vendor::FacebookSdk::kAppEventsClassName, "LogAppEvent")) {
      std::string text;
      for (const std::string& argument : call.arguments) text += (text.empty() ? "" : " | ") + argument;
      events.push_back(text);
    }
    return events;
  }

  // Calling mutable_common() marks the common block as present although nothing is set in it,
  // which changes the serialized bytes. The cast lets a test pass numbers outside the enum, such
  // as 999.
  static W GameEvent(int type) {
    W envelope;
    envelope.mutable_common();
    envelope.mutable_game_event()->set_game_event_type(static_cast<W::GameEventType>(type));
    return envelope;
  }
};

TEST_F(BIManagerTrackingTest, ARowDecidesWhichServicesGetTheEventUnderItsOwnName) {
  BI::BIManager& bi = Analytics();
  // This row enables Facebook alone, so the hub must stay silent for it. The second row enables
  // Adjust but leaves its token unset, which must keep the event from Adjust.
  BI::ThirdPartyTrackingConfig facebook;
  facebook.eventName = "fb_milestone";
  facebook.enableFacebook = true;
  bi.AddThirdPartyTrackingConfig("fb_milestone", facebook);
  BI::ThirdPartyTrackingConfig tokenless;
  tokenless.eventName = "no_token";
  tokenless.enableAdjust = true;
  bi.AddThirdPartyTrackingConfig("no_token", tokenless);
  // One integer, one string with a quote and one fraction cover the value types. The quote must be
  // escaped in Adjust's JSON but appears as it is in the Facebook text.
  const API::TrackParameters parameters = {{"level", std::int64_t{12}}, {"name", std::string("a\"b")},
                                           {"ratio", 0.25}};
  struct Row {
    const char* what;
    const char* name;
    const API::TrackParameters* parameters;
    bool firebasePlugin;
    bool facebookReady;
    // Expected calls in order, Firebase before Adjust. The third part is the number of parameters
    // or "none" for Firebase, and the JSON text for Adjust, where no parameters give "{}".
    std::vector<Call> hub;
    std::vector<std::string> facebook;
  };
  // "Gameeventpass250" finds the row GAME_EVENT_PASS_2_50, yet the services receive the spelling
  // that was reported, not the row's.
  const std::vector<Row> rows = {
      {"Firebase and Adjust", "GAME_EVENT_PASS_2_50", nullptr, true, true,
       {{"firebase", "GAME_EVENT_PASS_2_50", "none"}, {"adjust", "GAME_EVENT_PASS_2_50", "{}"}}, {}},
      {"Adjust only", "AdLTV_OneDay_Top10Percent", nullptr, true, true,
       {{"adjust", "AdLTV_OneDay_Top10Percent", "{}"}}, {}},
      {"the name as reported, parameters as JSON", "Gameeventpass250", &parameters, true, false,
       {{"firebase", "Gameeventpass250", "3"}, {"adjust", "Gameeventpass250", R"({"level":12,"name":"a\"b","ratio":0.25})"}},
       {}},
      {"no Firebase plug-in: the others still get it", "heart_beat", nullptr, false, false,
       {{"adjust", "heart_beat", "{}"}}, {}},
      {"no row", "GAME_EVENT_LOADING_START", &parameters, true, true, {}, {}},
      {"an empty token: no Adjust", "no_token", nullptr, true, true, {}, {}},
      {"Facebook without parameters", "fb_milestone", nullptr, true, true, {}, {"fb_milestone | null | null"}},
      {"Facebook with parameters", "fb_milestone", &parameters, true, true, {},
       {"fb_milestone | null | {level=12, name=a\"b, ratio=0.25}"}},
      {"Facebook not initialised", "fb_milestone", nullptr, true, false, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // All cases share one manager and both recorders accumulate, so each case starts by emptying
    // them and setting the readiness of both services again.
    hub_->calls.clear();
    hub_->hasFirebase = row.firebasePlugin;
    vendor::CallLog::Clear();
    vendor::FacebookSdk::SetInitialized(row.facebookReady);
    bi.ThirdPartyTrack(row.name, row.parameters);
    EXPECT_EQ(hub_->calls, row.hub);
    EXPECT_EQ(FacebookEvents(), row.facebook);
  }
  const API::TrackParameters none;
  vendor::CallLog::Clear();
  vendor::FacebookSdk::SetInitialized(true);
  bi.ThirdPartyTrack("fb_milestone", &none);  // an empty map is no parameters
  EXPECT_THAT(FacebookEvents(), ElementsAre("fb_milestone | null | null"));
}

TEST_F(BIManagerTrackingTest, RowsAreFoundWithoutUnderscoresOrCaseAndADuplicateIsRefused) {
  BI::BIManager& bi = Analytics();
  // Lookup drops underscores and folds case, so all four spellings become the same key,
  // iapltv7day1. The row found still carries its own spelling in eventName.
  for (const char* name : {"IAPLTV_7DAY_1", "iapltv7day1", "IapLtv_7Day_1", "IAPLTV7DAY1"}) {
    SCOPED_TRACE(name);
    const auto row = bi.GetThirdPartyTrackingConfig(name);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->eventName, "IAPLTV_7DAY_1");
    EXPECT_EQ(row->adjustEventToken, "bpagxi");
  }
  EXPECT_FALSE(bi.GetThirdPartyTrackingConfig("IAPLTV_7DAY_3").has_value());
  BI::ThirdPartyTrackingConfig duplicate;
  duplicate.eventName = "HEART_BEAT";
  // "HEART_BEAT" and the loaded "heart_beat" give the same key, so the insertion throws. The
  // lookup after it shows that the first row was kept, not overwritten.
  EXPECT_THROW(bi.AddThirdPartyTrackingConfig("HEART_BEAT", duplicate), std::invalid_argument);
  EXPECT_EQ(bi.GetThirdPartyTrackingConfig("heartbeat")->eventName, "heart_beat");
}

// The enum name is turned into a display name before the table is searched: GAME_EVENT_PASS_3_40
// becomes GameEventPass340. That name still finds its row because lookup ignores underscores and
// case, and it is also the name the services receive.
TEST_F(BIManagerTrackingTest, AQueuedGameEventForwardsItsTypesDisplayName) {
  BI::BIManager& bi = Analytics();
  struct Row {
    const char* what;
    W message;
    std::vector<Call> expected;
  };
  W level;
  level.mutable_level_info()->set_level_id(3);
  const std::vector<Row> rows = {
      {"a level milestone", GameEvent(W::GAME_EVENT_PASS_3_40),
       {{"firebase", "GameEventPass340", "none"}, {"adjust", "GameEventPass340", "{}"}}},
      {"a rewarded-ad stage", GameEvent(W::RV_DIDREWARD_STAGE_1),
       {{"firebase", "RvDidrewardStage1", "none"}, {"adjust", "RvDidrewardStage1", "{}"}}},
      {"a type without a row", GameEvent(W::GAME_EVENT_LOADING_START), {}},
      {"type 0, not on the wire, is offered too", GameEvent(0), {}},
      {"a number the schema does not name", GameEvent(999), {}},
      {"no game event", level, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    hub_->calls.clear();
    // Nothing empties the queue between the cases, so growth is measured against the count just
    // before the call.
    const std::size_t queued = bi.QueuedCount();
    bi.SendEvent(row.message);
    EXPECT_EQ(bi.QueuedCount(), queued + 1);  // queued whether forwarded or not
    EXPECT_EQ(hub_->calls, row.expected);
  }
}

TEST_F(BIManagerTrackingTest, AGameEventQueuedOnAnotherThreadIsForwardedOnTheMainThread) {
  BI::BIManager& bi = Analytics();
  std::thread sender([&] { bi.SendEvent(GameEvent(W::GAME_EVENT_PASS_3_40)); });
  // Joining first proves that SendEvent has returned, so an empty hub means the forwarding was
  // deferred and is not merely late. The next Step() then delivers it, one call for Firebase and
  // one for Adjust.
  sender.join();
  EXPECT_THAT(hub_->calls, IsEmpty());
  Step();
  EXPECT_EQ(hub_->calls.size(), 2u);
}

// Money is in US cents and times are in milliseconds. The total in the save already includes the
// purchase being tracked, so the total before it is total minus revenue.
TEST_F(BIManagerTrackingTest, APurchaseThatCrossesTheThresholdWithinTheWindowIsForwarded) {
  constexpr std::uint64_t kDay = 86'400'000;
  struct Row {
    const char* what;
    std::uint64_t total;
    std::uint64_t installedAt;
    std::uint64_t updatedAt;
    std::uint64_t revenue;
    std::uint64_t threshold;
    const char* info;  // nullptr: nothing forwarded
  };
  // With 500 in total and 300 just paid, the earlier total was 200, below the threshold of 400, so
  // the whole 5 dollars is reported. With 900 it was 600, already past 400, so only the 3 dollars
  // are. Two cases would wrap in unsigned arithmetic if simply subtracted: a total of 200 with a
  // purchase of 300, and a save time before the install time. The first forwards nothing, the
  // second counts as inside the window.
  const std::vector<Row> rows = {
      {"crossed now: the whole value", 500, 0, 0, 300, 400, R"({"value":5,"currency":"USD"})"},
      {"crossed earlier: this purchase", 900, 0, 0, 300, 400, R"({"value":3,"currency":"USD"})"},
      {"below the threshold", 300, 0, 0, 300, 400, nullptr},
      {"the total below this purchase", 200, 0, 0, 300, 100, nullptr},
      {"on the last day of the window", 500, kDay, kDay + 7 * kDay - 1, 300, 400, R"({"value":5,"currency":"USD"})"},
      {"the window has passed", 500, kDay, kDay + 7 * kDay, 300, 400, nullptr},
      {"saved before the install time: in the window", 555, 2 * kDay, kDay, 300, 400,
       R"({"value":5.55,"currency":"USD"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    hub_->calls.clear();
    save_->record->revenueUSDCents = row.total;
    save_->record->installedAt = row.installedAt;
    save_->record->updatedAt = row.updatedAt;
    Analytics().TrackIAPLTV("IAPLTV_7DAY_1", row.revenue, row.threshold, 7);
    if (row.info == nullptr) {
      EXPECT_THAT(hub_->calls, IsEmpty());
    } else {
      // Firebase's "2" counts the two parameters, value and currency.
      EXPECT_EQ(hub_->calls, (std::vector<Call>{{"firebase", "IAPLTV_7DAY_1", "2"}, {"adjust", "IAPLTV_7DAY_1", row.info}}));
    }
  }
  // Without a save record there is no total to compare, so nothing is forwarded.
  save_->record.reset();
  hub_->calls.clear();
  Analytics().TrackIAPLTV("IAPLTV_7DAY_1", 300, 400, 7);
  EXPECT_THAT(hub_->calls, IsEmpty());
}

TEST_F(BIManagerTrackingTest, TheGamesEnvelopesReachTheServerAsTheyWereQueued) {
  BI::BIManager& bi = Analytics();
  W empty = GameEvent(0);  // an empty common block and an empty game event of type 0
  W offline = GameEvent(W::GAME_EVENT_DOWNLOAD_START);
  offline.mutable_common()->set_offline(true);
  offline.mutable_common()->set_setting_language("en");
  offline.mutable_game_event()->set_data1("bundle.ab");
  offline.mutable_game_event()->set_data2("1024");
  W item;
  item.mutable_item_change()->set_amount(-1);
  // Reason 0 is the default and adds no bytes, which is why the expected payload below holds the
  // amount alone.
  item.mutable_item_change()->set_reason(static_cast<W::ItemChangeReason>(0));
  W purchase;
  purchase.mutable_monetization_i_a_p_event();
  W unnamed = GameEvent(999);
  struct Row {
    const char* what;
    const W* message;
    const char* kind;
    std::string payload;  // the bytes expected; empty: only that it survives
  };
  // The explicit lengths are needed because the payloads contain zero bytes, at which a plain C
  // string would end. The amount -1 takes ten varint bytes, so the item change is 1 key byte plus
  // 10, which gives the length 0x0b, and 13 bytes with the outer key and length. The purchase
  // field's number is above 15, so its key needs two bytes.
  const std::vector<Row> rows = {
      {"set but empty: both fields written with length 0", &empty,
       "BiEventWardline2.GameEvent.GameEventFteLaunchApp", std::string("\x0a\x00\x5a\x00", 4)},
      {"offline, with details", &offline, "BiEventWardline2.GameEvent.GameEventDownloadStart", {}},
      {"an item change of -1", &item, "BiEventWardline2.ItemChange",
       std::string("\x62\x0b\x20\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 13)},
      {"an empty purchase event: the two-byte key", &purchase, "BiEventWardline2.MonetizationIAPEvent",
       std::string("\x8a\x01\x00", 3)},
      {"a type number the schema does not name", &unnamed, "BiEventWardline2.GameEvent.999", {}},
  };
  for (const Row& row : rows) bi.SendEvent(*row.message);
  Advance(8.5);
  // The results are compared by index, so the count is asserted first. This also relies on the
  // server receiving the events in the order they were queued.
  ASSERT_TRUE(PumpFor([&] { return Sink().EventCount() == rows.size(); }));
  const std::vector<tools::SinkEvent> received = Sink().Events();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    EXPECT_EQ(received[i].event.payload_type(), "BiEventWardline2");
    EXPECT_EQ(received[i].kind, rows[i].kind);
    EXPECT_EQ(received[i].event.payload(), rows[i].payload.empty() ? rows[i].message->SerializeAsString()
                                                                    : rows[i].payload);
  }
  // Indexes 1 and 4 are the offline and the unnamed event in the rows above. Parsing clears the
  // message first, so one object serves both, and the unknown type number 999 survives the round
  // trip.
  W parsed;
  ASSERT_TRUE(parsed.ParseFromString(received[1].event.payload()));
  EXPECT_TRUE(parsed.common().offline());
  EXPECT_EQ(parsed.game_event().data2(), "1024");
  ASSERT_TRUE(parsed.ParseFromString(received[4].event.payload()));
  EXPECT_EQ(static_cast<int>(parsed.game_event().game_event_type()), 999);
}

}  // namespace
