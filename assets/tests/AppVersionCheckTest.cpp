// The app version check against the local game server's "minSupportAppVer".
#include "AssetTestFixture.h"
#include "assets/VersionManager.h"
#include "core/BrindleNativeBridge.h"
#include "core/EventManager.h"
#include "core/SDKEvents/UpdateEvents.h"
#include "engine/Preferences.h"
#include "network/APIManager.h"
#include "protocol/EnumText.h"
#include "tools/GameServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using BrindleCore::Asset::AppUpdateResult;
using BrindleCore::Asset::VersionManager;
using ::testing::ElementsAre;

constexpr const char* kSecret = "pwyhex";

// Runs a game server and a runtime whose settings point at it, and records what a check produces
// on three ways: the callback's answers, the finish events and the analytics events.
class AppVersionCheckTest : public assettest::AssetRuntimeTest {
 protected:
  void SetUp() override {
    // The server has to be up before the base SetUp, because MakeOptions writes its URL into the
    // settings file.
    tools::GameServerOptions options;
    options.secret = kSecret;
    server = std::make_unique<tools::GameServer>(std::move(options));
    std::string error;
    ASSERT_TRUE(server->Start(error)) << error;
    AssetRuntimeTest::SetUp();
    assettest::ObserveGameEvents(
        [this](assettest::GameEventType type, const std::vector<std::string>& params) {
          // Flattens an event to one line, its name and then its parameters, for example
          // "CheckUpdateSuccess Newest".
          std::string line = BrindleCore::Network::API::Protocol::EnumText(type);
          for (const auto& param : params) line += " " + param;
          analytics.push_back(line);
        });
    handler = BrindleCore::EventManager::Instance().Subscribe<BrindleCore::SDKEvents::CheckUpdateEvent>(
        [this](const BrindleCore::SDKEvents::CheckUpdateEvent& event) { finished.push_back(event.updateResult); });
    Step(1, 1.0f);  // game time past 0, so that a check counts as made
  }
  void TearDown() override {
    // The handler and the observer both capture this fixture, so they are removed before it goes
    // away, and the runtime is destroyed while the server it talks to still exists.
    BrindleCore::EventManager::Instance().Unsubscribe<BrindleCore::SDKEvents::CheckUpdateEvent>(handler);
    assettest::ObserveGameEvents({});
    DestroyRuntime();
    server.reset();
    AssetRuntimeTest::TearDown();
  }
  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = AssetRuntimeTest::MakeOptions();
    // Replaces the settings file the base class has just written, so the resource server URL set
    // there is gone in these tests.
    assettest::WriteFile(Resources() / "Settings" / "ConfigurationController.json",
                         std::string(R"({"version": 1, "API_Server_URL_Beta": ")") + server->Url() +
                             R"(", "API_Server_Secret_Beta": ")" + kSecret + R"("})");
    return options;
  }
  VersionManager& Versions() { return *VersionManager::Instance(); }

  // Runs one check and pumps until its callback ran; the answers seen.
  std::vector<AppUpdateResult> Check(bool sync, float nextWait = 0) {
    std::vector<AppUpdateResult> answers;
    // Each call is appended, so a callback that runs twice shows up as a second element.
    const auto callback = [&answers](AppUpdateResult result) { answers.push_back(result); };
    if (sync) {
      Versions().CheckAppVersionSync(callback);
    } else {
      Versions().CheckAppVersion(callback, nextWait);
    }
    EXPECT_TRUE(PumpUntil([&] { return !answers.empty(); }));
    // Three more frames after the first answer give an unwanted second one the chance to arrive
    // before the list is compared.
    Step(3);
    return answers;
  }

  std::unique_ptr<tools::GameServer> server;
  std::vector<std::string> analytics;
  // The results carried by CheckUpdateEvent, kept apart from the callback's answers because a
  // failed check gives an answer but no event.
  std::vector<AppUpdateResult> finished;
  BrindleCore::EventHandlerPtr<BrindleCore::SDKEvents::CheckUpdateEvent> handler;
};

TEST_F(AppVersionCheckTest, TheInstalledCodeAgainstTheRequiredOneDecidesTheAnswer) {
  struct Case {
    const char* name;
    int installed;
    std::string reply;
    AppUpdateResult result;
  };
  // An installed 120 meets the required 120, while 119 falls short and is Force or Suggested
  // depending on the "force" entry. Numbers and flags also count when written as texts. A "force"
  // that is no object leaves the answer at Suggested, and a reply that can't be read gives Newest
  // even for installed code 1.
  for (const Case& c : std::vector<Case>{
           {"current", 120, R"({"google": 120})", AppUpdateResult::Newest},
           {"forced", 119, R"({"google": 120, "force": {"google": true}})", AppUpdateResult::Force},
           {"texts", 119, R"({"google": "120", "force": {"google": "true"}})", AppUpdateResult::Force},
           {"suggested", 119, R"({"google": 120})", AppUpdateResult::Suggested},
           {"force not an object", 119, R"({"google": 120, "force": "yes"})", AppUpdateResult::Suggested},
           {"unreadable code", 1, R"({"google": "soon"})", AppUpdateResult::Newest},
           {"not JSON", 1, "<", AppUpdateResult::Newest},
       }) {
    SCOPED_TRACE(c.name);
    // Marks the check as not yet made. Otherwise the answer of the previous case would come from
    // the cache and the new reply would never be fetched.
    Versions().lastCheckAppVersionTime = -1;
    BrindleCore::BrindleNativeBridge::AndroidVersionCode = c.installed;
    server->SetClientConfig("minSupportAppVer", c.reply);
    finished.clear();
    analytics.clear();
    EXPECT_THAT(Check(true), ElementsAre(c.result));
    EXPECT_THAT(finished, ElementsAre(c.result));
    const char* name = c.result == AppUpdateResult::Newest ? "Newest" : c.result == AppUpdateResult::Force ? "Force" : "Suggested";
    // Exactly two events, in this order; a further one would fail the match too.
    EXPECT_THAT(analytics, ElementsAre("CheckUpdateStart", std::string("CheckUpdateSuccess ") + name));
    EXPECT_EQ(Versions().versionStatus, c.result);
  }
}

TEST_F(AppVersionCheckTest, AnswersComeFromTheCacheForADayAndOffline) {
  BrindleCore::BrindleNativeBridge::AndroidVersionCode = 119;
  server->SetClientConfig("minSupportAppVer", R"({"google": 120})");
  EXPECT_THAT(Check(true), ElementsAre(AppUpdateResult::Suggested));
  // The count after the first check is the baseline: neither of the two later checks may raise it.
  const std::size_t requests = server->RequestCount("CGetConfig");
  analytics.clear();
  EXPECT_THAT(Check(true), ElementsAre(AppUpdateResult::Suggested));
  // With the check time reset, the day's cache no longer explains a missing request, so offline
  // mode alone has to hold it back.
  Versions().lastCheckAppVersionTime = -1;
  Versions().SetOfflineMode(true);
  EXPECT_THAT(Check(false), ElementsAre(AppUpdateResult::Suggested));
  EXPECT_EQ(server->RequestCount("CGetConfig"), requests);
  EXPECT_TRUE(analytics.empty());
}

TEST_F(AppVersionCheckTest, AServerErrorAnswersNewestWithoutTheFinishEvent) {
  BrindleCore::BrindleNativeBridge::AndroidVersionCode = 1;
  server->SetClientConfig("minSupportAppVer", R"({"google": 120})");
  tools::RouteFault fault;
  fault.errnoValue = 9;
  fault.errmsg = "broken";
  server->SetFault("CGetConfig", fault);
  // The installed code 1 is far below 120, so Newest here comes from the error and not from a
  // comparison.
  EXPECT_THAT(Check(true), ElementsAre(AppUpdateResult::Newest));
  EXPECT_TRUE(finished.empty());
  ASSERT_EQ(analytics.size(), 2u);
  EXPECT_THAT(analytics[1], ::testing::StartsWith("CheckUpdateFailure "));
  EXPECT_THAT(analytics[1], ::testing::EndsWith(" broken"));
}

TEST_F(AppVersionCheckTest, TheDelayedAnswerComesFirstAndAForceGivesTheServerTimeNextTime) {
  BrindleCore::BrindleNativeBridge::AndroidVersionCode = 119;
  server->SetClientConfig("minSupportAppVer", R"({"google": 120, "force": {"google": true}})");
  tools::RouteFault hold;
  // The server keeps the one request open, which lets the test see what is answered before any
  // reply exists.
  hold.hang = true;
  hold.times = 1;
  server->SetFault("CGetConfig", hold);
  // The wait preference is 0: the cached answer comes on the next frame, once.
  EXPECT_THAT(Check(false, 30.0f), ElementsAre(AppUpdateResult::Newest));
  // The callback has already run while the request is still held, so its Newest can't have come
  // from the server. Once released, the real result arrives through the event and versionStatus
  // only.
  ASSERT_TRUE(PumpUntil([&] { return server->HeldCount() == 1; }));
  server->ReleaseHeld();
  ASSERT_TRUE(PumpUntil([&] { return !finished.empty(); }));
  EXPECT_EQ(Versions().versionStatus, AppUpdateResult::Force);
  // The 30 is the nextWait given to Check above; after the Force result it is stored as the wait
  // for a later check.
  EXPECT_EQ(engine::Prefs().GetFloat(VersionManager::kWaitTimePreference), 30.0f);
  // The sync form leaves the preference alone.
  Versions().lastCheckAppVersionTime = -1;
  // A required code of 1 is below the installed 119, so this check ends in Newest, and the stored
  // 30 must survive that as well.
  server->SetClientConfig("minSupportAppVer", R"({"google": 1})");
  EXPECT_THAT(Check(true), ElementsAre(AppUpdateResult::Newest));
  EXPECT_EQ(engine::Prefs().GetFloat(VersionManager::kWaitTimePreference), 30.0f);
}

}  // namespace
