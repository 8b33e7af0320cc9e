// The game's attribution tracking rows and their registration, with the Adjust tokens
// taken from the settings asset TrackingTokens.
#include "Registration.h"
#include "core/DebugUtil.h"
#include "protocol/TrackingTable.h"
#include "protocol/TrackingTokens.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace BrindleCore::Network::BI {

BrindleCore::SettingsInstance<TrackingTokens> TrackingTokens::_instance{TrackingTokens::TrackingTokensPath};

std::shared_ptr<const TrackingTokens> TrackingTokens::Instance() { return _instance.Get(); }

const engine::RecordType& TrackingTokens::Fields() {
  using T = TrackingTokens;
  static const engine::RecordType type =
      engine::Record<T>("TrackingTokens", {engine::Field<&T::adjustEventTokens>("adjustEventTokens")});
  return type;
}

namespace {

struct GameTrackingRow {
  std::string_view eventName;
  bool enableFirebase;
};

// In registration order. Every row goes to Adjust and none to Facebook. Game events
// reach the table by their type's display name, which has the same key as the schema
// name listed here.
constexpr std::array<GameTrackingRow, 39> kGameTrackingRows = {{
    {"heart_beat", true},
    {"social_login", true},
    {"marketing_purchase_probability_most_likely", true},
    {"GAME_EVENT_PASS_1_10", true},
    {"GAME_EVENT_PASS_1_20", true},
    {"GAME_EVENT_PASS_1_30", true},
    {"GAME_EVENT_PASS_1_40", true},
    {"GAME_EVENT_PASS_2_10", true},
    {"GAME_EVENT_PASS_2_30", true},
    {"GAME_EVENT_PASS_2_50", true},
    {"GAME_EVENT_PASS_2_60", true},
    {"GAME_EVENT_PASS_3_10", true},
    {"GAME_EVENT_PASS_3_40", true},
    {"GAME_EVENT_PASS_3_60", true},
    {"GAME_EVENT_PASS_4_20", true},
    {"GAME_EVENT_PASS_4_50", true},
    {"GAME_EVENT_PASS_5_30", true},
    {"GAME_EVENT_PASS_5_60", true},
    {"RV_DIDREWARD_STAGE_1", true},
    {"RV_DIDREWARD_STAGE_2", true},
    {"RV_DIDREWARD_STAGE_3", true},
    {"RV_DIDREWARD_STAGE_4", true},
    {"GAME_EVENT_COMPLETE_DAILY_REWARD_ADS", true},
    {"IAPLTV_7DAY_2", true},
    {"IAPLTV_7DAY_1", true},
    {"GAME_EVENT_PASS_1_26", true},
    {"GAME_EVENT_PASS_3_20", true},
    {"GAME_EVENT_PASS_3_30", true},
    {"GAME_EVENT_PASS_4_30", true},
    {"GAME_EVENT_PASS_4_40", true},
    {"GAME_EVENT_PASS_4_60", true},
    {"GAME_EVENT_PASS_5_20", true},
    {"GAME_EVENT_PASS_5_40", true},
    {"AdLTV_OneDay_Top10Percent", false},
    {"AdLTV_OneDay_Top20Percent", false},
    {"AdLTV_OneDay_Top30Percent", false},
    {"AdLTV_OneDay_Top40Percent", false},
    {"AdLTV_OneDay_Top50Percent", false},
    {"Total_Ads_Revenue_001", false},
}};

bool IsAdjustToken(std::string_view token) {
  return token.size() == 6 && std::all_of(token.begin(), token.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
         });
}

bool IsGameTrackingRow(std::string_view name) {
  return std::any_of(kGameTrackingRows.begin(), kGameTrackingRows.end(),
                     [name](const GameTrackingRow& row) { return row.eventName == name; });
}

}  // namespace
}  // namespace BrindleCore::Network::BI

namespace BrindleCore::Network::API::internal {

// A row without a usable token is still registered (Firebase still gets its event); its
// token stays empty, so Adjust is skipped for it, and the gap is logged once.
void RegisterGameTrackingTable() {
  using namespace BI;
  const std::shared_ptr<const TrackingTokens> tokens = TrackingTokens::Instance();
  std::string missing;
  for (const auto& [name, token] : tokens->adjustEventTokens) {
    if (!IsGameTrackingRow(name)) {
      DebugUtil::LogWarning("Tracking token for '{0}' in '{1}' matches no tracking row", name,
                            TrackingTokens::TrackingTokensPath);
    }
  }
  TrackingTable& table = TrackingTable::Instance();
  for (const GameTrackingRow& row : kGameTrackingRows) {
    ThirdPartyTrackingConfig config;
    config.eventName = row.eventName;
    config.enableFacebook = false;
    config.enableAdjust = true;
    config.enableFirebase = row.enableFirebase;
    const auto token = tokens->adjustEventTokens.find(std::string(row.eventName));
    if (token == tokens->adjustEventTokens.end()) {
      missing += missing.empty() ? "" : ", ";
      missing += row.eventName;
    } else if (!IsAdjustToken(token->second)) {
      DebugUtil::LogError(
          "Tracking token for '{0}' in '{1}' is not six lower-case letters or digits; "
          "the row goes without one",
          row.eventName, TrackingTokens::TrackingTokensPath);
    } else {
      config.adjustEventToken = token->second;
    }
    table.AddThirdPartyTrackingConfig(row.eventName, std::move(config));
  }
  if (!missing.empty()) {
    DebugUtil::LogError("'{0}' has no tracking token for: {1}", TrackingTokens::TrackingTokensPath, missing);
  }
}

}  // namespace BrindleCore::Network::API::internal
