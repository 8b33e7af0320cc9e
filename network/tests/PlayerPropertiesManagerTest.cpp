// The personas sync and purchase-type prediction against the local game server: the pull
// lock, the push's fields, the prediction's sources in order, the campaign override and
// its table, answers without a record, and an unreadable stored copy.
#include "TargetingFixture.h"

#include "core/Base64.h"
#include "engine/Preferences.h"
#include "network/PlayerPropertiesManager.h"

#include "personas_api.pb.h"

namespace networktest {
namespace {

using BrindleCore::Network::PlayerProperties::PlayerPropertiesManager;
using BrindleCore::Network::PlayerProperties::PlayerPurchaseType;
using vendor::FirebaseRemoteConfig;

// Tests write the player's record through save_->record and script the local server, then read the
// result from the Personas singleton. Callbacks for server answers are waited for with PumpFor;
// assertions made before it cover what the call did at once.
class PlayerPropertiesManagerTest : public TargetingTest {
 protected:
  PlayerPropertiesManager& Personas() { return *PlayerPropertiesManager::Instance(); }
  // Moves game time in half-second frames.
  void Advance(float seconds) { Step(static_cast<int>(seconds * 2), 0.5f); }
  std::optional<bool> SyncAndWait() {
    // An empty optional means no answer yet, which a plain bool could not tell from an answer of
    // false.
    std::optional<bool> result;
    Personas().Sync([&](bool ok) { result = ok; });
    EXPECT_TRUE(PumpFor([&] { return result.has_value(); }));
    return result;
  }
  // Runs one override request for the given campaign and server table. UNKNOWN is also what a
  // missing answer returns, but the expectation on PumpFor has then already failed the test.
  PlayerPurchaseType OverrideFor(const std::string& campaign, const std::string& table) {
    save_->record->marketingCampaign = campaign;
    server_->SetClientConfig("campaigns_group", table);
    std::optional<PlayerPurchaseType> result;
    Personas().FetchMarketingOverrides([&](PlayerPurchaseType value) { result = value; });
    EXPECT_TRUE(PumpFor([&] { return result.has_value(); }));
    return result.value_or(PlayerPurchaseType::UNKNOWN);
  }
};

TEST_F(PlayerPropertiesManagerTest, PullInFlightAnswersFalseAtOnceAndSendsNothing) {
  std::optional<bool> first;
  std::optional<bool> second;
  Personas().Sync([&](bool ok) { first = ok; });
  Personas().Sync([&](bool ok) { second = ok; });
  // Checked before any frame is pumped: the refused call answers inside Sync, while the first is
  // still waiting for the server.
  EXPECT_EQ(second, false);
  ASSERT_TRUE(PumpFor([&] { return first.has_value(); }));
  EXPECT_EQ(first, true);
  EXPECT_EQ(server_->RequestCount("CGetPersonas"), 1u);
  EXPECT_TRUE(Personas().IsInitialized());
  EXPECT_TRUE(engine::Prefs().HasKey("PlayerPropertiesPb"));
}

TEST_F(PlayerPropertiesManagerTest, AnswerWithoutARecordKeepsThePreviousOneAndReleasesTheLock) {
  P::CUpdatePersonas push;
  push.mutable_personas()->set_player_id(42);
  server_->Targeting().StorePersonas("player-1", push);
  ASSERT_EQ(SyncAndWait(), true);
  server_->Targeting().SetAnswerWithoutPersonas(true);
  EXPECT_EQ(SyncAndWait(), false);
  EXPECT_EQ(Personas().PlayerProperties().player_id(), 42u);
  EXPECT_EQ(SyncAndWait(), false) << "the lock was released";
  // Three requests for three calls: a lock still held after the second pull would have answered
  // false too, but without sending the third.
  EXPECT_EQ(server_->RequestCount("CGetPersonas"), 3u);
}

TEST_F(PlayerPropertiesManagerTest, PullErrorIsLoggedAndReportsFalse) {
  tools::RouteFault fault;
  fault.errnoValue = 1;
  fault.errmsg = "personas down";
  server_->SetFault("CGetPersonas", fault);
  EXPECT_EQ(SyncAndWait(), false);
  EXPECT_TRUE(log_.Contains(engine::LogType::Error, "personas down"));
  EXPECT_FALSE(Personas().IsInitialized());
}

TEST_F(PlayerPropertiesManagerTest, PushSendsOnlyTheFieldsThatAreSet) {
  struct Case {
    const char* what;
    std::string facebookId;
    std::string email;
    std::uint32_t playerType;
  };
  // player_type follows the binding: 0 with no Facebook id, 1 with one.
  const std::vector<Case> cases = {{"no e-mail or Facebook", "", "", 0}, {"bound to Facebook", "fb-1", "a@b.c", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    save_->record->playerId = 7;
    save_->record->installedAt = 1000;
    save_->record->facebookId = c.facebookId;
    save_->record->email = c.email;
    const std::size_t before = server_->RequestCount("CUpdatePersonas");
    Personas().ManualUpload();
    // The server counts a request when it arrives and stores it a moment later.
    std::optional<P::Personas> pushed;
    ASSERT_TRUE(PumpFor([&] {
      // The second case would otherwise read the first push, which is still stored for player-1.
      // The count says a new request arrived, and the Facebook id, empty at first and then fb-1,
      // says that it was stored.
      if (server_->RequestCount("CUpdatePersonas") <= before) return false;
      pushed = server_->Targeting().PushedPersonas("player-1");
      return pushed.has_value() && pushed->facebook_id() == c.facebookId;
    }));
    EXPECT_EQ(pushed->player_id(), 7u);
    EXPECT_EQ(pushed->player_type(), c.playerType);
    EXPECT_EQ(pushed->platform(), "android");
    EXPECT_EQ(pushed->installed_at(), 1000u);
    EXPECT_EQ(pushed->facebook_id(), c.facebookId);
    EXPECT_EQ(pushed->email(), c.email);
    EXPECT_FALSE(pushed->device_memory().empty());
    EXPECT_EQ(pushed->client_version(), "");
  }
}

TEST_F(PlayerPropertiesManagerTest, RevenueMeansPaidWithoutAnOverrideRequest) {
  (void)Personas();  // its frame step runs from its first use
  // The record has both revenue and a campaign, so a request for the campaign table would follow
  // if revenue did not settle the answer first.
  save_->record->revenueUSDCents = 99;
  save_->record->marketingCampaign = "Summer Promo US";
  // 120 seconds in frames of half a second make 240 frames; the two further steps give a late
  // request the chance to go out before the count is checked.
  Advance(120);
  EXPECT_EQ(Personas().GetPlayerPurchaseType(), PlayerPurchaseType::PAID);
  Step(2);
  EXPECT_EQ(server_->RequestCount("CGetConfig"), 0u);
}

TEST_F(PlayerPropertiesManagerTest, CampaignTableGivesTheFirstMatchingPositiveMember) {
  struct Case {
    const char* campaign;
    const char* table;
    PlayerPurchaseType expected;
  };
  // The members are tried in table order, and a match ignores case and spaces: summerpromo is
  // found in Summer Promo US. In the first row it gives 3 and ends the search; in the second its 0
  // does not count, so promo is tried and gives 2. An empty table or an empty campaign gives
  // UNKNOWN.
  const std::vector<Case> cases = {
      {"Summer Promo US", R"({"summerpromo": 3, "promo": 2})", PlayerPurchaseType::LOW_POSSIBILITY_TO_PAY},
      {"Summer Promo US", R"({"summerpromo": 0, "promo": 2})", PlayerPurchaseType::HIGH_POSSIBILITY_TO_PAY},
      {"Summer Promo US", R"({"winter": 4})", PlayerPurchaseType::UNKNOWN},
      {"Summer Promo US", "", PlayerPurchaseType::UNKNOWN},
      {"", R"({"promo": 2})", PlayerPurchaseType::UNKNOWN},
      // A value that is no purchase type counts as UNKNOWN: the next member is asked.
      {"Summer Promo US", R"({"summerpromo": 99, "promo": 2})", PlayerPurchaseType::HIGH_POSSIBILITY_TO_PAY},
      {"Summer Promo US", R"({"summerpromo": 5})", PlayerPurchaseType::UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.campaign) + " / " + c.table);
    EXPECT_EQ(OverrideFor(c.campaign, c.table), c.expected);
  }
}

// A saved prediction outside the enum is the unknown type, logged: it is neither the
// prediction nor an override, and the remote configuration flags still decide.
TEST_F(PlayerPropertiesManagerTest, SavedPredictionOutsideTheEnumIsUnknownAndLogged) {
  struct Case {
    const char* what;
    std::int32_t saved;
    bool marketingOverride;
    bool firebaseReady;
    PlayerPurchaseType expected;
  };
  // In order: each case starts from the prediction the one before left.
  const std::vector<Case> cases = {
      {"77", 77, false, false, PlayerPurchaseType::UNKNOWN},
      {"77 as an override", 77, true, false, PlayerPurchaseType::UNKNOWN},
      {"-1 as an override", -1, true, false, PlayerPurchaseType::UNKNOWN},
      {"77 as an override, a flag set", 77, true, true, PlayerPurchaseType::LOW_POSSIBILITY_TO_PAY},
  };
  // The flag is set throughout, but the first three cases have firebaseReady false and cannot use
  // it. In the last case the saved 77 is passed over even though it is marked as an override, and
  // the flag gives LOW_POSSIBILITY_TO_PAY.
  FirebaseRemoteConfig::SetBackendValues({{"purchase_probability_middle", "true"}});
  FirebaseRemoteConfig::SetActiveValues({{"purchase_probability_middle", "true"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared per case so that the count below is exactly one warning for this case's saved value.
    log_.Clear();
    save_->record->adsPredictUserGroup = c.saved;
    save_->record->adsUserGroupMarketingOverride = c.marketingOverride;
    hub_->firebaseReady = c.firebaseReady;
    Personas().FetchPlayerPurchaseType();
    EXPECT_EQ(Personas().GetPlayerPurchaseType(), c.expected);
    EXPECT_EQ(CountLines(engine::LogType::Warning, "PlayerProperties: the save's adsPredictUserGroup holds " +
                                                       std::to_string(c.saved) +
                                                       ", which is no purchase type; taken as UNKNOWN"),
              1);
    FirebaseRemoteConfig::WaitIdle();
  }
  EXPECT_EQ(OverrideFor("Summer Promo US", R"({"summerpromo": 99})"), PlayerPurchaseType::UNKNOWN);
  EXPECT_EQ(CountLines(engine::LogType::Warning, "the campaign group of summerpromo holds 99"), 1);
}

TEST_F(PlayerPropertiesManagerTest, NonIntegerMemberEndsTheOverrideWithAnError) {
  save_->record->marketingCampaign = "Summer Promo US";
  // The text value under summer comes first and stops the whole table, so promo with its valid 2
  // is not used.
  server_->SetClientConfig("campaigns_group", R"({"summer": "high", "promo": 2})");
  bool called = false;
  Personas().FetchMarketingOverrides([&](PlayerPurchaseType) { called = true; });
  // The callback is not called in this case, so the log line is what the test can wait for.
  ASSERT_TRUE(PumpFor([&] { return log_.Contains(engine::LogType::Error, "is not a 32-bit integer"); }));
  EXPECT_FALSE(called);
}

TEST_F(PlayerPropertiesManagerTest, FrameStepAppliesTheOverrideToThePredictionAndTheRecord) {
  save_->record->marketingCampaign = "Summer Promo US";
  server_->SetClientConfig("campaigns_group", R"({"summerpromo": 3})");
  (void)Personas();
  Advance(120);
  ASSERT_TRUE(PumpFor([&] { return Personas().GetPlayerPurchaseType() == PlayerPurchaseType::LOW_POSSIBILITY_TO_PAY; }));
  // The 3 from the table is written to the record along with the override mark, and that mark is
  // what makes the later recomputation return the same type.
  EXPECT_EQ(save_->record->adsPredictUserGroup, 3);
  EXPECT_TRUE(save_->record->adsUserGroupMarketingOverride);
  EXPECT_TRUE(Personas().PlayerPurchaseTypeMarketingOverride());
  // A recomputation keeps the override the record holds.
  Personas().FetchPlayerPurchaseType();
  EXPECT_EQ(Personas().GetPlayerPurchaseType(), PlayerPurchaseType::LOW_POSSIBILITY_TO_PAY);
}

// Shows the priority of the flags and what happens when they give no answer. most_likely beats
// least_likely when both are set, and the text 1 counts as true. With no flag set, or with the
// service not ready, the earlier prediction stays: LOW in the third case, NO in the last.
TEST_F(PlayerPropertiesManagerTest, FirebaseFlagsInOrder) {
  struct Case {
    bool ready;
    std::map<std::string, std::string> values;
    PlayerPurchaseType expected;
  };
  // In order: each case starts from the prediction the one before left.
  const std::vector<Case> cases = {
      {false, {{"purchase_probability_middle", "true"}}, PlayerPurchaseType::UNKNOWN},
      {true, {{"purchase_probability_middle", "true"}}, PlayerPurchaseType::LOW_POSSIBILITY_TO_PAY},
      {true, {}, PlayerPurchaseType::LOW_POSSIBILITY_TO_PAY},
      {true,
       {{"purchase_probability_most_likely", "true"}, {"purchase_probability_least_likely", "true"}},
       PlayerPurchaseType::HIGH_POSSIBILITY_TO_PAY},
      {true, {{"purchase_probability_least_likely", "1"}}, PlayerPurchaseType::NO_POSSIBILITY_TO_PAY},
      {false, {{"purchase_probability_most_likely", "true"}}, PlayerPurchaseType::NO_POSSIBILITY_TO_PAY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.expected));
    hub_->firebaseReady = c.ready;
    // A fetch from the case before must end first, or it could bring that case's values in after
    // the new ones are set.
    FirebaseRemoteConfig::WaitIdle();
    // A fetch brings the same values, so its activation changes nothing.
    FirebaseRemoteConfig::SetBackendValues(c.values);
    FirebaseRemoteConfig::SetActiveValues(c.values);
    Personas().FetchPlayerPurchaseType();
    EXPECT_EQ(Personas().GetPlayerPurchaseType(), c.expected);
  }
  FirebaseRemoteConfig::WaitIdle();
}

TEST_F(PlayerPropertiesManagerTest, UnreadableStoredCopyIsDroppedAndInitStillPullsPushesAndPredicts) {
  // Percent signs are outside the base64 alphabet, so decoding fails and Init has to go on without
  // a stored record.
  engine::Prefs().SetString("PlayerPropertiesPb", "%% not base64 %%");
  save_->record->revenueUSDCents = 5;
  std::optional<bool> pulled;
  Personas().Init([&](bool ok) { pulled = ok; });
  EXPECT_TRUE(log_.Contains(engine::LogType::Error, "PlayerPropertiesPb cannot be read"));
  // Read before any frame is pumped: the prediction from the 5 cents of revenue does not wait for
  // the pull.
  EXPECT_EQ(Personas().GetPlayerPurchaseType(), PlayerPurchaseType::PAID);
  // The push is stored a moment after the server counted it.
  ASSERT_TRUE(PumpFor([&] {
    return pulled.has_value() && server_->RequestCount("CUpdatePersonas") == 1 &&
           server_->Targeting().PushedPersonas("player-1").has_value();
  }));
  EXPECT_EQ(pulled, true);
}

TEST_F(PlayerPropertiesManagerTest, StoredCopyIsLoadedByInit) {
  P::Personas stored;
  stored.set_player_id(99);
  const std::string bytes = stored.SerializeAsString();
  engine::Prefs().SetString("PlayerPropertiesPb", BrindleCore::Base64Encode(std::span(
                                                      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  // With no record in the server's answer, the 99 can come only from the stored copy. It is
  // checked right after Init and again after the pull, which must not erase it.
  server_->Targeting().SetAnswerWithoutPersonas(true);
  std::optional<bool> pulled;
  Personas().Init([&](bool ok) { pulled = ok; });
  EXPECT_EQ(Personas().PlayerProperties().player_id(), 99u);
  ASSERT_TRUE(PumpFor([&] { return pulled.has_value(); }));
  EXPECT_EQ(Personas().PlayerProperties().player_id(), 99u);
}

}  // namespace
}  // namespace networktest
