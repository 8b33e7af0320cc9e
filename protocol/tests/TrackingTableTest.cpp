// The attribution tracking table: its keys (a schema name, a display name and their other
// spellings meet at one row), its strict add, and the rows that the game's analytics holder
// registers, with their tokens from the settings asset.
#include "ProtocolStateTest.h"
#include "protocol/APIConfig.h"
#include "protocol/EnumText.h"
#include "protocol/Reflection.h"
#include "protocol/TrackingTable.h"
#include "testsupport/CapturingLogSink.h"
#include "wardline2_bi.pb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace API = BrindleCore::Network::API;
namespace P = BrindleCore::Network::API::Protocol;
using BrindleCore::Network::BI::ThirdPartyTrackingConfig;
using BrindleCore::Network::BI::TrackingTable;

// Accepts exactly six characters, each an ASCII lower-case letter or a digit: "abc123" passes,
// "ABC123" fails on its letters and "abc12" on its length. The size test also turns away an empty
// token, for which all_of alone would return true.
bool IsAdjustToken(std::string_view token) {
  return token.size() == 6 && std::all_of(token.begin(), token.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
         });
}

class TrackingTableTest : public protocoltest::ProtocolStateTest {
 protected:
  // Registers the game's rows with the repository's token settings.
  void RegisterShippedRows() {
    // The tokens must be written before Load(), since rows get their tokens as they are registered
    // and a second Load() registers nothing more.
    WriteShippedTrackingTokens();
    API::Wardline2APIConfig::Load();
  }
};

// Letter case and underscores don't count in a lookup: "GAME_EVENT_PASS_1_10" and
// "GameEventPass110" both come down to "gameeventpass110". The rest must match in full, so
// "GameEventPass11" finds nothing although it is a prefix of a filed name. A lookup of underscores
// alone ends up like the empty one, without a row.
TEST_F(TrackingTableTest, EverySpellingOfANameFindsTheSameRow) {
  RegisterShippedRows();
  const struct {
    std::string_view lookup;
    std::optional<std::string_view> row;  // the eventName found, or none
  } cases[] = {
      {"GAME_EVENT_PASS_1_10", "GAME_EVENT_PASS_1_10"},
      {"GameEventPass110", "GAME_EVENT_PASS_1_10"},
      {"gameeventpass110", "GAME_EVENT_PASS_1_10"},
      {"game_event_pass_1_10", "GAME_EVENT_PASS_1_10"},
      {"heartbeat", "heart_beat"},
      {"HEART_BEAT", "heart_beat"},
      {"IapLtv_7Day_1", "IAPLTV_7DAY_1"},
      {"IAPLTV7DAY1", "IAPLTV_7DAY_1"},
      {"adltvonedaytop10percent", "AdLTV_OneDay_Top10Percent"},
      {"GameEventCompleteDailyRewardAds", "GAME_EVENT_COMPLETE_DAILY_REWARD_ADS"},
      {"GAME_EVENT_LOADING_START", std::nullopt},
      {"GameEventPass11", std::nullopt},
      {"", std::nullopt},
      {"____", std::nullopt},
  };
  const TrackingTable& table = TrackingTable::Instance();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lookup));
    const std::optional<ThirdPartyTrackingConfig> row = table.GetThirdPartyTrackingConfig(c.lookup);
    // Stops the test on a mismatch, so that below a found row also means that c.row holds a value
    // and may be dereferenced.
    ASSERT_EQ(row.has_value(), c.row.has_value());
    if (row) {
      EXPECT_EQ(row->eventName, *c.row);
    }
  }
}

// Goes through the enum's own descriptor instead of a fixed list, so a level-pass or reward-stage
// value added to the schema without a row fails here.
TEST_F(TrackingTableTest, EveryLevelPassAndRewardStageGameEventHasARowUnderItsDisplayName) {
  RegisterShippedRows();
  const google::protobuf::EnumDescriptor* types = wardline2_bi::BiEventWardline2::GameEventType_descriptor();
  int withRow = 0;
  for (int i = 0; i < types->value_count(); ++i) {
    const google::protobuf::EnumValueDescriptor& value = *types->value(i);
    // Checked in both directions: a value with one of these prefixes must have a row, and any
    // other game event must have none.
    const bool tracked =
        value.name().starts_with("GAME_EVENT_PASS_") || value.name().starts_with("RV_DIDREWARD_STAGE_");
    SCOPED_TRACE(value.name());
    const std::optional<ThirdPartyTrackingConfig> byDisplayName =
        TrackingTable::Instance().GetThirdPartyTrackingConfig(P::EnumText(value));
    EXPECT_EQ(byDisplayName.has_value(), tracked);
    if (byDisplayName) {
      EXPECT_EQ(byDisplayName->eventName, value.name());
      ++withRow;
    }
  }
  // Guards against an empty success. If no enum name carried either prefix and the table had no
  // matching rows, every comparison above would agree on false and only this total of 27 would
  // fail.
  EXPECT_EQ(withRow, 23 + 4);
}

TEST_F(TrackingTableTest, HolderRegistersTheRowsInOrderWithTheShippedTokens) {
  RegisterShippedRows();
  const std::vector<ThirdPartyTrackingConfig> rows = TrackingTable::Instance().Rows();
  // Must be an ASSERT, because the fixed indexes below, up to 33, would read past the end of a
  // shorter vector.
  ASSERT_EQ(rows.size(), 39u);
  EXPECT_EQ(rows.front().eventName, "heart_beat");
  EXPECT_EQ(rows[3].eventName, "GAME_EVENT_PASS_1_10");
  EXPECT_EQ(rows[32].eventName, "GAME_EVENT_PASS_5_40");
  EXPECT_EQ(rows[33].eventName, "AdLTV_OneDay_Top10Percent");
  EXPECT_EQ(rows.back().eventName, "Total_Ads_Revenue_001");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].eventName);
    EXPECT_TRUE(rows[i].enableAdjust);
    EXPECT_FALSE(rows[i].enableFacebook);
    // Firebase gets every row but the six ad-revenue milestones at the end.
    EXPECT_EQ(rows[i].enableFirebase, i < 33);
    EXPECT_TRUE(IsAdjustToken(rows[i].adjustEventToken)) << rows[i].adjustEventToken;
  }
  // Two different events share one token, so a token can't serve to identify a row.
  EXPECT_EQ(TrackingTable::Instance().GetThirdPartyTrackingConfig("GAME_EVENT_PASS_3_40")->adjustEventToken,
            TrackingTable::Instance().GetThirdPartyTrackingConfig("GAME_EVENT_PASS_4_40")->adjustEventToken);

  // A second build (or Load) registers nothing more.
  (void)P::Wardline2BiReflection::Descriptor();
  API::Wardline2APIConfig::Load();
  EXPECT_EQ(TrackingTable::Instance().Count(), 39u);
}

TEST_F(TrackingTableTest, AddUnderAKeyAlreadyFiledFailsAndKeepsTheFirstRow) {
  RegisterShippedRows();
  TrackingTable& table = TrackingTable::Instance();
  ThirdPartyTrackingConfig other;
  // Spelled differently from the filed row's eventName on purpose. Both names lead to the same
  // key, so only the spelling read back shows whether the first row was kept or overwritten.
  other.eventName = "GameEventPass110";
  other.enableFacebook = true;
  EXPECT_THROW(table.AddThirdPartyTrackingConfig("GameEventPass110", other), std::invalid_argument);
  EXPECT_EQ(table.GetThirdPartyTrackingConfig("GameEventPass110")->eventName, "GAME_EVENT_PASS_1_10");
  EXPECT_EQ(table.Count(), 39u);

  // The row is filed under the key passed in, not under its eventName. That is why the same
  // `other`, still named "GameEventPass110", is accepted here and is then found as "brandnew".
  table.AddThirdPartyTrackingConfig("Brand_New", other);
  EXPECT_EQ(table.GetThirdPartyTrackingConfig("brandnew"), other);
  EXPECT_EQ(table.Rows().back(), other);
}

// A bad or missing token costs a row its token but not its place: all 39 rows are registered, and
// social_login keeps its Firebase flag. "ABC123" has the right length but the wrong letter case,
// "abc12" is one character short, and GAME_EVENT_PASS_1_20 isn't in the settings at all.
TEST_F(TrackingTableTest, RowsWithoutAUsableTokenAreRegisteredWithoutOneAndLogged) {
  // A token of the wrong form, a missing one (every row but two), and a name with no row.
  WriteSettings("Settings/TrackingTokens", R"({"adjustEventTokens": {
      "heart_beat": "abc123",
      "social_login": "ABC123",
      "GAME_EVENT_PASS_1_10": "abc12",
      "NOT_A_ROW": "zzz999"}})");
  // Created before Load(), because the messages checked below are logged while the rows are being
  // registered.
  testsupport::CapturingLogSink log(false);
  API::Wardline2APIConfig::Load();

  const TrackingTable& table = TrackingTable::Instance();
  ASSERT_EQ(table.Count(), 39u);
  EXPECT_EQ(table.GetThirdPartyTrackingConfig("heart_beat")->adjustEventToken, "abc123");
  EXPECT_EQ(table.GetThirdPartyTrackingConfig("social_login")->adjustEventToken, "");
  EXPECT_EQ(table.GetThirdPartyTrackingConfig("GAME_EVENT_PASS_1_10")->adjustEventToken, "");
  EXPECT_EQ(table.GetThirdPartyTrackingConfig("GAME_EVENT_PASS_1_20")->adjustEventToken, "");
  EXPECT_TRUE(table.GetThirdPartyTrackingConfig("social_login")->enableFirebase);
  EXPECT_FALSE(table.GetThirdPartyTrackingConfig("NOT_A_ROW").has_value());

  EXPECT_TRUE(log.Contains(engine::LogType::Error, "'social_login'"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "'GAME_EVENT_PASS_1_10'"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "GAME_EVENT_PASS_1_20"));
  // A token for a name without a row is only a warning, unlike the errors above, and it creates no
  // row.
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "'NOT_A_ROW'"));
  // The tokens themselves are build configuration, not log material.
  EXPECT_FALSE(log.Contains(engine::LogType::Error, "ABC123"));
}

}  // namespace
