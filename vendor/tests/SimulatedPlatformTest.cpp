/*
 * Exercises the simulated Android platform through the same Java bridge calls a game would make.
 * Calls go by method name to registered fakes, which record them in CallLog and answer from
 * settings that a test can change. Some answers come back directly, while privacy, token refresh
 * and advertising id results are held until Step() advances a frame. Settings, scripted answers
 * and the log are static, so they are restored around each test.
 */
#include "engine/JavaBridge.h"
#include "engine/Messages.h"
#include "engine/SceneNode.h"
#include "testsupport/RuntimeTest.h"
#include "vendor/AdvertisingId.h"
#include "vendor/CallLog.h"
#include "vendor/FacebookSdk.h"
#include "vendor/NativeBridgePlugin.h"
#include "vendor/SimulatedPlatform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using vendor::CallLog;
using vendor::NativeBridgePlugin;

// Collects each answer in arrival order, so a test can tell no message from one or several.
class PrivacyListener : public engine::Behaviour {
 public:
  void OnPrivacyResult(const std::string& answer) { answers.push_back(answer); }
  std::vector<std::string> answers;
};

class SimulatedPlatformTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, so the fakes are registered and reset
    // while the runtime exists.
    RuntimeTest::SetUp();
    vendor::RegisterSimulatedPlatform();
    NativeBridgePlugin::ResetState();
    // Cleared last, so that nothing recorded during set-up counts towards a test's calls.
    CallLog::Clear();
  }
  void TearDown() override {
    NativeBridgePlugin::ResetState();
    // These scripted answers are separate from the plugin's state, so ResetState is not relied on
    // to restore them.
    vendor::FacebookSdk::SetRefreshSucceeds(true);
    vendor::AdvertisingId::SetAnswer({});
    CallLog::Clear();
    RuntimeTest::TearDown();
  }

  engine::JavaClass Plugin() const { return engine::JavaClass(std::string(NativeBridgePlugin::kClassName)); }
};

TEST_F(SimulatedPlatformTest, PluginAnswersFromTheSettingsFileAndTestsCanChangeThem) {
  const engine::JavaClass plugin = Plugin();
  EXPECT_EQ(plugin.CallStatic<std::string>("getVersionName"), "1.0.0");
  EXPECT_EQ(plugin.CallStatic<std::int32_t>("getVersionCode"), 100);
  EXPECT_EQ(plugin.CallStatic<std::string>("getDeviceType"), "phone");
  EXPECT_EQ(plugin.CallStatic<std::string>("getAndroidID"), "9f8e7d6c5b4a3921");
  EXPECT_TRUE(plugin.CallStatic<bool>("isAppInstalled", "com.android.chrome"));
  EXPECT_FALSE(plugin.CallStatic<bool>("isAppInstalled", "com.example.absent"));

  // Settings() gives access to the live settings, so the existing class handle sees the new values
  // on its next call.
  NativeBridgePlugin::Settings().versionCode = 205;
  NativeBridgePlugin::Settings().interstitialAdReady = true;
  EXPECT_EQ(plugin.CallStatic<std::int32_t>("getVersionCode"), 205);
  EXPECT_TRUE(plugin.CallStatic<bool>("isInterstitialAdReady"));
}

TEST_F(SimulatedPlatformTest, EveryCallIsRecordedWithItsArgumentsAsText) {
  const engine::JavaClass plugin = Plugin();
  const engine::JavaObject context = engine::JavaObject::New("android.app.Application");
  // An empty JavaObject is recorded as "null", whereas an empty string stays empty, so the two
  // remain distinct in the log.
  plugin.CallStatic("initialize", context, engine::JavaObject(), "inter", "");
  // The first sound gets id 1, which is then passed to stopSound. In the log the bool appears as
  // "true" and the id as "1".
  EXPECT_EQ(plugin.CallStatic<std::int32_t>("playSound", "click", true), 1);
  plugin.CallStatic("stopSound", 1);
  const std::vector<vendor::RecordedCall> calls = CallLog::Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].className, NativeBridgePlugin::kClassName);
  EXPECT_EQ(calls[0].method, "initialize");
  EXPECT_THAT(calls[0].arguments, ElementsAre(context.ToText(), "null", "inter", ""));
  EXPECT_THAT(calls[1].arguments, ElementsAre("click", "true"));
  EXPECT_THAT(calls[2].arguments, ElementsAre("1"));
  EXPECT_TRUE(NativeBridgePlugin::Initialized());
}

TEST_F(SimulatedPlatformTest, ClipboardAndSoundIdsKeepTheirStateUntilReset) {
  const engine::JavaClass plugin = Plugin();
  EXPECT_EQ(plugin.CallStatic<std::string>("paste"), "");
  plugin.CallStatic("copy", "invite-42");
  EXPECT_EQ(plugin.CallStatic<std::string>("paste"), "invite-42");
  // Ids count up from 1 with each load, so "a" gets 1 and "b" gets 2. After the reset the count
  // starts over, and "a" gets 1 again.
  EXPECT_EQ(plugin.CallStatic<std::int32_t>("loadSound", "a"), 1);
  EXPECT_EQ(plugin.CallStatic<std::int32_t>("loadSound", "b"), 2);
  NativeBridgePlugin::ResetState();
  EXPECT_EQ(plugin.CallStatic<std::string>("paste"), "");
  EXPECT_EQ(plugin.CallStatic<std::int32_t>("loadSound", "a"), 1);
}

TEST_F(SimulatedPlatformTest, PrivacyAnswerArrivesAsAMessageOnALaterFrame) {
  // Messages find their handler by this text, so the method is registered under the name before
  // the popup is requested.
  engine::Messages::Register<PrivacyListener>("OnPrivacyResult", &PrivacyListener::OnPrivacyResult);
  // The node's name matches the last popupPrivacy argument, which selects the receiver of the
  // answer.
  auto* listener = engine::SceneNode::Create("Launcher")->AddComponent<PrivacyListener>();
  NativeBridgePlugin::Settings().privacyAnswer = "cancel";
  Plugin().CallStatic("popupPrivacy", "t", "m", "lt", "https://example.com/privacy", "yes", "no", "Launcher");
  // The call itself must not deliver the answer; it arrives during the following Step().
  EXPECT_TRUE(listener->answers.empty());
  Step();
  EXPECT_THAT(listener->answers, ElementsAre("cancel"));
}

TEST_F(SimulatedPlatformTest, TokenRefreshAndAdvertisingIdAnswerOnALaterFrameAsScripted) {
  // The callbacks write to these locals by reference, so Step() has to run them before the test
  // returns.
  std::vector<bool> refreshes;
  vendor::FacebookSdk::RefreshCurrentAccessToken(
      [&](const vendor::AccessTokenRefreshResult& result) { refreshes.push_back(result.success); });
  // Each refresh takes its result from the flag as it stood at the request. The first one
  // therefore still reports true, although both are answered in the same Step().
  vendor::FacebookSdk::SetRefreshSucceeds(false);
  vendor::FacebookSdk::RefreshCurrentAccessToken(
      [&](const vendor::AccessTokenRefreshResult& result) { refreshes.push_back(result.success); });
  // The third field reaches the callback as its error text.
  vendor::AdvertisingId::SetAnswer({"", false, "limited"});
  // An optional separates a callback that has not run from one that reported an empty text.
  std::optional<std::string> error;
  vendor::AdvertisingId::Request([&](const std::string&, bool, const std::string& text) { error = text; });
  EXPECT_TRUE(refreshes.empty());
  EXPECT_FALSE(error);
  Step();
  EXPECT_THAT(refreshes, ElementsAre(true, false));
  EXPECT_EQ(error, "limited");
  EXPECT_EQ(CallLog::CallsOf(vendor::FacebookSdk::kClassName, "RefreshCurrentAccessToken").size(), 2u);
  EXPECT_EQ(CallLog::CallsOf(vendor::AdvertisingId::kClassName, "Request").size(), 1u);
}

TEST_F(SimulatedPlatformTest, ActivityNotificationMethodsAreRecorded) {
  const engine::JavaObject activity = engine::JavaBridge::CurrentActivity();
  activity.Call("ScheduleLocalNotification", "7", "Title", "Body", "60");
  activity.Call("CancelNotification", "7");
  // Calls made on the activity object are logged under the player class name, not under the
  // plugin's.
  const std::string player(engine::JavaBridge::kPlayerClass);
  // Asserting the size first ends the test before the next line could index an empty list.
  ASSERT_EQ(CallLog::CallsOf(player, "ScheduleLocalNotification").size(), 1u);
  EXPECT_THAT(CallLog::CallsOf(player, "ScheduleLocalNotification")[0].arguments,
              ElementsAre("7", "Title", "Body", "60"));
  EXPECT_THAT(CallLog::CallsOf(player, "CancelNotification")[0].arguments, ElementsAre("7"));
}

}  // namespace
