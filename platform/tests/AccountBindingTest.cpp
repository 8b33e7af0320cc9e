// Binding and unbinding the outside accounts against the local game server and the simulated
// Facebook SDK and Sign in with Apple interface: the already-bound shortcut, the bind request
// while logged in and the login while logged out, the switch to the player who holds the
// account (19, 20), other errors and cancels, the unbinding with a failed provider logout,
// the credential the game logic's login picks once an account is bound, and the Facebook
// token reauthorisation a login may be asked for.
#include "AccountFixture.h"

#include "platform/AppleLoginManager.h"
#include "platform/AppleLoginPlugin.h"
#include "platform/FacebookManager.h"

#include "core/EventManager.h"
#include "core/SDKEvents/AccountEvents.h"
#include "vendor/ProviderTokens.h"

#include <gtest/gtest.h>

namespace accounttest {
namespace {

using vendor::FacebookCall;
using vendor::FacebookOutcome;
using vendor::FacebookSdk;

enum class Provider { Facebook, Apple };

class AccountBindingTest : public AccountTest {
 protected:
  // The hub with Facebook, and (for Apple) Sign in with Apple on this platform with the
  // Apple login plug-in installed through the hub's test hook.
  void StartProviders() {
    vendor::SignInWithApple::SetPlatformSupported(true);
    StartHub();
    Ferrule::SDK::GetInstance().InstallAppleLoginServiceForTesting(std::make_unique<Ferrule::AppleLoginPlugin>());
  }

  void Bind(Provider provider, Results& results, std::function<void()> cancel = nullptr) {
    if (provider == Provider::Facebook) {
      Account().BindFacebook(results.Callback(), std::move(cancel));
    } else {
      Account().BindApple(results.Callback(), std::move(cancel));
    }
  }
  std::string BoundId(Provider provider) {
    return (provider == Provider::Facebook ? Common().FacebookId() : Common().AppleAccountId()).value_or("");
  }
  void ScriptUser(Provider provider, const std::string& user) {
    if (provider == Provider::Facebook) {
      FacebookOutcome outcome;
      outcome.userId = user;
      FacebookSdk::ScriptNext(FacebookCall::Login, outcome);
    } else {
      vendor::AppleSignInOutcome outcome;
      outcome.userId = user;
      vendor::SignInWithApple::ScriptNextSignIn(outcome);
    }
  }
};

TEST_F(AccountBindingTest, ABindWhileLoggedInAsksTheServerAndAnAccountOfAnotherPlayerSwitchesToIt) {
  StartProviders();
  for (const Provider provider : {Provider::Facebook, Provider::Apple}) {
    const char* name = provider == Provider::Facebook ? "Facebook" : "Apple";
    const char* bindRoute = provider == Provider::Facebook ? "CBindFacebook" : "CBindApple";
    SCOPED_TRACE(name);
    Account().Clear();
    ASSERT_EQ(LoginAndWait(), true);
    const std::uint64_t devicePlayer = PlayerId();
    const std::size_t binds = server_->RequestCount(bindRoute);

    // Logged in: the provider's sign-in, then the bind request, then the profile check.
    ScriptUser(provider, std::string("owner-") + name);
    Results bound;
    Bind(provider, bound);
    ASSERT_TRUE(PumpFor(bound));
    EXPECT_EQ(bound.values, std::vector<bool>{true});
    EXPECT_EQ(BoundId(provider), std::string("owner-") + name);
    EXPECT_EQ(server_->RequestCount(bindRoute), binds + 1);
    const auto record = server_->Account(devicePlayer);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(provider == Provider::Facebook ? record->facebookId : record->appleId, std::string("owner-") + name);

    // Bound already: true inside the call, nothing asked.
    Results again;
    Bind(provider, again);
    EXPECT_EQ(again.values, std::vector<bool>{true});
    EXPECT_EQ(server_->RequestCount(bindRoute), binds + 1);

    // Another player (an e-mail account on this device) binds the same account: the server
    // says it is held (19 or 20); the account logs out and in as the holder, whose login
    // clears what the other player left in the save.
    const std::uint64_t emailPlayer = server_->AddEmailAccount(std::string(name) + "@example.com", "pw");
    Results email;
    Account().LoginWithEmailAndPassword(std::string(name) + "@example.com", "pw", email.Callback());
    ASSERT_TRUE(PumpFor(email));
    ASSERT_EQ(PlayerId(), emailPlayer);
    if (provider == Provider::Facebook) {
      Common().SetFacebookId(std::string());  // the e-mail player has none
    } else {
      Common().SetAppleAccountId(std::string());
    }
    Common().Extensions().Set("left by", std::string("the e-mail player"));
    const std::size_t logins = server_->RequestCount("CLogin");
    Results switched;
    Bind(provider, switched);
    ASSERT_TRUE(PumpFor(switched));
    EXPECT_EQ(switched.values, std::vector<bool>{true});
    EXPECT_EQ(Account().loginStatus(), LoginStatus::LOGIN);
    EXPECT_EQ(PlayerId(), devicePlayer);
    EXPECT_EQ(Common().Extensions().Count(), 0u);
    EXPECT_EQ(BoundId(provider), std::string("owner-") + name);
    EXPECT_EQ(server_->RequestCount("CLogin"), logins + 1);
    EXPECT_EQ(server_->RequestCount(bindRoute), binds + 2);
  }
}

// Logged out, a bind is a login with the provider's credential: the server binds the account
// to the device's player and the answer names it.
TEST_F(AccountBindingTest, ABindWhileLoggedOutLogsInWithTheAccount) {
  StartProviders();
  for (const Provider provider : {Provider::Facebook, Provider::Apple}) {
    SCOPED_TRACE(provider == Provider::Facebook ? "Facebook" : "Apple");
    Account().Clear();
    if (provider == Provider::Apple) Common().SetFacebookId(std::string());
    ScriptUser(provider, "logged-out-user");
    const std::size_t logins = server_->RequestCount("CLogin");
    Results results;
    Bind(provider, results);
    ASSERT_TRUE(PumpFor(results));
    EXPECT_EQ(results.values, std::vector<bool>{true});
    EXPECT_EQ(Account().loginStatus(), LoginStatus::LOGIN);
    EXPECT_EQ(BoundId(provider), "logged-out-user");
    EXPECT_EQ(server_->RequestCount("CLogin"), logins + 1);
    EXPECT_EQ(server_->RequestCount("CBindFacebook") + server_->RequestCount("CBindApple"), 0u);
  }
}

TEST_F(AccountBindingTest, ACancelReachesOnlyTheCancelCallbackAndOtherFailuresReportFalse) {
  StartProviders();
  ASSERT_EQ(LoginAndWait(), true);
  struct Case {
    const char* name;
    Provider provider;
    std::function<void(AccountTest&)> arrange;
    bool cancelled;
    const char* lastError;  // nullptr: not looked at
  };
  const std::vector<Case> cases = {
      {"Facebook cancelled", Provider::Facebook,
       [](AccountTest&) { FacebookSdk::ScriptNext(FacebookCall::Login, FacebookOutcome::Of(FacebookOutcome::Kind::Cancel)); }, true,
       nullptr},
      {"Facebook failed", Provider::Facebook,
       [](AccountTest&) {
         FacebookSdk::ScriptNext(FacebookCall::Login, FacebookOutcome::Of(FacebookOutcome::Kind::Error, "the dialog broke"));
       },
       false, "the dialog broke"},
      {"the bind refused", Provider::Facebook,
       [](AccountTest& t) {
         tools::RouteFault fault;
         fault.errnoValue = 1;
         fault.errmsg = "binding is closed";
         fault.times = 1;
         t.server_->SetFault("CBindFacebook", fault);
       },
       false, "binding is closed"},
      {"Apple cancelled", Provider::Apple,
       [](AccountTest&) { vendor::SignInWithApple::ScriptNextSignIn(vendor::AppleSignInOutcome::Of(vendor::AppleSignInOutcome::Kind::Cancel)); },
       true, nullptr},
      {"Apple failed", Provider::Apple,
       [](AccountTest&) {
         vendor::SignInWithApple::ScriptNextSignIn(vendor::AppleSignInOutcome::Of(vendor::AppleSignInOutcome::Kind::Error, "", "no keychain"));
       },
       false, "no keychain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FacebookSdk::LogOut();  // each case signs in afresh
    if (auto* apple = Ferrule::SDK::GetInstance().AppleLoginService(); apple != nullptr) apple->Logout();
    Step(1, 0);
    c.arrange(*this);
    Results results;
    int cancels = 0;
    Bind(c.provider, results, [&] { ++cancels; });
    ASSERT_TRUE(PumpFor([&] { return cancels > 0 || !results.values.empty(); }));
    Step(3, 0);
    EXPECT_EQ(cancels, c.cancelled ? 1 : 0);
    EXPECT_EQ(results.values, c.cancelled ? std::vector<bool>{} : std::vector<bool>{false});
    if (c.lastError != nullptr) {
      EXPECT_EQ(Account().LastErrorMessage, c.lastError);
    }
    EXPECT_EQ(BoundId(c.provider), "");
    EXPECT_EQ(Account().loginStatus(), LoginStatus::LOGIN);
  }
}

// The server unbinds; the provider's logout then fails (no Facebook login service here): the
// callback says so, but the id is cleared, since the server no longer binds it and the next
// login must not pick it. A server error changes nothing.
TEST_F(AccountBindingTest, UnbindingClearsTheIdOnceTheServerHasUnbound) {
  StartHub("{}");
  Results login;
  Account().LoginWithFacebook(vendor::MakeProviderToken(vendor::ProviderKind::Facebook, "fb-kept", "n1"),
                              login.Callback());
  ASSERT_TRUE(PumpFor(login));
  ASSERT_EQ(Common().FacebookId(), "fb-kept");
  Common().SetFacebookName(std::string("Kept Name"));
  const std::uint64_t player = PlayerId();

  tools::RouteFault refuse;
  refuse.drop = true;  // never served: the connection closes, also for the client's retries
  server_->SetFault("CUnbindFacebook", refuse);
  Results refused;
  Account().LogoutWithFacebook(refused.Callback());
  ASSERT_TRUE(PumpFor(refused));
  server_->ClearFault("CUnbindFacebook");
  EXPECT_EQ(refused.values, std::vector<bool>{false});
  EXPECT_EQ(Common().FacebookId(), "fb-kept");
  EXPECT_EQ(server_->Account(player)->facebookId, "fb-kept");

  Results unbound;
  Account().LogoutWithFacebook(unbound.Callback());
  ASSERT_TRUE(PumpFor(unbound));
  EXPECT_EQ(unbound.values, std::vector<bool>{false});  // the provider's logout failed
  EXPECT_EQ(Common().FacebookId(), "");
  EXPECT_EQ(Common().FacebookName(), "Kept Name");
  EXPECT_EQ(server_->Account(player)->facebookId, "");
  EXPECT_FALSE(Account().HasBindFacebook());
}

TEST_F(AccountBindingTest, UnbindingLogsOutOfTheProvider) {
  StartProviders();
  ASSERT_EQ(LoginAndWait(), true);
  for (const Provider provider : {Provider::Facebook, Provider::Apple}) {
    SCOPED_TRACE(provider == Provider::Facebook ? "Facebook" : "Apple");
    Results bound;
    Bind(provider, bound);
    ASSERT_TRUE(PumpFor(bound));
    ASSERT_EQ(bound.values, std::vector<bool>{true});
    Results unbound;
    if (provider == Provider::Facebook) {
      Account().LogoutWithFacebook(unbound.Callback());
    } else {
      Account().LogoutWithApple(unbound.Callback());
    }
    ASSERT_TRUE(PumpFor(unbound));
    EXPECT_EQ(unbound.values, std::vector<bool>{true});
    EXPECT_EQ(BoundId(provider), "");
    const auto record = server_->Account(PlayerId());
    EXPECT_EQ(provider == Provider::Facebook ? record->facebookId : record->appleId, "");
  }
  EXPECT_FALSE(FacebookSdk::IsLoggedIn());
  EXPECT_FALSE(BrindleCore::Account::AppleLoginManager::Instance()->IsLoggedIn());
}

// Without Sign in with Apple (the default here) a stored Apple id binds nothing: the login
// does not pick it and the unbinding answers false inside the call without a request.
TEST_F(AccountBindingTest, WithoutSignInWithAppleTheAppleIdIsIgnored) {
  StartHub();
  Common().SetAppleAccountId(std::string("apple-stored"));
  EXPECT_FALSE(Account().HasBindApple());
  EXPECT_FALSE(BrindleCore::Account::AppleLoginManager::Instance()->CanShowAppleLogin());
  Results unbound;
  Account().LogoutWithApple(unbound.Callback());
  EXPECT_EQ(unbound.values, std::vector<bool>{false});
  ASSERT_EQ(LoginAndWait(), true);  // with the device
  EXPECT_EQ(server_->RequestCount("CUnbindApple"), 0u);
  EXPECT_TRUE(vendor::CallLog::CallsOf(vendor::SignInWithApple::kClassName, "LoginWithAppleId").empty());

  // BindApple still turns to the Apple login service, of which the hub holds none.
  Results bind;
  Account().BindApple(bind.Callback(), nullptr);
  EXPECT_TRUE(bind.values.empty());  // answered on a later frame
  ASSERT_TRUE(PumpFor(bind));
  EXPECT_EQ(bind.values, std::vector<bool>{false});
  EXPECT_EQ(Account().LastErrorMessage, "no Sign in with Apple login service");
}

// With an account bound, the game logic's login logs in with it; a cancelled sign-in reaches
// only the cancel callback and leaves the state (and the A/B tests) alone.
TEST_F(AccountBindingTest, TheGameLogicsLoginPicksTheBoundAccount) {
  StartProviders();
  for (const Provider provider : {Provider::Facebook, Provider::Apple}) {
    SCOPED_TRACE(provider == Provider::Facebook ? "Facebook" : "Apple");
    Account().Clear();
    Common().SetFacebookId(std::string());
    Common().SetAppleAccountId(std::string());
    ScriptUser(provider, "picked-user");
    Results bound;
    Bind(provider, bound);  // logged out: a login with the account
    ASSERT_TRUE(PumpFor(bound));
    const std::uint64_t player = PlayerId();
    FacebookSdk::LogOut();
    if (auto* apple = Ferrule::SDK::GetInstance().AppleLoginService()) apple->Logout();
    Account().Clear();
    Step(1, 0);

    if (provider == Provider::Facebook) {
      FacebookSdk::ScriptNext(FacebookCall::Login, FacebookOutcome::Of(FacebookOutcome::Kind::Cancel));
    } else {
      // The Apple login named the player's Facebook account too: only Apple is to be picked.
      Common().SetFacebookId(std::string());
      vendor::SignInWithApple::ScriptNextSignIn(vendor::AppleSignInOutcome::Of(vendor::AppleSignInOutcome::Kind::Cancel));
    }
    const std::size_t abtests = server_->RequestCount("CGetABTestConfig");
    Results cancelled;
    int cancels = 0;
    Account().Login(cancelled.Callback(), [&] { ++cancels; });
    ASSERT_TRUE(PumpFor([&] { return cancels > 0; }));
    Step(3, 0);
    EXPECT_TRUE(cancelled.values.empty());
    EXPECT_EQ(Account().loginStatus(), LoginStatus::LOGOUT);

    ScriptUser(provider, "picked-user");
    const std::size_t logins = server_->RequestCount("CLogin");
    EXPECT_EQ(LoginAndWait(), true);
    EXPECT_EQ(PlayerId(), player);
    EXPECT_EQ(server_->RequestCount("CLogin"), logins + 1);
    EXPECT_TRUE(PumpUntilServed("CGetABTestConfig", abtests + 1));
  }
}

// "FBAccessTokenReauth" 1 makes a login in LOGIN reauthorise the Facebook token first: a token
// logs in with it (and the flag goes back to 0), none answers false; the game logic hears of
// each step.
TEST_F(AccountBindingTest, ALoginAskedToReauthoriseFacebookDoesSoFirst) {
  StartProviders();
  ASSERT_EQ(LoginAndWait(), true);
  int pops = 0;
  int successes = 0;
  int failures = 0;
  auto& events = BrindleCore::EventManager::Instance();
  const auto onPop = events.Subscribe<BrindleCore::SDKEvents::ReauthFacebookAccessTokenPopEvent>(
      [&](const auto&) { ++pops; });
  const auto onSuccess = events.Subscribe<BrindleCore::SDKEvents::ReauthFacebookAccessTokenSuccessEvent>(
      [&](const auto&) { ++successes; });
  const auto onFailure = events.Subscribe<BrindleCore::SDKEvents::ReauthFacebookAccessTokenFailureEvent>(
      [&](const auto&) { ++failures; });
  struct Case {
    const char* name;
    FacebookOutcome::Kind outcome;
    bool result;
    GameEvent::CommonGameEventType event;
    int flagAfter;
  };
  const Case cases[] = {
      {"reauthorised", FacebookOutcome::Kind::Success, true, GameEvent::COMMON_GAME_EVENT_TYPE_REAUTH_FACEBOOK_ACCESS_TOKEN_SUCCESS, 0},
      {"cancelled", FacebookOutcome::Kind::Cancel, false, GameEvent::COMMON_GAME_EVENT_TYPE_REAUTH_FACEBOOK_ACCESS_TOKEN_FAILURE, 1},
  };
  // Of what the logins so far sent with their sessions, what the server has to have served
  // before a case's login may replace the session.
  std::size_t heartBeats = 1;
  std::size_t abtests = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(PumpUntilServed("CHeartBeat", heartBeats));
    ASSERT_TRUE(PumpUntilServed("CGetABTestConfig", abtests));
    analytics_->events.clear();
    Prefs().SetInt(AccountManager::kReauthKey, 1);
    FacebookSdk::ScriptNext(FacebookCall::Login, FacebookOutcome::Of(c.outcome));
    const std::size_t logins = server_->RequestCount("CLogin");
    Results results;
    Account().Login(results.Callback(), nullptr);
    EXPECT_TRUE(results.values.empty());
    ASSERT_TRUE(PumpFor(results));
    EXPECT_EQ(results.values, std::vector<bool>{c.result});
    EXPECT_EQ(Prefs().GetInt(AccountManager::kReauthKey), c.flagAfter);
    EXPECT_EQ(server_->RequestCount("CLogin"), logins + (c.result ? 1 : 0));
    std::vector<GameEvent::CommonGameEventType> expected = {
        GameEvent::COMMON_GAME_EVENT_TYPE_REAUTH_FACEBOOK_ACCESS_TOKEN_POP, c.event};
    if (c.result) {
      expected.push_back(GameEvent::COMMON_GAME_EVENT_TYPE_LOGIN_START);
      expected.push_back(GameEvent::COMMON_GAME_EVENT_TYPE_LOGIN_SUCCESS);
    }
    EXPECT_EQ(analytics_->AccountTypes(), expected);
    heartBeats += c.result ? 1 : 0;
    ++abtests;
  }
  events.Unsubscribe(onPop);
  events.Unsubscribe(onSuccess);
  events.Unsubscribe(onFailure);
  EXPECT_EQ(pops, 2);
  EXPECT_EQ(successes, 1);
  EXPECT_EQ(failures, 1);
}

}  // namespace
}  // namespace accounttest
