// What the account does by itself: the token hooks per state, the re-login after the server
// rejected the token (16), the logout after a login on another device (17) and the way out
// of an expired token without a refresh token, the automatic login while logged out, the
// active days, and Clear.
#include "AccountFixture.h"

#include "core/EventManager.h"
#include "core/SDKEvents/AccountEvents.h"

#include <gtest/gtest.h>

namespace accounttest {
namespace {

class AccountMaintenanceTest : public AccountTest {};

TEST_F(AccountMaintenanceTest, TheTokenHooksDropTheTokenAndMoveTheStateByWhatIsHeld) {
  struct Case {
    const char* name;
    std::function<void(AccountMaintenanceTest&)> arrange;
    LoginStatus after;
    bool refreshHeld;
  };
  const std::vector<Case> cases = {
      {"logged in with a refresh token", [](AccountMaintenanceTest&) {}, LoginStatus::TOKEN_EXPIRED, true},
      // Without a refresh token nothing could leave TOKEN_EXPIRED: the player is logged out,
      // and the automatic login takes over.
      {"logged in after the refresh token was dropped",
       [](AccountMaintenanceTest& t) {
         t.Account().OnRefreshTokenExpire();
         t.Restart();
       },
       LoginStatus::LOGOUT, false},
      {"logged out", [](AccountMaintenanceTest& t) { t.Account().Clear(); }, LoginStatus::LOGOUT, false},
      {"a login in flight",
       [](AccountMaintenanceTest& t) { t.Account().LoginWithDeviceId("", nullptr); },
       LoginStatus::LOGIN_LOCKING, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(LoginAndWait(), true);
    c.arrange(*this);
    Account().OnTokenExpire();
    EXPECT_EQ(Account().loginStatus(), c.after);
    EXPECT_EQ(Account().Token(), std::nullopt);
    EXPECT_EQ(Account().TokenExpire(), AccountManager::kNoExpiry);
    EXPECT_FALSE(Prefs().HasKey(AccountManager::kTokenKey));
    EXPECT_FALSE(Prefs().HasKey(AccountManager::kTokenExpireKey));
    EXPECT_EQ(Account().RefreshToken().has_value(), c.refreshHeld);
    EXPECT_EQ(Prefs().HasKey(AccountManager::kRefreshTokenKey), c.refreshHeld);
    PumpFor([&] { return Account().loginStatus() != LoginStatus::LOGIN_LOCKING; });
  }
}

// The server rejects the token (16): the request fails, the account holds TOKEN_EXPIRED, and
// the next frame logs in again with the refresh token, once, without asking for the A/B
// tests; the next request carries the new token.
TEST_F(AccountMaintenanceTest, ARejectedTokenIsRenewedWithTheRefreshTokenOnTheNextFrame) {
  testsupport::CapturingLogSink log(false);
  ASSERT_EQ(LoginAndWait(), true);
  ASSERT_TRUE(PumpUntilServed("CGetABTestConfig", 1));
  const std::string oldToken = *Account().Token();
  const std::string oldRefresh = *Account().RefreshToken();
  ServerAhead(static_cast<std::int64_t>(kLifetime));

  // The state from frame to frame, until the heartbeat's failure is delivered.
  std::vector<LoginStatus> states;
  bool beat = true;
  bool failed = false;
  Client().HeartBeatWithCallback([&](bool ok) {
    beat = ok;
    failed = true;
  });
  ASSERT_TRUE(PumpFor([&] {
    if (states.empty() || states.back() != Account().loginStatus()) states.push_back(Account().loginStatus());
    return failed;
  }));
  EXPECT_FALSE(beat);
  ASSERT_GE(states.size(), 2u);
  EXPECT_EQ(states[0], LoginStatus::LOGIN);
  EXPECT_EQ(states[1], LoginStatus::TOKEN_EXPIRED);  // then LOGIN_LOCKING once the frame's re-login began
  EXPECT_EQ(Account().Token(), std::nullopt);
  EXPECT_EQ(StoredToken(AccountManager::kRefreshTokenKey), oldRefresh);
  EXPECT_FALSE(Prefs().HasKey(AccountManager::kTokenKey));

  ASSERT_TRUE(PumpFor([&] { return Account().loginStatus() == LoginStatus::LOGIN; }));
  EXPECT_NE(Account().Token(), oldToken);
  EXPECT_NE(Account().RefreshToken(), oldRefresh);
  EXPECT_EQ(StoredToken(AccountManager::kTokenKey), Account().Token());
  EXPECT_EQ(server_->RequestCount("CLogin"), 2u);
  EXPECT_EQ(HeartBeat(), true);
  EXPECT_TRUE(PumpUntilServed("CGetProfile", 2));
  EXPECT_EQ(server_->RequestCount("CGetABTestConfig"), 1u);

  for (const std::string& secret : {oldToken, oldRefresh, *Account().Token(), *Account().RefreshToken()}) {
    for (const auto& line : log.Lines()) EXPECT_EQ(line.message.find(secret), std::string::npos) << line.message;
  }
}

// A login of the player on another device revokes this one's session (17): logged out, the
// refresh token dropped, the game logic told. The next run starts logged in on the kept token
// without a refresh token; when that token runs out (16) the account logs out rather than
// waiting forever in TOKEN_EXPIRED, and the automatic login brings the player back.
TEST_F(AccountMaintenanceTest, ALoginElsewhereLogsOutAndAnExpiredTokenWithoutRefreshLeadsBackIn) {
  ASSERT_EQ(LoginAndWait(), true);
  const std::uint64_t player = PlayerId();
  int otherDevice = 0;
  auto& events = BrindleCore::EventManager::Instance();
  auto handler = events.Subscribe<BrindleCore::SDKEvents::AccountLoginOtherDeviceEvent>(
      [&](const BrindleCore::SDKEvents::AccountLoginOtherDeviceEvent&) { ++otherDevice; });
  server_->LogInElsewhere(player, "another-device");
  EXPECT_EQ(HeartBeat(), false);
  events.Unsubscribe(handler);
  // Once per answer that carried 17 (the heartbeat, and any request in flight beside it).
  EXPECT_GE(otherDevice, 1);
  EXPECT_EQ(analytics_->Of(GameEvent::COMMON_GAME_EVENT_TYPE_ACCOUNT_LOGIN_OTHER_DEVICE).size(),
            static_cast<std::size_t>(otherDevice));
  EXPECT_EQ(Account().loginStatus(), LoginStatus::LOGOUT);
  EXPECT_EQ(Account().RefreshToken(), std::nullopt);
  EXPECT_FALSE(Prefs().HasKey(AccountManager::kRefreshTokenKey));
  EXPECT_TRUE(Prefs().HasKey(AccountManager::kTokenKey));

  Restart();
  ASSERT_EQ(Account().loginStatus(), LoginStatus::LOGIN);
  EXPECT_EQ(LoginAndWait(), true);  // answered at once in LOGIN
  ServerAhead(static_cast<std::int64_t>(kLifetime));
  EXPECT_EQ(HeartBeat(), false);
  EXPECT_EQ(Account().loginStatus(), LoginStatus::LOGOUT);
  EXPECT_EQ(server_->RequestCount("CLogin"), 1u);

  Step(31, 1.0f);
  ASSERT_TRUE(PumpFor([&] { return Account().loginStatus() == LoginStatus::LOGIN; }));
  EXPECT_EQ(PlayerId(), player);
  EXPECT_EQ(HeartBeat(), true);
}

// After the game logic's first login, a failed login is retried once more than 30 s have
// passed while logged out, and only with a network: without one the wait goes on and the
// attempt follows on the first frame the network is back.
TEST_F(AccountMaintenanceTest, TheAutomaticLoginWaitsMoreThanThirtySecondsAndForTheNetwork) {
  Step(40, 1.0f);
  EXPECT_EQ(server_->RequestCount("CLogin"), 0u);  // the game logic has not logged in yet

  tools::RouteFault refuse;
  refuse.errnoValue = 1;
  refuse.errmsg = "down for maintenance";
  refuse.times = 2;
  server_->SetFault("CLogin", refuse);
  ASSERT_EQ(LoginAndWait(), false);
  ASSERT_EQ(Account().loginStatus(), LoginStatus::LOGOUT);
  Step(30, 1.0f);
  EXPECT_EQ(server_->RequestCount("CLogin"), 1u);  // 30 s is not more than 30 s
  Step(1, 0.5f);
  ASSERT_TRUE(PumpUntilServed("CLogin", 2));
  EXPECT_EQ(Account().loginStatus(), LoginStatus::LOGOUT);

  Runtime().SetInternetReachability(engine::NetworkReachability::NotReachable);
  Step(60, 1.0f);
  EXPECT_EQ(server_->RequestCount("CLogin"), 2u);
  Runtime().SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
  Step(2, 1.0f);  // the client reads the reachability once a second
  ASSERT_TRUE(PumpFor([&] { return Account().loginStatus() == LoginStatus::LOGIN; }));
  EXPECT_EQ(server_->RequestCount("CLogin"), 3u);
  EXPECT_TRUE(PumpUntilServed("CGetABTestConfig", 1));  // the automatic login is the game logic's kind
}

TEST_F(AccountMaintenanceTest, ActiveDaysCountUtcDaysInARow) {
  constexpr std::int64_t kDay = 86'400'000;
  const std::int64_t day = (kStart / kDay + 1) * kDay;  // a midnight, UTC
  struct Case {
    const char* name;
    std::int64_t at;
    std::uint32_t total;
    std::uint32_t continuous;
    std::int64_t lastActive;  // seconds
  };
  const Case cases[] = {
      {"the first active day", day + 10 * 3'600'000, 1, 1, (day + 10 * 3'600'000) / 1000},
      {"later that day", day + kDay - 1, 1, 1, (day + 10 * 3'600'000) / 1000},
      {"just past midnight", day + kDay + 1000, 2, 2, (day + kDay + 1000) / 1000},
      {"after a day away", day + 3 * kDay, 3, 1, (day + 3 * kDay) / 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime().VirtualClock()->SetUtcMilliseconds(c.at);
    Account().RefreshActiveDays();
    const Storage::StorageActiveData& active = Common().ActiveData();
    EXPECT_EQ(active.TotalActiveDays(), c.total);
    EXPECT_EQ(active.ContinuousActiveDays(), c.continuous);
    EXPECT_EQ(active.LastActiveTime(), static_cast<std::uint64_t>(c.lastActive));
  }
  // Once a frame the account looks again, when more than 20 s have passed.
  Runtime().VirtualClock()->SetUtcMilliseconds(day + 4 * kDay);
  Step(20, 1.0f);
  EXPECT_EQ(Common().ActiveData().TotalActiveDays(), 3u);
  Step(1, 0.5f);
  EXPECT_EQ(Common().ActiveData().TotalActiveDays(), 4u);
  EXPECT_EQ(Common().ActiveData().ContinuousActiveDays(), 2u);
}

TEST_F(AccountMaintenanceTest, ClearLogsOutAndRemovesTheThreeKeysForGood) {
  ASSERT_EQ(LoginAndWait(), true);
  Account().Clear();
  EXPECT_EQ(Account().loginStatus(), LoginStatus::LOGOUT);
  EXPECT_EQ(Account().Token(), std::nullopt);
  EXPECT_EQ(Account().RefreshToken(), std::nullopt);
  Restart();
  EXPECT_EQ(Account().loginStatus(), LoginStatus::LOGOUT);
  for (const char* key : {AccountManager::kTokenKey, AccountManager::kRefreshTokenKey, AccountManager::kTokenExpireKey}) {
    EXPECT_FALSE(Prefs().HasKey(key)) << key;
  }
}

}  // namespace
}  // namespace accounttest
