// The attribution plug-in over the simulated Adjust SDK: its start, token lookup, partner
// parameters, revenue, session parameters and the attribution callback.
#include "PlatformFixture.h"

#include "platform/AdjustPlugin.h"
#include "platform/SDK.h"

#include "engine/SceneNode.h"
#include "testsupport/CapturingLogSink.h"

#include <gtest/gtest.h>

namespace Ferrule {
namespace {

using engine::LogType;
using Args = std::vector<std::string>;
using BrindleCore::Network::API::Protocol::BiEventCommon;

// Starts the attribution plug-in through the hub from a small written configuration, then compares
// what the simulated SDK recorded with exact argument lists. A test calls Start first and works on
// the returned plug-in; the call log, the captured log lines and the queued game events are where
// the results are read. Attributions take the opposite path: they are injected into the simulated
// SDK, sometimes from another thread, and become visible in the plug-in's getters after Step has
// run a frame.
class AdjustPluginTest : public testing::PlatformTest {
 protected:
  // The configuration has to be written before Initialize, which builds the plug-in from it. The
  // reference comes from dereferencing the hub's pointer, so it is valid as long as the hub keeps
  // its plug-in. The two event tokens, hb0001 and pu0001, are the ones the tests below expect
  // back.
  AdjustPlugin& Start() {
    WriteConfig(R"({"Adjust":{"appToken":"apptoken1234","events":[{"key":"heart_beat","value":"hb0001"},
                   {"key":"purchase","value":"pu0001"}]}})");
    SDK::GetInstance().Initialize(false);
    return *SDK::GetInstance().adjustPlugin();
  }
  // Gives the argument list of every recorded trackEvent call since the log was last cleared: the
  // event token first, then one key=value text per partner parameter.
  static std::vector<Args> Tracked() { return Calls(vendor::Adjust::kClassName, "trackEvent"); }
};

TEST_F(AdjustPluginTest, StartsTheSdkAsConfiguredWithoutLoggingTheToken) {
  // The sink exists before Start, so the lines written during start-up are captured too.
  testsupport::CapturingLogSink log(false);
  AdjustPlugin& adjust = Start();
  // Comparing the whole list also proves that start was called exactly once.
  EXPECT_EQ(Calls(vendor::Adjust::kClassName, "start"),
            (std::vector<Args>{{"apptoken1234", "production", "Info", "false", "true", "true", "10"}}));
  ASSERT_TRUE(adjust.m_MyDefine);
  // This text spells out the whole app token, so writing it to the log would break the last check
  // of this test.
  EXPECT_EQ(adjust.m_MyDefine->ToString(), "[PluginDefine pluginId(apptoken1234), pluginType(Adjust), pluginVersion(1.0))]");
  ASSERT_NE(adjust.m_Agent, nullptr);
  EXPECT_EQ(adjust.m_Agent->Name(), "Adjust");
  // The logged form keeps the first two characters of the token and puts four stars after them:
  // apptoken1234 becomes ap****.
  EXPECT_TRUE(log.Contains(LogType::Log, "AdjustPlugin.Initialize ----> the adjust appId is ap****"));
  for (const auto& line : log.Lines()) EXPECT_EQ(line.message.find("apptoken1234"), std::string::npos);
}

TEST_F(AdjustPluginTest, TracksEventsByTheirTokenWithPartnerParameters) {
  AdjustPlugin& adjust = Start();
  struct Case {
    const char* name;
    std::string event;
    std::string info;
    std::optional<Args> tracked;  // nullopt: nothing tracked
    // An empty text means that no warning is looked for, not that the absence of warnings is
    // checked.
    const char* warning;
  };
  // In the second row b comes before a, so sorting the members would fail. Nested values keep
  // their compact JSON text, and null becomes an empty value. 18446744073709551615 is the largest
  // unsigned 64-bit number and would lose digits if it went through a double.
  const std::vector<Case> cases = {
      {"heartbeat", "heart_beat", "{}", Args{"hb0001"}, ""},
      {"members in order", "purchase", R"({"b":"text","a":2,"o":{"x":[1,true]},"n":null})",
       Args{"pu0001", "b=text", "a=2", R"(o={"x":[1,true]})", "n="}, ""},
      {"numbers and flags as their plain text", "purchase",
       R"({"d":312.5,"p":4.99,"big":1e21,"u":18446744073709551615,"f":false})",
       Args{"pu0001", "d=312.5", "p=4.99", "big=1e+21", "u=18446744073709551615", "f=false"}, ""},
      {"an array whose text is longer than the usual", "purchase",
       R"({"l":[")" + std::string(300, 'x') + R"("]})", Args{"pu0001", R"(l=[")" + std::string(300, 'x') + R"("])"},
       ""},
      {"from the tracking table", "GAME_EVENT_PASS_1_10", "{}", Args{"muaptt"}, ""},
      {"table ignores case and underscores", "GameEventPass110", "{}", Args{"muaptt"}, ""},
      // Not in the configuration (exact), so the table's token (lower case, no underscores).
      {"configuration is exact", "Heart_Beat", "{}", Args{"vqjxxv"}, ""},
      {"unknown", "never_heard", "{}", std::nullopt, "config not contain the event : never_heard"},
      {"empty info", "purchase", "", std::nullopt, "adjust send event invalid json"},
      {"array info", "purchase", "[1]", std::nullopt, "adjust send event invalid json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Tracked reads the whole log, so without this the calls of the earlier rows would be counted
    // in this one.
    vendor::CallLog::Clear();
    testsupport::CapturingLogSink log(false);
    adjust.TrackEvent(c.event, 0, c.info);
    if (c.tracked) {
      // The expected value is a list holding one call, so a second trackEvent for the same event
      // fails as well.
      EXPECT_EQ(Tracked(), std::vector<Args>{*c.tracked});
    } else {
      EXPECT_TRUE(Tracked().empty());
    }
    if (*c.warning != '\0') {
      EXPECT_TRUE(log.Contains(LogType::Warning, c.warning));
    }
    // Invalid info has a second text to find, the parser's reason. The comparison goes through
    // std::string because two const char pointers would be compared by address.
    if (std::string(c.warning) == "adjust send event invalid json") {
      EXPECT_TRUE(log.Contains(LogType::Warning, "Error is "));
    }
  }
}

TEST_F(AdjustPluginTest, ReportsRevenueAndSessionParameters) {
  AdjustPlugin& adjust = Start();
  // Zero revenue is still sent, with a dash in place of each empty text. The negative amount on
  // the next line produces no call, which is why three requests leave two entries.
  adjust.TrackAdRevenue(0, "", "", "");
  adjust.TrackAdRevenue(-0.01, "net", "unit", "place");
  adjust.TrackAdRevenue(0.25, "AppLovin", "unit1", "InTheMap");
  EXPECT_EQ(Calls(vendor::Adjust::kClassName, "trackAdRevenue"),
            (std::vector<Args>{{"applovin_max_sdk", "0", "USD", "1", "-", "-", "-"},
                               {"applovin_max_sdk", "0.25", "USD", "1", "AppLovin", "unit1", "InTheMap"}}));
  adjust.SetPartnerParameter("abtests", "g7");
  adjust.SetSessionParameter("playerId", "42");
  // The empty token is dropped before it reaches the SDK, so the two calls leave one
  // setDeviceToken entry.
  adjust.SetPushToken("");
  adjust.SetPushToken("push-token");
  EXPECT_EQ(Calls(vendor::Adjust::kClassName, "addSessionPartnerParameter"), (std::vector<Args>{{"abtests", "g7"}}));
  EXPECT_EQ(Calls(vendor::Adjust::kClassName, "addSessionCallbackParameter"), (std::vector<Args>{{"playerId", "42"}}));
  EXPECT_EQ(Calls(vendor::Adjust::kClassName, "setDeviceToken").size(), 1u);
  // The tracker address is built from the event's configured token, pu0001, not from the event
  // name.
  EXPECT_EQ(adjust.GetTrackerUrl("purchase"), "https://app.adjust.com/pu0001");
}

TEST_F(AdjustPluginTest, AttributionArrivesThroughTheSdkNodeAndSetsTheInviteCode) {
  AdjustPlugin& adjust = Start();
  EXPECT_FALSE(adjust.GetTrackeeID().has_value());
  struct Case {
    const char* trackerName;
    const char* clickLabel;
    const char* inviteAfter;
  };
  // The rows run in order against one plug-in, so inviteAfter is cumulative. The code changes when
  // the tracker name is exactly Invite and the label is not empty; the last row shows that a later
  // Organic attribution leaves friend42 in place.
  const std::vector<Case> cases = {{"Organic", "abc", ""},
                                   {"Invite", "", ""},
                                   {"invite", "lower", ""},
                                   {"Invite", "friend42", "friend42"},
                                   {"Organic", "other", "friend42"}};
  int attributions = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.trackerName) + "/" + c.clickLabel);
    vendor::AdjustAttribution attribution;
    attribution.trackerName = c.trackerName;
    attribution.clickLabel = c.clickLabel;
    attribution.network = "net";
    // The counter gives the ids adid-1 to adid-5, so a stale attribution can be told from the one
    // just injected.
    attribution.adid = "adid-" + std::to_string(++attributions);
    // From another thread, as the SDK would.
    std::thread([attribution] { vendor::Adjust::InjectAttribution(attribution); }).join();
    // The injecting thread has already ended, yet the plug-in must not show the new attribution
    // before a frame runs. In the first round there is no attribution at all, and the left side of
    // the condition keeps the arrow from being applied to an empty value.
    EXPECT_FALSE(adjust.GetAdjustAttribution() && adjust.GetAdjustAttribution()->adid == attribution.adid);
    Step();
    ASSERT_TRUE(adjust.GetAdjustAttribution());
    EXPECT_EQ(adjust.GetAdjustAttribution()->adid, attribution.adid);
    EXPECT_EQ(adjust.GetInviteCode(), c.inviteAfter);
    EXPECT_EQ(adjust.GetTrackeeID(), attribution.adid);
  }
  const auto reported = GameEvents(BiEventCommon::COMMON_GAME_EVENT_TYPE_ADJUST_ID_UPDATED);
  // One report per attribution, whatever the tracker name, and whether or not the invite code
  // changed.
  ASSERT_EQ(reported.size(), cases.size());
  EXPECT_EQ(reported.back(), (Args{"adid-5"}));
  // An attribution without an id is kept, but there is no id to report.
  vendor::AdjustAttribution empty;
  std::thread([empty] { vendor::Adjust::InjectAttribution(empty); }).join();
  Step();
  ASSERT_TRUE(adjust.GetAdjustAttribution());
  EXPECT_EQ(adjust.GetAdjustAttribution()->adid, "");
  // The count stays at five: the attribution without an id replaced the kept one but queued no
  // report.
  EXPECT_EQ(GameEvents(BiEventCommon::COMMON_GAME_EVENT_TYPE_ADJUST_ID_UPDATED).size(), cases.size());
}

TEST_F(AdjustPluginTest, TheSettingsFileAttributionArrivesItsDelayAfterStart) {
  // Written before Start, so the settings are in place when the SDK starts and the two seconds
  // count from there.
  WriteResource("Settings/SimulatedAdjust.json",
                R"({"attribution":{"trackerName":"Invite","clickLabel":"pal7","adid":"adid-from-settings"},
                    "attributionAfterSeconds":2})");
  AdjustPlugin& adjust = Start();
  Step(10, 0.15f);  // 1.5 s
  EXPECT_FALSE(adjust.GetTrackeeID().has_value());
  // Five more frames of 0.15 s bring the total to 2.25 s, past the delay of 2 s.
  Step(5, 0.15f);
  EXPECT_EQ(adjust.GetTrackeeID(), "adid-from-settings");
  EXPECT_EQ(adjust.GetInviteCode(), "pal7");
  // Another 3 s pass, long enough for a delivery that repeated every 2 s to show up as a second
  // report.
  Step(20, 0.15f);  // delivered once
  EXPECT_EQ(GameEvents(BiEventCommon::COMMON_GAME_EVENT_TYPE_ADJUST_ID_UPDATED).size(), 1u);
}

}  // namespace
}  // namespace Ferrule
