// The Facebook login plug-in over the simulated Facebook SDK, as the hub's start-up makes it:
// the permission codes, login with its outcomes and the reuse of a token that carries every
// permission, reauthorisation, permission changes, the user's name and e-mail, logout, the
// SDK's start with the game hidden and shown, and the ad events.
#include "PlatformFixture.h"
#include "LoginDispatcherLog.h"

#include "platform/FacebookSDKPlugin.h"
#include "platform/SDK.h"

#include "engine/Application.h"
#include "testsupport/CapturingLogSink.h"

#include <gtest/gtest.h>

namespace Ferrule {
namespace {

using testing::LoginDispatcherLog;
using testing::LoginReport;
using vendor::FacebookCall;
using vendor::FacebookOutcome;
using vendor::FacebookSdk;

// Each test runs on the hub's own plug-in, already started, and reads the outcomes as login
// reports collected by a log on the hub's dispatcher.
class FacebookSDKPluginTest : public testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    WriteConfig(R"({"FaceBook":{"AppID":"1"}})");
    SDK::GetInstance().Initialize(false);
    Step(1, 0);  // the SDK's initialisation completes
    // The log takes the hub's dispatcher by reference, so it can only be made once the hub has
    // initialised.
    log_ = std::make_unique<LoginDispatcherLog>(*SDK::GetInstance().loginDispatcher());
  }
  void TearDown() override {
    // The log was built on the hub's dispatcher, so it goes before the base fixture takes its part
    // down.
    log_.reset();
    PlatformTest::TearDown();
  }

  // The hub's login service has to be the Facebook plug-in: for another type the cast gives null.
  FacebookSDKPlugin& Plugin() { return *dynamic_cast<FacebookSDKPlugin*>(SDK::GetInstance().loginService()); }
  const std::vector<LoginReport>& Reports() const { return log_->reports; }
  // The one report that arrived within a few frames.
  LoginReport NextReport() {
    // The count is taken on entry, so a report that arrived inside the call under test is not seen
    // here; tests of such calls read Reports().back() instead.
    const std::size_t before = log_->reports.size();
    PumpUntil([&] { return log_->reports.size() > before; });
    EXPECT_EQ(log_->reports.size(), before + 1);
    return log_->reports.back();
  }
  // The token expires expiresIn milliseconds from the engine's present time: 60'000 leaves a
  // minute, 0 leaves nothing. Its user id, kept-user, shows later that this token was taken over.
  static vendor::FacebookAccessToken Token(std::vector<std::string> permissions, std::int64_t expiresIn) {
    return {"fb.kept-user.k1", "kept-user", std::move(permissions),
            engine::Time::UtcNowMilliseconds() + expiresIn};
  }

  std::unique_ptr<LoginDispatcherLog> log_;
};

TEST_F(FacebookSDKPluginTest, PermissionCodesTurnIntoFacebookNamesAndBack) {
  struct Decoded {
    std::vector<int> codes;
    std::vector<std::string> names;
  };
  // Code 1 gives no name and code 2 gives two. The names come in a fixed order, not that of the
  // codes: {4, 3, 2, 1} still begins with public_profile. Codes 5 and 0 are passed over.
  const Decoded decoded[] = {
      {{1}, {}},
      {{2}, {"public_profile", "email"}},
      {{4, 3, 2, 1}, {"public_profile", "email", "publish_actions", "user_friends"}},
      {{5, 0}, {}},
  };
  for (const Decoded& d : decoded) EXPECT_EQ(FacebookSDKPlugin::DecodePermissions(d.codes), d.names);
  struct Encoded {
    std::vector<std::string> granted;
    std::vector<int> codes;
  };
  // Encoding is not the inverse of decoding. A 3 leads even when nothing was granted, and
  // "publish" adds another. In the last row email without public_profile adds no 2, and the 4 for
  // user_friends comes last although that name came first.
  const Encoded encoded[] = {
      {{"public_profile", "user_friends"}, {3, 2, 4}},
      {{}, {3}},
      {{"user_friends", "publish", "email"}, {3, 3, 4}},
  };
  for (const Encoded& e : encoded) EXPECT_EQ(FacebookSDKPlugin::EncodePermissions(e.granted), e.codes);
}

// Each case scripts the SDK's next login, starts one and waits for its single report. The success
// stands last because the token it leaves could answer a later login without a dialog, and because
// the checks after the loop read its user.
TEST_F(FacebookSDKPluginTest, ALoginReportsEachOutcomeOnTheMainThread) {
  struct Case {
    const char* name;
    FacebookOutcome outcome;
    std::vector<int> permissions;
    // The permissions choose the dialog: {2, 3} contains 3 and opens the publish dialog, while the
    // rows without a 3 open the read dialog.
    const char* dialog;
    int err;
    int channelErrno;
    const char* errmsg;
  };
  FacebookOutcome fromThread;
  // This outcome is delivered from the SDK's thread, yet its report must still arrive on the main
  // thread.
  fromThread.fromSdkThread = true;
  // The grant leaves out email, although code 2 asks for it, so the user's permissions below can
  // be told apart from the ones requested.
  fromThread.granted = std::vector<std::string>{"public_profile", "user_friends"};
  const std::vector<Case> cases = {
      {"no result", FacebookOutcome::Of(FacebookOutcome::Kind::NoResult), {1, 2}, "LogInWithReadPermissions", 5, 0,
       "result is null, but token is illigal, this shouldn't happen"},
      {"cancelled", FacebookOutcome::Of(FacebookOutcome::Kind::Cancel), {2, 4}, "LogInWithReadPermissions", 3, 0, "user canceled"},
      {"an error", FacebookOutcome::Of(FacebookOutcome::Kind::Error, "the network is down"), {2, 3}, "LogInWithPublishPermissions", 8, -1,
       "the network is down"},
      {"a success from the SDK's thread", fromThread, {1, 2, 4}, "LogInWithReadPermissions", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the calls for each case makes the count of one dialog below refer to this login
    // alone.
    vendor::CallLog::Clear();
    FacebookSdk::ScriptNext(FacebookCall::Login, c.outcome);
    Plugin().Login(c.permissions);
    EXPECT_EQ(Calls(FacebookSdk::kFBClassName, c.dialog).size(), 1u);
    const LoginReport report = NextReport();
    EXPECT_EQ(report.kind, "login");
    EXPECT_EQ(report.pluginId, "FaceBook");
    EXPECT_TRUE(report.onMain);
    EXPECT_EQ(report.err, c.err);
    EXPECT_EQ(report.channelErrno, c.channelErrno);
    EXPECT_EQ(report.errmsg, c.errmsg);
    EXPECT_EQ(report.user.has_value(), c.err == 0);  // a failed login leaves no user behind
    EXPECT_EQ(Plugin().GetUserLoginStatus(), c.err == 0 ? 2 : 3);
  }
  const PluginStructs::UserInfo* user = Plugin().GetUserInfo();
  ASSERT_NE(user, nullptr);
  const auto token = FacebookSdk::CurrentAccessToken();
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(user->userToken, token->TokenString);
  EXPECT_EQ(user->userId, FacebookSdk::kDefaultUserId);
  // A login fills in the id and the token but no name; that comes with RefreshUserInfo.
  EXPECT_EQ(user->userName, "");
  EXPECT_EQ(user->status, 2);
  // The codes come from the grant: the leading 3, then 2 for public_profile and 4 for
  // user_friends. The requested 1 does not appear.
  EXPECT_EQ(user->userPermissions, (std::vector<int>{3, 2, 4}));
  EXPECT_TRUE(Plugin().CheckLoggedIn());
}

// With a valid token that covers the request, Login reports success before it returns and opens no
// dialog. Otherwise it opens the read dialog and the report follows in a later frame.
TEST_F(FacebookSDKPluginTest, ALoginReusesAValidTokenThatCarriesEveryPermission) {
  struct Case {
    const char* name;
    std::optional<vendor::FacebookAccessToken> token;
    std::vector<int> permissions;
    bool dialog;
  };
  // Code 1 names no Facebook permission, so a valid token with an empty grant already satisfies
  // {1}. Without a token the same request still needs the dialog, as does a token with no time
  // left.
  const std::vector<Case> cases = {
      {"every permission granted", Token({"public_profile", "email", "user_friends"}, 60'000), {1, 2, 4}, false},
      {"only the login token asked for", Token({}, 60'000), {1}, false},
      {"a permission missing", Token({"public_profile", "email"}, 60'000), {2, 4}, true},
      {"an expired token", Token({"public_profile", "email"}, 0), {2}, true},
      {"no token, nothing asked for", std::nullopt, {1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vendor::CallLog::Clear();
    // The token is set for every case, also to none, so that the one left by an earlier dialog
    // cannot answer this login.
    FacebookSdk::SetCurrentAccessToken(c.token);
    // The count has to be read before Login, because the reuse path adds its report during the
    // call.
    const std::size_t before = Reports().size();
    Plugin().Login(c.permissions);
    if (!c.dialog) {
      ASSERT_EQ(Reports().size(), before + 1);  // inside the call
      EXPECT_EQ(Reports().back().err, 0);
      EXPECT_EQ(Plugin().GetUserInfo()->userId, "kept-user");
      EXPECT_TRUE(Calls(FacebookSdk::kFBClassName, "LogInWithReadPermissions").empty());
    } else {
      EXPECT_EQ(Reports().size(), before);
      const auto dialogs = Calls(FacebookSdk::kFBClassName, "LogInWithReadPermissions");
      ASSERT_EQ(dialogs.size(), 1u);
      // The dialog is asked for the whole list, not just what the token lacks: for {2, 4} it gets
      // public_profile,email,user_friends although the first two were granted already. For {1} the
      // list is empty.
      EXPECT_EQ(dialogs[0][0], c.permissions == std::vector<int>{1} ? "" : "public_profile,email" +
                                                                              std::string(c.permissions.size() > 1 ? ",user_friends" : ""));
      EXPECT_EQ(NextReport().err, 0);
    }
  }
}

// Reauthorisation goes through the SDK's login call but reports as "reauth". Its own messages for
// no result and for a cancel carry the prefix ReAuthCallback, while an SDK error's text is passed
// on unchanged.
TEST_F(FacebookSDKPluginTest, AReauthorisationReportsInItsOwnOrder) {
  FacebookSdk::SetCurrentAccessToken(Token({"public_profile"}, 60'000));  // valid throughout
  struct Case {
    const char* name;
    FacebookOutcome outcome;
    int err;
    const char* errmsg;
  };
  const std::vector<Case> cases = {
      {"no result", FacebookOutcome::Of(FacebookOutcome::Kind::NoResult), 5,
       "ReAuthCallback result is null, but token is illigal, this shouldn't happen"},
      {"cancelled while a token is valid", FacebookOutcome::Of(FacebookOutcome::Kind::Cancel), 3, "ReAuthCallback user canceled"},
      {"a success", FacebookOutcome::Of(FacebookOutcome::Kind::Success), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FacebookSdk::ScriptNext(FacebookCall::Login, c.outcome);
    Plugin().ReauthToken({2});
    const LoginReport report = NextReport();
    EXPECT_EQ(report.kind, "reauth");
    EXPECT_EQ(report.err, c.err);
    EXPECT_EQ(report.errmsg, c.errmsg);
  }
  // The error case runs with no token held; it gives the same codes as a failed login, 8 with -1
  // from the channel.
  FacebookSdk::SetCurrentAccessToken(std::nullopt);
  FacebookSdk::ScriptNext(FacebookCall::Login, FacebookOutcome::Of(FacebookOutcome::Kind::Error, "denied"));
  Plugin().ReauthToken({2});
  const LoginReport failed = NextReport();
  EXPECT_EQ(failed.err, 8);
  EXPECT_EQ(failed.channelErrno, -1);
  EXPECT_EQ(failed.errmsg, "denied");
}

TEST_F(FacebookSDKPluginTest, RefreshAndPermissionChangesNeedALogin) {
  Plugin().RefreshUserInfo();
  LoginReport report = NextReport();
  EXPECT_EQ(report.kind, "refresh");
  EXPECT_EQ(report.err, 8);  // no canned answer: the Graph request fails first
  // Without a user the refusal is reported inside the call, so the last report is read without
  // pumping a frame.
  Plugin().ChangePermission({4});
  report = Reports().back();
  EXPECT_EQ(report.kind, "permission");
  EXPECT_EQ(report.err, 10);
  EXPECT_EQ(report.errmsg, "should login first");

  // The e-mail is a number here, so the refresh must take the name and leave the e-mail empty.
  FacebookSdk::SetGraphResponse("/me?fields=name,id,email,picture", R"({"name":"Ada","id":"1","email":7})");
  // The Graph request now succeeds, but no user is there to receive the answer, which gives 10.
  // The earlier 8 shows that a failed request is reported before the missing login is.
  Plugin().RefreshUserInfo();
  report = NextReport();
  EXPECT_EQ(report.err, 10);

  Plugin().Login({2});
  ASSERT_EQ(NextReport().err, 0);
  struct Case {
    const char* name;
    std::optional<FacebookOutcome> outcome;
    int err;
    const char* errmsg;
    const char* userName;
  };
  // The answered case comes first and sets the name Ada; the cancelled and failed ones then show
  // that a refresh without an answer keeps the name already there.
  const std::vector<Case> cases = {
      {"answered", std::nullopt, 0, "", "Ada"},
      {"cancelled", FacebookOutcome::Of(FacebookOutcome::Kind::Cancel), 3, "canceled", "Ada"},
      {"failed", FacebookOutcome::Of(FacebookOutcome::Kind::Error, "graph down"), 8, "graph down", "Ada"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty outcome leaves the canned answer above in force.
    if (c.outcome) FacebookSdk::ScriptNext(FacebookCall::Graph, *c.outcome);
    Plugin().RefreshUserInfo();
    report = NextReport();
    EXPECT_EQ(report.err, c.err);
    EXPECT_EQ(report.errmsg, c.errmsg);
    EXPECT_EQ(Plugin().GetUserInfo()->userName, c.userName);
    EXPECT_EQ(Plugin().GetUserInfo()->email, "");  // not text
  }

  // A permission change is answered by the SDK's login call, so its outcome is scripted there. The
  // wider grant then replaces the user's codes with {3, 2, 4}.
  FacebookOutcome more;
  more.granted = std::vector<std::string>{"public_profile", "email", "user_friends"};
  FacebookSdk::ScriptNext(FacebookCall::Login, more);
  Plugin().ChangePermission({2, 4});
  report = NextReport();
  EXPECT_EQ(report.kind, "permission");
  EXPECT_EQ(report.err, 0);
  EXPECT_EQ(Plugin().GetUserInfo()->userPermissions, (std::vector<int>{3, 2, 4}));
  EXPECT_EQ(Plugin().GetUserInfo()->userName, "Ada");  // changed in place
}

TEST_F(FacebookSDKPluginTest, LogoutDropsTheUser) {
  Plugin().Login({2});
  ASSERT_EQ(NextReport().err, 0);
  Plugin().Logout();
  // The logout is reported inside the call, without a frame in between.
  ASSERT_FALSE(Reports().empty());
  EXPECT_EQ(Reports().back().kind, "logout");
  EXPECT_EQ(Reports().back().err, 0);
  // After a logout the user is null, not an empty record, so callers of GetUserInfo have to check
  // it.
  EXPECT_EQ(Plugin().GetUserInfo(), nullptr);
  EXPECT_EQ(Plugin().GetUserLoginStatus(), 3);
  EXPECT_FALSE(Plugin().CheckLoggedIn());
  EXPECT_FALSE(FacebookSdk::IsLoggedIn());
}

// The start-up: an initialised SDK is only activated; otherwise it is initialised, and a
// failure only warns. While Facebook covers the game the time scale is 0, and it comes back
// as it was.
TEST_F(FacebookSDKPluginTest, TheStartActivatesOrInitialisesAndTheHiddenGameStops) {
  // These calls were made by the fixture's start-up, so the call log must not be cleared before
  // they are counted.
  EXPECT_EQ(Calls(FacebookSdk::kFBClassName, "Init").size(), 1u);
  EXPECT_EQ(Calls(FacebookSdk::kFBClassName, "ActivateApp").size(), 1u);  // once initialised
  EXPECT_EQ(Plugin().GetAppId(), FacebookSdk::kDefaultAppId);

  // A scale of 0.5 tells a restored value from a plain reset to 1.
  engine::Time::SetTimeScale(0.5f);
  // The argument says whether the game is shown: false hides it and true brings it back. The frame
  // after each call lets the change arrive.
  FacebookSdk::HideGame(false);
  Step(1, 0);
  EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
  EXPECT_EQ(Plugin().LastTimeScale(), 0.5f);
  FacebookSdk::HideGame(true);
  Step(1, 0);
  EXPECT_EQ(engine::Time::TimeScale(), 0.5f);

  struct Case {
    const char* name;
    bool initialised;
    bool initSucceeds;
    std::size_t inits;
    std::size_t activations;
    bool warned;
  };
  const Case cases[] = {
      {"initialised already", true, true, 0, 1, false},
      {"initialised now", false, true, 1, 1, false},
      {"the initialisation fails", false, false, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vendor::CallLog::Clear();
    // The reset comes before the two settings below, so that the state of this case is the one in
    // force when the plug-in starts.
    FacebookSdk::ResetState();
    FacebookSdk::SetInitialized(c.initialised);
    FacebookSdk::SetInitSucceeds(c.initSucceeds);
    testsupport::CapturingLogSink log(false);
    // The hub's plug-in has started already, so each case starts a fresh one. The log sink is made
    // first to catch what the start writes.
    FacebookSDKPlugin plugin;
    plugin.Initialize();
    Step(1, 0);
    EXPECT_EQ(Calls(FacebookSdk::kFBClassName, "Init").size(), c.inits);
    EXPECT_EQ(Calls(FacebookSdk::kFBClassName, "ActivateApp").size(), c.activations);
    EXPECT_EQ(log.Contains(engine::LogType::Warning, "FacebookSDKPlugin ----> Failed to Initialize Facebook SDK"),
              c.warned);
  }
}

TEST_F(FacebookSDKPluginTest, OnlyInterstitialAndRewardedImpressionsAndClicksBecomeAppEvents) {
  struct Case {
    AD_Type type;
    AD_Event_Type event;
    bool initialised;
    // Each inner list holds the arguments of one expected LogAppEvent call; an empty outer list
    // means that no call may be made.
    std::vector<std::vector<std::string>> recorded;
    // Null means that warnings are not checked for this case.
    const char* warning;
  };
  // RewardVideo is recorded under the name Rewarded. While the SDK is not initialised even a
  // supported pair records nothing. In the last row the ad type is supported, so the warning is
  // about the event, which is neither an impression nor a click.
  const std::vector<Case> cases = {
      {AD_Type::Interstitial, AD_Event_Type::Impression, true, {{"AdImpression", "1", "{ad_type=Interstitial}"}}, nullptr},
      {AD_Type::RewardVideo, AD_Event_Type::Click, true, {{"AdClick", "1", "{ad_type=Rewarded}"}}, nullptr},
      {AD_Type::RewardVideo, AD_Event_Type::Impression, false, {}, nullptr},
      {AD_Type::Banner, AD_Event_Type::Impression, true, {}, "Ad Type Not Supported"},
      {AD_Type::OfferWall, AD_Event_Type::Click, true, {}, "Ad Type Not Supported"},
      {AD_Type::Interstitial, static_cast<AD_Event_Type>(2), true, {}, "Ad Event Type Not Supported"},
  };
  for (const Case& c : cases) {
    // The trace number is the type times ten plus the event: type 2 with event 1 shows as 21.
    SCOPED_TRACE(static_cast<int>(c.type) * 10 + static_cast<int>(c.event));
    vendor::CallLog::Clear();
    FacebookSdk::SetInitialized(c.initialised);
    testsupport::CapturingLogSink log(false);
    Plugin().LogAdEvent(c.type, c.event);
    EXPECT_EQ(Calls(FacebookSdk::kAppEventsClassName, "LogAppEvent"), c.recorded);
    if (c.warning != nullptr) {
      EXPECT_TRUE(log.Contains(engine::LogType::Warning, c.warning));
    }
  }
}

}  // namespace
}  // namespace Ferrule
