// The account's logins against the local game server: the state read from the stored
// tokens, the device login with its storage and the common record, every credential with
// its failure, the login while logged in, two logins in one frame, and the login while the
// token has expired.
#include "AccountFixture.h"

#include "core/DeviceHelper.h"
#include "core/EventManager.h"
#include "core/SDKEvents/AccountEvents.h"
#include "network/ConfigHubManager.h"

#include <gtest/gtest.h>

#include <tuple>

namespace accounttest {
namespace {

using engine::LogType;

class AccountManagerTest : public AccountTest {};

TEST_F(AccountManagerTest, StartsFromWhatTheStoredTokensSay) {
  const std::string token = Enciphered("stored-token");
  const std::string refresh = Enciphered("stored-refresh");
  const std::string empty;
  struct Case {
    const char* name;
    std::optional<std::string> token;    // stored values; nullopt: the key is absent
    std::optional<std::string> refresh;
    std::optional<std::string> expire;   // "+N": N ms after the start of the run
    LoginStatus status;
    std::optional<std::string> heldToken;
    std::optional<std::string> heldRefresh;
    const char* warnedKey;  // a stored value that counts as absent, logged by its key
  };
  const std::vector<Case> cases = {
      {"nothing stored", std::nullopt, std::nullopt, std::nullopt, LoginStatus::LOGOUT, std::nullopt, std::nullopt, nullptr},
      {"a token whose expiry lies ahead", token, std::nullopt, "+1", LoginStatus::LOGIN, "stored-token", std::nullopt, nullptr},
      {"a token without expiry", token, std::nullopt, std::nullopt, LoginStatus::LOGIN, "stored-token", std::nullopt, nullptr},
      {"a token expiring this millisecond", token, std::nullopt, "+0", LoginStatus::LOGOUT, "stored-token", std::nullopt, nullptr},
      {"an expired token and a refresh token", token, refresh, "+0", LoginStatus::TOKEN_EXPIRED, "stored-token", "stored-refresh", nullptr},
      {"a refresh token alone", std::nullopt, refresh, std::nullopt, LoginStatus::TOKEN_EXPIRED, std::nullopt, "stored-refresh", nullptr},
      {"an empty refresh token", std::nullopt, empty, std::nullopt, LoginStatus::LOGOUT, std::nullopt, "", nullptr},
      {"an empty token", empty, std::nullopt, "+1", LoginStatus::LOGOUT, "", std::nullopt, nullptr},
      {"a token that does not decipher", std::string("plain-secret-text"), refresh, "+1", LoginStatus::TOKEN_EXPIRED,
       std::nullopt, "stored-refresh", "token"},
      {"a refresh token that does not decipher", std::nullopt, std::string("plain-secret-text"), std::nullopt,
       LoginStatus::LOGOUT, std::nullopt, std::nullopt, "refreshToken"},
      {"an expiry that is no number", token, std::nullopt, std::string("soon"), LoginStatus::LOGOUT, "stored-token",
       std::nullopt, "tokenExpire"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stop();
    const std::int64_t start = serverNow_.load();
    {
      auto prefs = engine::Preferences::Open(PreferencesFile());
      prefs->DeleteAll();
      if (c.token) prefs->SetString(AccountManager::kTokenKey, *c.token);
      if (c.refresh) prefs->SetString(AccountManager::kRefreshTokenKey, *c.refresh);
      if (c.expire) {
        const std::string text = c.expire->front() == '+'
                                     ? std::to_string(start + std::stoll(c.expire->substr(1)))
                                     : *c.expire;
        prefs->SetString(AccountManager::kTokenExpireKey, text);
      }
      ASSERT_TRUE(prefs->Save());
    }
    testsupport::CapturingLogSink log(false);
    Start();
    ASSERT_EQ(Now(), start);
    EXPECT_EQ(Account().loginStatus(), c.status);
    EXPECT_EQ(Account().Token(), c.heldToken);
    EXPECT_EQ(Account().RefreshToken(), c.heldRefresh);
    EXPECT_TRUE(Account().Inited());
    if (c.warnedKey != nullptr) {
      EXPECT_TRUE(log.Contains(LogType::Warning, std::string("the stored ") + c.warnedKey)) << c.warnedKey;
      EXPECT_FALSE(log.Contains(LogType::Warning, "plain-secret-text"));
    }
    // Nothing is rewritten at start: an unreadable value stays until the next login.
    EXPECT_EQ(Prefs().HasKey(AccountManager::kTokenKey), c.token.has_value());
    if (c.token) {
      EXPECT_EQ(Prefs().GetString(AccountManager::kTokenKey), *c.token);
    }
  }
}

TEST_F(AccountManagerTest, ADeviceLoginStoresTheSessionEncipheredAndFillsTheCommonRecord) {
  testsupport::CapturingLogSink log(false);
  Common().Extensions().Set("left-by", std::string("someone else"));
  int loginEvents = 0;
  auto& events = BrindleCore::EventManager::Instance();
  const auto onLogin = events.Subscribe<BrindleCore::SDKEvents::LoginEvent>(
      [&](const BrindleCore::SDKEvents::LoginEvent&) { ++loginEvents; });

  Results results;
  Account().Login(results.Callback(), nullptr);
  EXPECT_EQ(Account().loginStatus(), LoginStatus::LOGIN_LOCKING);
  EXPECT_TRUE(results.values.empty());
  ASSERT_TRUE(PumpFor(results));
  events.Unsubscribe(onLogin);

  EXPECT_EQ(results.values, std::vector<bool>{true});
  EXPECT_EQ(Account().loginStatus(), LoginStatus::LOGIN);
  EXPECT_EQ(loginEvents, 1);
  ASSERT_TRUE(Account().Token().has_value());
  ASSERT_TRUE(Account().RefreshToken().has_value());
  const std::string token = *Account().Token();
  const std::string refresh = *Account().RefreshToken();
  EXPECT_EQ(Account().TokenExpire(), static_cast<std::uint64_t>(Now()) + kLifetime);
  EXPECT_EQ(StoredToken(AccountManager::kTokenKey), token);
  EXPECT_EQ(StoredToken(AccountManager::kRefreshTokenKey), refresh);
  EXPECT_EQ(Prefs().GetString(AccountManager::kTokenExpireKey), std::to_string(Account().TokenExpire()));
  ASSERT_NE(Account().LoginResult(), nullptr);

  // The record: the server's player, its install time and region; the old player's
  // extensions are gone.
  const std::uint64_t player = Account().LoginResult()->player_id();
  EXPECT_NE(player, 0u);
  EXPECT_EQ(PlayerId(), player);
  EXPECT_EQ(Common().InstalledAt(), static_cast<std::uint64_t>(kStart));
  EXPECT_EQ(Common().Country(), "NL");
  EXPECT_EQ(Common().Region(), "NH");
  EXPECT_EQ(Common().TimeZone(), "Europe/Amsterdam");
  EXPECT_EQ(Common().Extensions().Count(), 0u);
  ASSERT_TRUE(server_->Account(player).has_value());
  EXPECT_EQ(server_->Account(player)->devices.count(BrindleCore::DeviceHelper::GetDeviceId()), 1u);

  // The profile fetch followed; then the A/B tests, asked for by the game logic's login.
  EXPECT_EQ(server_->RequestCount("CGetProfile"), 1u);
  EXPECT_TRUE(PumpUntilServed("CGetABTestConfig", 1));
  EXPECT_EQ(analytics_->AccountTypes(),
            (std::vector<GameEvent::CommonGameEventType>{GameEvent::COMMON_GAME_EVENT_TYPE_LOGIN_START,
                                                         GameEvent::COMMON_GAME_EVENT_TYPE_LOGIN_SUCCESS}));

  // Neither token reaches the file or the log in the clear.
  ASSERT_TRUE(Prefs().Save());
  const std::string file = PreferenceFileBytes();
  EXPECT_FALSE(file.empty());
  EXPECT_EQ(file.find(token), std::string::npos);
  EXPECT_EQ(file.find(refresh), std::string::npos);
  for (const auto& line : log.Lines()) {
    EXPECT_EQ(line.message.find(token), std::string::npos) << line.message;
    EXPECT_EQ(line.message.find(refresh), std::string::npos) << line.message;
  }

  // The next run starts logged in with the same session.
  Restart();
  EXPECT_EQ(Account().loginStatus(), LoginStatus::LOGIN);
  EXPECT_EQ(Account().Token(), token);
  EXPECT_EQ(HeartBeat(), true);
}

TEST_F(AccountManagerTest, EachCredentialLogsInAndAFailureKeepsTheStoredTokens) {
  ASSERT_EQ(LoginAndWait(), true);
  const std::uint64_t devicePlayer = PlayerId();
  const std::uint64_t emailPlayer = server_->AddEmailAccount("ada@example.com", "correct horse");
  using Action = std::function<void(AccountManager&, AccountManager::BoolCallback)>;
  struct Case {
    const char* name;
    Action login;
    bool result;
    std::uint64_t player;  // 0: unchanged
    LoginStatus status;
    std::vector<std::string> failure;  // the LoginFailure parameters
  };
  const std::vector<Case> cases = {
      {"e-mail and password of another player",
       [](AccountManager& a, auto cb) { a.LoginWithEmailAndPassword("ada@example.com", "correct horse", cb); }, true,
       emailPlayer, LoginStatus::LOGIN, {}},
      {"a wrong password",
       [](AccountManager& a, auto cb) { a.LoginWithEmailAndPassword("ada@example.com", "wrong", cb); }, false, 0,
       LoginStatus::LOGOUT, {"ParameterError", "the e-mail or the password does not match"}},
      {"the held refresh token", [](AccountManager& a, auto cb) { a.Relogin(*a.RefreshToken(), cb); }, true,
       emailPlayer, LoginStatus::LOGIN, {}},
      {"the device, named by another id",
       [](AccountManager& a, auto cb) { a.LoginWithDeviceId("an-id-the-server-never-sees", cb); }, true, devicePlayer,
       LoginStatus::LOGIN, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    analytics_->events.clear();
    Common().Extensions().Set("mark", std::string(c.name));
    const auto storedBefore = std::make_tuple(Prefs().GetString(AccountManager::kTokenKey),
                                              Prefs().GetString(AccountManager::kRefreshTokenKey),
                                              Prefs().GetString(AccountManager::kTokenExpireKey));
    const std::uint64_t playerBefore = PlayerId();
    Results results;
    c.login(Account(), results.Callback());
    ASSERT_TRUE(PumpFor(results));
    EXPECT_EQ(results.values, std::vector<bool>{c.result});
    EXPECT_EQ(Account().loginStatus(), c.status);
    EXPECT_EQ(PlayerId(), c.player != 0 ? c.player : playerBefore);
    // Another player's login clears the extensions the last one left.
    EXPECT_EQ(Common().Extensions().Count(), PlayerId() != playerBefore ? 0u : 1u);
    const auto failures = analytics_->Of(GameEvent::COMMON_GAME_EVENT_TYPE_LOGIN_FAILURE);
    if (c.result) {
      EXPECT_TRUE(failures.empty());
      EXPECT_EQ(StoredToken(AccountManager::kTokenKey), Account().Token());
    } else {
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_EQ(failures[0].params, c.failure);
      EXPECT_EQ(std::make_tuple(Prefs().GetString(AccountManager::kTokenKey),
                                Prefs().GetString(AccountManager::kRefreshTokenKey),
                                Prefs().GetString(AccountManager::kTokenExpireKey)),
                storedBefore);
    }
  }
}

// A refresh token the server no longer knows is 17: the API client reports it, the refresh
// token is dropped (the access token stays stored) and the player is logged out.
TEST_F(AccountManagerTest, AnUnknownRefreshTokenLogsOutAndDropsOnlyTheRefreshToken) {
  ASSERT_EQ(LoginAndWait(), true);
  const std::optional<std::string> token = StoredToken(AccountManager::kTokenKey);
  int otherDevice = 0;
  auto& events = BrindleCore::EventManager::Instance();
  const auto handler = events.Subscribe<BrindleCore::SDKEvents::AccountLoginOtherDeviceEvent>(
      [&](const BrindleCore::SDKEvents::AccountLoginOtherDeviceEvent&) { ++otherDevice; });
  Results results;
  Account().Relogin("a-refresh-token-nobody-issued", results.Callback());
  ASSERT_TRUE(PumpFor(results));
  events.Unsubscribe(handler);
  EXPECT_EQ(results.values, std::vector<bool>{false});
  EXPECT_EQ(Account().loginStatus(), LoginStatus::LOGOUT);
  EXPECT_EQ(Account().RefreshToken(), std::nullopt);
  EXPECT_FALSE(Prefs().HasKey(AccountManager::kRefreshTokenKey));
  EXPECT_EQ(StoredToken(AccountManager::kTokenKey), token);
  EXPECT_EQ(otherDevice, 1);
  EXPECT_EQ(analytics_->Of(GameEvent::COMMON_GAME_EVENT_TYPE_ACCOUNT_LOGIN_OTHER_DEVICE).size(), 1u);
}

TEST_F(AccountManagerTest, ALoginWhileLoggedInAnswersAtOnceThenAsksForTheTestsAndTheHub) {
  ASSERT_EQ(LoginAndWait(), true);
  ASSERT_TRUE(PumpUntilServed("CGetABTestConfig", 1));
  Quillmoor::ConfigHub::ConfigHubManager::Instance()->AutoSync = true;
  const std::size_t hubRequests = server_->RequestCount("CGetSegmentationConfig");

  Results results;
  Account().Login(results.Callback(), nullptr);
  EXPECT_EQ(results.values, std::vector<bool>{true});  // inside the call
  EXPECT_TRUE(PumpUntilServed("CGetABTestConfig", 2));
  EXPECT_TRUE(PumpUntilServed("CGetSegmentationConfig", hubRequests + 1));
  EXPECT_EQ(server_->RequestCount("CLogin"), 1u);
}

// The second login of a frame is refused inside the call; the game logic's wrapper still asks
// for the A/B tests, which wait for the first login and then go out.
TEST_F(AccountManagerTest, TheSecondOfTwoLoginsInOneFrameIsRefused) {
  Results first;
  Results second;
  Account().Login(first.Callback(), nullptr);
  Account().Login(second.Callback(), nullptr);
  EXPECT_EQ(second.values, std::vector<bool>{false});
  EXPECT_EQ(Account().loginStatus(), LoginStatus::LOGIN_LOCKING);
  ASSERT_TRUE(PumpFor(first));
  EXPECT_EQ(first.values, std::vector<bool>{true});
  EXPECT_TRUE(PumpUntilServed("CGetABTestConfig", 2));
  EXPECT_EQ(server_->RequestCount("CLogin"), 1u);
  EXPECT_EQ(second.values, std::vector<bool>{false});
}

// In TOKEN_EXPIRED the game logic's login picks the device credential, not the refresh
// token: here the refresh token was revoked by a login elsewhere, and the login succeeds.
TEST_F(AccountManagerTest, ALoginWhileTheTokenHasExpiredUsesTheDeviceNotTheRefreshToken) {
  ASSERT_EQ(LoginAndWait(), true);
  const std::string oldToken = *Account().Token();
  Account().OnTokenExpire();
  ASSERT_EQ(Account().loginStatus(), LoginStatus::TOKEN_EXPIRED);
  server_->LogInElsewhere(PlayerId(), "another-device");
  Results results;
  Account().Login(results.Callback(), nullptr);  // before the frame's re-login
  ASSERT_TRUE(PumpFor(results));
  EXPECT_EQ(results.values, std::vector<bool>{true});
  EXPECT_EQ(Account().loginStatus(), LoginStatus::LOGIN);
  EXPECT_NE(Account().Token(), oldToken);
  EXPECT_EQ(server_->RequestCount("CLogin"), 2u);
}

}  // namespace
}  // namespace accounttest
