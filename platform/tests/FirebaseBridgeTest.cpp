// The Firebase plug-in's events and ad-revenue milestones, and the crash-reporting start-up
// against the local game server.
#include "PlatformFixture.h"

#include "platform/AdjustPlugin.h"
#include "platform/CrashlyticsInit.h"
#include "platform/FirebasePlugin.h"
#include "platform/FirebaseState.h"
#include "platform/SDK.h"

#include "core/ConfigurationController.h"
#include "core/EventManager.h"
#include "core/IEventHandler.h"
#include "core/SDKEvents/PlatformEvents.h"
#include "engine/MainThread.h"
#include "engine/Preferences.h"
#include "engine/SceneNode.h"
#include "network/APIManager.h"
#include "network/LoginState.h"
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"
#include "storage/StorageServices.h"
#include "testsupport/CapturingLogSink.h"
#include "tools/GameServer.h"
#include "vendor/Crashlytics.h"

#include <gtest/gtest.h>

#include <limits>

namespace Ferrule {
namespace {

using engine::LogType;
using Args = std::vector<std::string>;
using BrindleCore::Network::API::Protocol::BiEventCommon;

// The plug-in is made directly here instead of taken from the hub, and the clock and time zone are
// fixed, so that the daily sums meet a known local date.
class FirebasePluginTest : public testing::PlatformTest {
 protected:
  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = PlatformTest::MakeOptions();
    // The options hold only the address of the zone, so the zone has to live as long as the
    // runtime that uses it.
    options.timeZone = &zone_;
    options.virtualUtcStartMilliseconds = kDay1Noon;
    return options;
  }
  // Each call replaces the earlier plug-in, so a reference from a previous call no longer holds.
  // The ready flag belongs to the shared FirebaseState, not to the plug-in, and can be changed
  // later without making a new one.
  FirebasePlugin& Plugin(bool ready) {
    plugin_ = std::make_unique<FirebasePlugin>();
    FirebaseState::Instance().SetInitialized(ready);
    return *plugin_;
  }
  // Each entry is one logged event: its name first, then its parameters as key=value.
  static std::vector<Args> Logged() { return Calls(vendor::FirebaseAnalytics::kClassName, "LogEvent"); }
  // The default of -1 tells a key that was never stored from a sum that was set back to 0.
  static float Stored(std::string_view key) { return engine::Runtime::Current()->GetPreferences().GetFloat(key, -1); }

  // 2026-01-01 12:00 UTC; the zone is UTC+8, so local midnight falls at 16:00 UTC.
  static constexpr std::int64_t kDay1Noon = 1767268800000;
  engine::FixedTimeZone zone_{"UTC+8", std::chrono::hours(8)};
  std::unique_ptr<FirebasePlugin> plugin_;
};

TEST_F(FirebasePluginTest, EventsKeepOnlyTextLongAndDoubleParameters) {
  FirebasePlugin& firebase = Plugin(false);
  // The cast gives the null the pointer type of the overload that takes parameters; null there
  // means an event without any.
  firebase.TrackEvent("not_ready", static_cast<const FirebaseParameters*>(nullptr));
  firebase.TrackEvent("not_ready", 0, "info");
  EXPECT_TRUE(Logged().empty());
  // Only the flag changes, on the same plug-in. The final list holds no "not_ready" event, so
  // events sent too early are dropped and not kept for later.
  FirebaseState::Instance().SetInitialized(true);
  // The type decides, not the value: the 64-bit 7 and the double 0.5 pass, while the 32-bit 3, the
  // float 1.5, the bool and the empty value are left out and the event is still sent.
  const FirebaseParameters parameters{{"s", std::string("x")}, {"l", std::int64_t{7}}, {"d", 0.5},
                                      {"i", std::int32_t{3}},  {"f", 1.5f},            {"b", true},
                                      {"none", std::monostate{}}};
  firebase.TrackEvent("mixed", &parameters);
  firebase.TrackEvent("bare", static_cast<const FirebaseParameters*>(nullptr));
  // This overload sends its text under the name param; the number does not appear in the event.
  firebase.TrackEvent("stat", 0, "info");
  EXPECT_EQ(Logged(), (std::vector<Args>{{"mixed", "s=x", "l=7", "d=0.5"}, {"bare"}, {"stat", "param=info"}}));
}

TEST_F(FirebasePluginTest, TheThreePointZeroMilestoneFiresOnceTheSumReachesACent) {
  // The Adjust entry maps the milestone's name to the token tar001, which is what the attribution
  // call must carry below.
  WriteConfig(R"({"Adjust":{"appToken":"apptoken1","events":[{"key":"Total_Ads_Revenue_001","value":"tar001"}]}})");
  SDK::GetInstance().Initialize(false);
  FirebasePlugin& firebase = Plugin(true);
  // The sum goes 0.004, 0.008, 0.012. Only the third call reaches 0.01, and the milestone carries
  // the whole 0.012, not the last revenue or the threshold.
  for (int i = 0; i < 3; ++i) firebase.TrackAdRevenue(0.004, "net", "unit", "place", "REWARDED");
  std::vector<Args> milestones;
  // Every call also logs an impression event, so the milestones are picked out by name.
  for (const Args& call : Logged()) {
    if (call[0] == "Total_Ads_Revenue_001") milestones.push_back(call);
  }
  EXPECT_EQ(milestones, (std::vector<Args>{{"Total_Ads_Revenue_001", "currency=USD", "value=0.012"}}));
  // Firing sets the stored sum back to 0, and the 0.002 above the cent is not carried over.
  EXPECT_EQ(Stored(FirebasePlugin::TAICHI_AC_30_AD_REVENUE_KEY), 0.0f);
  const auto tracked = Calls(vendor::Adjust::kClassName, "trackEvent");
  // The same milestone goes to Adjust as well, once.
  ASSERT_EQ(tracked.size(), 1u);
  EXPECT_EQ(tracked[0][0], "tar001");
  EXPECT_EQ(tracked[0][2], "fb_content_id=taichi_3.0");
  // The impression event of each call, after the milestones.
  EXPECT_EQ(Logged().back(), (Args{"ad_impression", "ad_platform=AppLovin", "ad_source=net", "ad_unit_name=unit",
                                   "ad_format=REWARDED", "value=0.004", "currency=USD"}));
  // Negative revenue changes nothing.
  firebase.TrackAdRevenue(-1, "", "", "", "");
  EXPECT_EQ(Stored(FirebasePlugin::TAICHI_AC_30_AD_REVENUE_KEY), 0.0f);
}

// A revenue that is not a finite number would stay in both stored sums for ever (no
// milestone would fire again) and go on to the attribution service and the impression
// event: both entries refuse it with a warning, and nothing is stored or sent.
TEST_F(FirebasePluginTest, NonFiniteRevenueIsRefusedAtBothEntries) {
  WriteConfig(R"({"Adjust":{"appToken":"apptoken1","events":[{"key":"Total_Ads_Revenue_001","value":"tar001"}]}})");
  SDK::GetInstance().Initialize(false);
  AdjustPlugin& adjust = *SDK::GetInstance().adjustPlugin();
  FirebasePlugin& firebase = Plugin(true);
  engine::Preferences& prefs = Runtime().GetPreferences();
  // Both sums start above zero, so a reset would show as clearly as an addition. The date is the
  // current local day, because another date would restart the daily sum by itself.
  prefs.SetFloat(FirebasePlugin::TAICHI_AC_30_AD_REVENUE_KEY, 0.004f);
  prefs.SetFloat(FirebasePlugin::TAICHI_AC_25_AD_REVENUE_KEY, 0.3f);
  prefs.SetString(FirebasePlugin::TAICHI_AC_25_DATE_KEY, "20260101");
  // NaN compares false with every number, so a check such as revenue < 0 would let it pass; the
  // two infinities cover an overflow of either sign.
  for (const double revenue : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(revenue);
    vendor::CallLog::Clear();
    testsupport::CapturingLogSink log(false);
    firebase.TrackAdRevenue(revenue, "net", "unit1", "place", "REWARDED");
    // Adjust is also called directly, because the refusal in FirebasePlugin would otherwise hide
    // whether this entry has a check of its own.
    adjust.TrackAdRevenue(revenue, "net", "unit1", "place");
    EXPECT_EQ(Stored(FirebasePlugin::TAICHI_AC_30_AD_REVENUE_KEY), 0.004f);
    EXPECT_EQ(Stored(FirebasePlugin::TAICHI_AC_25_AD_REVENUE_KEY), 0.3f);
    EXPECT_TRUE(Logged().empty());
    EXPECT_TRUE(Calls(vendor::Adjust::kClassName, "trackEvent").empty());
    EXPECT_TRUE(Calls(vendor::Adjust::kClassName, "trackAdRevenue").empty());
    // The warning is matched in parts around the number, so the test does not depend on how NaN or
    // infinity is printed.
    EXPECT_TRUE(log.Contains(LogType::Warning, "FirebasePlugin.TrackAdRevenue: the revenue "));
    EXPECT_TRUE(log.Contains(LogType::Warning, "AdjustPlugin.TrackAdRevenue: the revenue "));
    EXPECT_TRUE(log.Contains(LogType::Warning, " of unit1 is not a finite number; ignored"));
  }
  // The sums still reach their milestones afterwards.
  firebase.TrackAdRevenue(0.006, "net", "unit1", "place", "REWARDED");
  // The kept 0.004 and the new 0.006 make 0.010, which reaches the cent, so the milestone fires
  // and the sum returns to 0.
  EXPECT_EQ(Stored(FirebasePlugin::TAICHI_AC_30_AD_REVENUE_KEY), 0.0f);
  EXPECT_EQ(Calls(vendor::Adjust::kClassName, "trackEvent").size(), 1u);
}

// A threshold fires when this call lifts the day's sum past it; those the stored sum had already
// passed stay silent. The sum is not reset by firing, only by a new local day.
TEST_F(FirebasePluginTest, DailyMilestonesFireEachThresholdCrossed) {
  struct Case {
    const char* name;
    // Empty stands for a remote configuration without thresholds: no milestone fires, but the sum
    // still grows.
    std::optional<std::vector<float>> thresholds;
    std::optional<std::string> storedDay;  // nullopt: never stored
    float storedAcc;
    double revenue;
    std::int64_t advanceMs;  // virtual time moved before the call
    bool ready;
    std::vector<std::string> fired;
    float accAfter;
  };
  // The place in the list picks the event, not the size: the first threshold belongs to
  // Top10Percent and the fifth to Top50Percent.
  const std::vector<float> defaults{0.97f, 0.64f, 0.46f, 0.35f, 0.26f};
  // In "two crossed" the sum goes from 0.30 to 0.50, past 0.46 and 0.35, while 0.26 was passed
  // before. On a new day the old 0.90 is dropped and 0.30 passes only 0.26. A sixth threshold has
  // no event. With {0.5, 0.1} a sum of 0.2 passes the second, hence Top20Percent.
  const std::vector<Case> cases = {
      {"two crossed", defaults, "20260101", 0.30f, 0.20, 0, true,
       {"AdLTV_OneDay_Top30Percent", "AdLTV_OneDay_Top40Percent"}, 0.50f},
      {"new local day restarts", defaults, "20251231", 0.90f, 0.30, 0, true, {"AdLTV_OneDay_Top50Percent"}, 0.30f},
      {"after local midnight", defaults, "20260101", 0.90f, 0.30, 4 * 3600 * 1000, true,
       {"AdLTV_OneDay_Top50Percent"}, 0.30f},
      {"first ever", defaults, std::nullopt, 0.0f, 1.0, 0, true,
       {"AdLTV_OneDay_Top10Percent", "AdLTV_OneDay_Top20Percent", "AdLTV_OneDay_Top30Percent",
        "AdLTV_OneDay_Top40Percent", "AdLTV_OneDay_Top50Percent"},
       1.0f},
      {"more than five", std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, "20260101", 0.0f, 1.0, 0, true,
       {"AdLTV_OneDay_Top10Percent", "AdLTV_OneDay_Top20Percent", "AdLTV_OneDay_Top30Percent",
        "AdLTV_OneDay_Top40Percent", "AdLTV_OneDay_Top50Percent"},
       1.0f},
      {"fewer than five", std::vector<float>{0.5f, 0.1f}, "20260101", 0.0f, 0.2, 0, true,
       {"AdLTV_OneDay_Top20Percent"}, 0.2f},
      {"not ready still accumulates", defaults, "20260101", 0.30f, 0.20, 0, false, {}, 0.50f},
      {"no record", std::nullopt, "20260101", 0.30f, 0.20, 0, true, {}, 0.50f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Preferences and virtual time would carry over from one case to the next, so each case gets a
    // new runtime. The remote configuration is set after that, for the runtime it will serve.
    DestroyRuntime();
    SetUp();
    SetRemoteConfigAccess(std::make_shared<testing::ScriptedRemoteConfig>(c.thresholds));
    engine::Preferences& prefs = Runtime().GetPreferences();
    // Without a stored day the key stays unset, as on a first start; the call has to write today's
    // date itself.
    if (c.storedDay) prefs.SetString(FirebasePlugin::TAICHI_AC_25_DATE_KEY, *c.storedDay);
    prefs.SetFloat(FirebasePlugin::TAICHI_AC_25_AD_REVENUE_KEY, c.storedAcc);
    // Step takes seconds, so the 14,400,000 ms become one frame of 14,400 s. Noon UTC plus four
    // hours is 16:00 UTC, exactly midnight in the test's zone.
    if (c.advanceMs != 0) Step(1, static_cast<float>(c.advanceMs) / 1000.0f);
    FirebasePlugin& firebase = Plugin(c.ready);
    firebase.TrackAdRevenue(c.revenue, "net", "unit", "", "INTER");
    std::vector<std::string> fired;
    for (const Args& call : Logged()) {
      // A search that may only match at position 0 is a prefix test; it leaves out the impression
      // event and the milestone of the other sum.
      if (call[0].rfind("AdLTV_OneDay_", 0) == 0) fired.push_back(call[0]);
    }
    EXPECT_EQ(fired, c.fired);
    // The sum is stored as a float while the revenue is a double, so an exact comparison could
    // fail on rounding.
    EXPECT_NEAR(Stored(FirebasePlugin::TAICHI_AC_25_AD_REVENUE_KEY), c.accAfter, 1e-6);
    // The date is written even when Firebase is not ready or no thresholds exist. After the four
    // hours it is still 1 January in UTC, so 20260102 shows that the local day counts.
    EXPECT_EQ(prefs.GetString(FirebasePlugin::TAICHI_AC_25_DATE_KEY), c.advanceMs != 0 ? "20260102" : "20260101");
  }
}

// A login state the test sets.
class TestLogin final : public BrindleCore::Network::API::ILoginState {
 public:
  BrindleCore::Network::API::LoginStatus loginStatus() const override { return status; }
  std::string token() const override { return tokenText; }
  void OnTokenExpire() override {}
  void OnRefreshTokenExpire() override {}
  void Clear() override {}

  // The state is open to the tests and read anew through the methods above, so a test can log the
  // player out and in again while the same object stays installed.
  BrindleCore::Network::API::LoginStatus status = BrindleCore::Network::API::LoginStatus::LOGIN;
  // The local server files a bound Firebase token under this text, so the tests look it up by the
  // same value.
  std::string tokenText = "player-token-1";
};

// The crash-reporting start-up, with a logged-in player on the local game server.
class CrashlyticsInitTest : public testing::PlatformTest {
 protected:
  void SetUp() override {
    // The base comes first, because the settings below are loaded through the runtime it creates.
    PlatformTest::SetUp();
    settings_ = Runtime().GetResources().Load<ConfigurationController>(ConfigurationController::ConfigurationControllerPath);
    // A failed ASSERT leaves SetUp at once and googletest skips the test body but still runs
    // TearDown, which therefore has to work with members that are still null.
    ASSERT_NE(settings_, nullptr);
    tools::GameServerOptions options;
    // Server and client have to share the secret, so it is taken from the client's own settings.
    options.secret = settings_->APIServerSecret();
    server_ = std::make_unique<tools::GameServer>(std::move(options));
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
    // The server's address is known only once it has started, and it goes into the one setting
    // that matches the configured version.
    if (settings_->version == VersionStatus::RELEASE) {
      settings_->API_Server_URL_Release = server_->Url();
    } else {
      settings_->API_Server_URL_Beta = server_->Url();
    }
    Runtime().SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    BrindleCore::Network::API::SetLoginState(login_);
    // StorageCommon has to be among the roots given to Init, because Common() looks it up by type
    // and uses the result without a check.
    std::vector<std::unique_ptr<BrindleCore::Storage::StorageBase>> roots;
    roots.push_back(std::make_unique<BrindleCore::Storage::StorageCommon>());
    (void)BrindleCore::Storage::StorageManager::Instance()->Init(std::move(roots));
    // The fixture keeps its own pointer to the scripted configuration, so that tests can read
    // which fetches were made.
    remote_ = std::make_shared<testing::ScriptedRemoteConfig>(std::nullopt);
    SetRemoteConfigAccess(remote_);
  }
  void TearDown() override {
    // The plug-in goes while the runtime still exists. The server stays up until the runtime has
    // ended, so requests still under way do not lose it first.
    firebase_.reset();
    PlatformTest::TearDown();
    // The login state is set globally, so it is cleared here to keep it from reaching the next
    // test.
    BrindleCore::Network::API::SetLoginState(nullptr);
    server_.reset();
    settings_.reset();
  }

  CrashlyticsInit& StartCrashReporting() {
    firebase_ = std::make_unique<FirebasePlugin>();
    firebase_->Initialize();
    // Initialize itself puts the crash-reporting object into the scene, so it is looked up by
    // type, not created here. The checks are EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    CrashlyticsInit* crash = Runtime().FindFirstObjectOfType<CrashlyticsInit>();
    EXPECT_NE(crash, nullptr);
    EXPECT_EQ(crash->Node()->Name(), "CrashlyticsInitializer");
    // Firebase becomes ready on the SDK's thread some time after Initialize returns, so frames are
    // pumped until the flag is seen.
    EXPECT_TRUE(PumpUntil([] { return FirebaseState::Instance().Initialized(); }));
    Step();  // the subscriptions, posted from the SDK's thread
    return *crash;
  }
  BrindleCore::Storage::StorageCommon& Common() {
    return *BrindleCore::Storage::StorageManager::Instance()->GetStorage<BrindleCore::Storage::StorageCommon>();
  }

  std::shared_ptr<ConfigurationController> settings_;
  std::unique_ptr<tools::GameServer> server_;
  std::shared_ptr<TestLogin> login_ = std::make_shared<TestLogin>();
  std::shared_ptr<testing::ScriptedRemoteConfig> remote_;
  std::unique_ptr<FirebasePlugin> firebase_;
};

TEST_F(CrashlyticsInitTest, UnavailableDependenciesLeaveFirebaseNotReady) {
  // The status has to be in place before Initialize, which starts the dependency check.
  vendor::FirebaseApp::SetDependencyStatus(vendor::DependencyStatus::UnavailableMissing);
  testsupport::CapturingLogSink log(false);
  firebase_ = std::make_unique<FirebasePlugin>();
  firebase_->Initialize();
  // A failure leaves the ready flag as it was, so the error line is the only sign to wait for.
  ASSERT_TRUE(PumpUntil([&] { return log.Contains(LogType::Error, "Could not resolve all Firebase dependencies"); }));
  EXPECT_TRUE(log.Contains(LogType::Log, "Firebase CheckAndFixDependenciesAsync() : UnavailableMissing"));
  EXPECT_TRUE(log.Contains(LogType::Error, "Could not resolve all Firebase dependencies: UnavailableMissing"));
  // A few more frames give anything posted late the chance to run before the test claims that
  // nothing happened.
  Step(3);
  EXPECT_FALSE(FirebaseState::Instance().Initialized());
  EXPECT_TRUE(remote_->fetches.empty());
}

TEST_F(CrashlyticsInitTest, SetsTheUserIdsOnceThePlayerHasAnId) {
  StartCrashReporting();
  // The SDK's thread posts the fetch just after it marks Firebase ready.
  ASSERT_TRUE(PumpUntil([&] { return !remote_->fetches.empty(); }));
  EXPECT_EQ(remote_->fetches, std::vector<bool>{false});
  Step(3);  // player id 0: nothing yet
  EXPECT_TRUE(Calls(vendor::Crashlytics::kClassName, "SetUserId").empty());
  // The id goes out once it is no longer 0, to Crashlytics and to Analytics. The later change to
  // 43 must not be sent: both lists end with 42 alone.
  Common().SetPlayerId(42);
  Step(3);
  Common().SetPlayerId(43);
  Step(3);
  EXPECT_EQ(Calls(vendor::Crashlytics::kClassName, "SetUserId"), (std::vector<Args>{{"42"}}));
  EXPECT_EQ(Calls(vendor::FirebaseAnalytics::kClassName, "SetUserId"), (std::vector<Args>{{"42"}}));
}

TEST_F(CrashlyticsInitTest, ATokenFromTheSdkThreadIsStoredReportedAndBound) {
  CrashlyticsInit& crash = StartCrashReporting();
  std::vector<std::string> received;
  auto handler = BrindleCore::EventManager::Instance().Subscribe<BrindleCore::SDKEvents::FirebaseInstanceIdReceived>(
      [&](const BrindleCore::SDKEvents::FirebaseInstanceIdReceived& event) {
        // The token is injected from outside the main thread's work, but subscribers must be
        // called on the main thread.
        EXPECT_TRUE(engine::MainThread::IsCurrent());
        received.push_back(event.FirebaseInstanceId);
      });
  testsupport::CapturingLogSink log(false);
  vendor::FirebaseMessaging::InjectToken("fcm-token-1");
  // The bind is the last step for a new token, so once the server holds it the event, the stored
  // id and the game event can be checked without more waiting.
  ASSERT_TRUE(PumpUntil([&] { return server_->FirebaseToken(login_->tokenText).has_value(); }));
  EXPECT_EQ(*server_->FirebaseToken(login_->tokenText), "fcm-token-1");
  EXPECT_EQ(received, std::vector<std::string>{"fcm-token-1"});
  EXPECT_EQ(Common().FirebaseInstanceId(), "fcm-token-1");
  EXPECT_EQ(GameEvents(BiEventCommon::COMMON_GAME_EVENT_TYPE_FIREBASE_ID_UPDATED), (std::vector<Args>{{"fcm-token-1"}}));
  // The server stores the token before its answer reaches the client, so the success line needs a
  // wait of its own.
  ASSERT_TRUE(PumpUntil([&] { return log.Contains(LogType::Log, "new firebase token sent to server"); }));
  // The flag marks a token that still has to be sent; after the bind nothing is waiting.
  EXPECT_FALSE(crash.tokenUpdated);
  // The token's text must not appear in any log line, not even in the one that reports success.
  for (const auto& line : log.Lines()) EXPECT_EQ(line.message.find("fcm-token-1"), std::string::npos);
  // The handler writes to a local of this test through a reference, so it is removed before that
  // local goes out of scope.
  BrindleCore::EventManager::Instance().Unsubscribe(handler);
}

TEST_F(CrashlyticsInitTest, AFailedBindIsRetriedTenSecondsLater) {
  CrashlyticsInit& crash = StartCrashReporting();
  // The fault applies to one request only: the first bind is refused with code 1 and the second
  // goes through.
  tools::RouteFault fault;
  fault.errnoValue = 1;
  fault.times = 1;
  server_->SetFault("CBindFirebase", fault);
  testsupport::CapturingLogSink log(false);
  // The player is logged out before the token arrives, so the token has to be kept, with
  // tokenUpdated set, and no request may leave.
  login_->status = BrindleCore::Network::API::LoginStatus::LOGOUT;
  vendor::FirebaseMessaging::InjectToken("fcm-token-2");
  ASSERT_TRUE(PumpUntil([&] { return crash.tokenUpdated; }));
  Step(3);  // logged out: the token waits
  EXPECT_EQ(server_->RequestCount("CBindFirebase"), 0u);
  // Logging in is enough to send the waiting token; it is not injected again.
  login_->status = BrindleCore::Network::API::LoginStatus::LOGIN;
  ASSERT_TRUE(PumpUntil([&] { return log.Contains(LogType::Log, "new firebase token sent to server failed, retrying"); }));
  // Nine seconds fall short of the ten: the flag is still down and the refused request is still
  // the only one.
  Step(1, 9.0f);
  EXPECT_FALSE(crash.tokenUpdated);
  EXPECT_EQ(server_->RequestCount("CBindFirebase"), 1u);
  EXPECT_FALSE(server_->FirebaseToken(login_->tokenText).has_value()) << "the refused bind stored nothing";
  // With the earlier 9 seconds this makes 10.5, past the delay, so the token is marked again and
  // sent a second time.
  Step(1, 1.5f);
  ASSERT_TRUE(PumpUntil([&] { return log.Contains(LogType::Log, "new firebase token sent to server\n") ||
                                     server_->RequestCount("CBindFirebase") == 2u; }));
  // Both conditions are needed: the flag is also down during the delay, and the count alone does
  // not show that no token is waiting.
  ASSERT_TRUE(PumpUntil([&] { return !crash.tokenUpdated && server_->RequestCount("CBindFirebase") == 2u; }));
  // The second bind's request has arrived; its handler stores the token.
  ASSERT_TRUE(PumpUntil([&] { return server_->FirebaseToken(login_->tokenText).has_value(); }));
  EXPECT_EQ(*server_->FirebaseToken(login_->tokenText), "fcm-token-2");
}

TEST_F(CrashlyticsInitTest, MessagesAreLoggedAndDynamicLinksBecomeDeepLinkEvents) {
  StartCrashReporting();
  std::vector<std::string> routes;
  // Route and title are joined with a slash, so one comparison checks both fields: route=gift and
  // title=t1 give gift/t1.
  auto handler = BrindleCore::EventManager::Instance().Subscribe<BrindleCore::SDKEvents::DeepLinkEvent>(
      [&](const BrindleCore::SDKEvents::DeepLinkEvent& event) { routes.push_back(event.route + "/" + event.title); });
  testsupport::CapturingLogSink log(false);
  vendor::FirebaseMessaging::InjectMessage({"sender", "m1", {{"k", "v"}}});
  vendor::DynamicLinks::InjectLink("https://brindle.example/link?route=gift&title=t1");
  // The link is injected after the message, and its event is the one waited for; the message's log
  // line is checked afterwards.
  ASSERT_TRUE(PumpUntil([&] { return !routes.empty(); }));
  EXPECT_EQ(routes, std::vector<std::string>{"gift/t1"});
  EXPECT_TRUE(log.Contains(LogType::Log, "Firebase Received a new message: "));
  BrindleCore::EventManager::Instance().Unsubscribe(handler);
}

}  // namespace
}  // namespace Ferrule
