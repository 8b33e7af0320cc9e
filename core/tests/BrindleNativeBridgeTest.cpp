/*
 * Drives a static bridge to a Java plugin against a simulated platform and checks both what it
 * answers and which plugin calls it makes. The first use of the bridge initialises the plugin with
 * the activity and the ad ids found in an encrypted text resource; later calls go on to the plugin
 * or are answered from values read at the start. CallLog records each plugin call with its
 * arguments as text, and the plugin's Settings() steer its replies. The bridge, plugin and log are
 * shared by the whole process, so tests call Restart before a new start and set the loader or
 * settings after it.
 */
#include "core/AudioManager.h"
#include "core/BrindleNativeBridge.h"
#include "core/DeviceHelper.h"
#include "core/EncryptDecrypt.h"
#include "core/TextResourceLoader.h"
#include "engine/JavaBridge.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"
#include "vendor/CallLog.h"
#include "vendor/FacebookSdk.h"
#include "vendor/NativeBridgePlugin.h"
#include "vendor/SimulatedPlatform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using BrindleCore::BrindleNativeBridge;
using ::testing::ElementsAre;
using vendor::CallLog;
using vendor::NativeBridgePlugin;

const std::string kPlugin(BrindleNativeBridge::kPluginClass);

// Text resources from memory; a path it does not hold is missing.
class MemoryLoader final : public BrindleCore::ITextResourceLoader {
 public:
  explicit MemoryLoader(std::map<std::string, std::string> files) : files_(std::move(files)) {}
  // Both flags are ignored, and each hit builds a new asset from the stored text.
  std::shared_ptr<engine::TextAsset> LoadTextResource(const std::string& path, bool, bool) override {
    const auto found = files_.find(path);
    return found == files_.end() ? nullptr : std::make_shared<engine::TextAsset>(path, found->second);
  }

 private:
  std::map<std::string, std::string> files_;
};

// The tag goes into all four ids, so a value alone tells which entry and field it was read from:
// tag "2" gives ii2, ri2, ia2 and ra2. Both arguments are inserted without escaping and must hold
// no quotes or backslashes.
std::string Entry(const std::string& package, const std::string& tag) {
  return R"({"package":")" + package + R"(","inter-i":"ii)" + tag + R"(","rv-i":"ri)" + tag +
         R"(","inter-a":"ia)" + tag + R"(","rv-a":"ra)" + tag + R"("})";
}

class BrindleNativeBridgeTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    vendor::RegisterSimulatedPlatform();
    Restart();
  }
  void TearDown() override {
    // The loader, the activity and the registered plugin outlive a single test, so whatever a test
    // replaced is put back here before the runtime itself is taken down.
    BrindleCore::SetTextResourceLoader(nullptr);
    engine::JavaBridge::SetCurrentActivity(std::nullopt);
    vendor::RegisterSimulatedPlatform();
    Restart();
    RuntimeTest::TearDown();
  }

  // A fresh process as far as the bridge and the plugin can tell.
  static void Restart() {
    BrindleNativeBridge::ResetForTesting();
    NativeBridgePlugin::ResetState();
    // Cleared last, so that the counts in a test start from zero after the resets.
    CallLog::Clear();
  }
  // With nullopt the loader is installed without files, which makes the resource missing rather
  // than empty. Given text is encrypted first because the bridge decrypts what it loads.
  static void UseAdSettings(const std::optional<std::string>& plainJson) {
    std::map<std::string, std::string> files;
    if (plainJson) files["AppLovinSetting"] = *BrindleCore::Asset::EncryptDecrypt::Encrypt(*plainJson);
    BrindleCore::SetTextResourceLoader(std::make_shared<MemoryLoader>(std::move(files)));
  }
  // Gives the arguments of the latest call. The marker keeps a method that was never called apart
  // from one called without arguments, which gives an empty list.
  static std::vector<std::string> Arguments(const std::string& method) {
    const auto calls = CallLog::CallsOf(kPlugin, method);
    return calls.empty() ? std::vector<std::string>{"<not called>"} : calls.back().arguments;
  }
};

TEST_F(BrindleNativeBridgeTest, InitializeGetsTheAndroidIdsOfTheFirstEntryForThisApp) {
  struct Case {
    const char* name;
    std::optional<std::string> plainJson;  // nullopt: the shipped resource
    // Decides what nullopt above means: true installs a loader without files, false returns to the
    // default loader and so to the shipped resource.
    bool useLoader;
    std::string interstitial;
    std::string rewarded;
  };
  const std::string app = "com.quillmoor.brindle";
  // In the third case the search passes entry 1, which belongs to another package, and stops at
  // entry 2, so the ids are ia2 and ra2 and entry 3 has no effect. Where no entry matches, the
  // plugin is still initialised, with two empty ids.
  const Case cases[] = {
      {"shipped resource", std::nullopt, false, "e27d4b9c1a6f3085", "7a0c5e3f9d2b6148"},
      {"no resource", std::nullopt, true, "", ""},
      {"first matching entry wins",
       "[" + Entry("com.other.game", "1") + "," + Entry(app, "2") + "," + Entry(app, "3") + "]", true, "ia2", "ra2"},
      {"package compared case-sensitively", "[" + Entry("com.Quillmoor.Brindle", "1") + "]", true, "", ""},
      {"empty array", "[]", true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    if (c.useLoader) {
      UseAdSettings(c.plainJson);
    } else {
      BrindleCore::SetTextResourceLoader(nullptr);
    }
    // This call is here to trigger the initialisation. It answers 100 in each case, so missing ad
    // settings do not keep the bridge from starting.
    EXPECT_EQ(BrindleNativeBridge::GetVersionCode(), 100);
    const engine::JavaObject activity = engine::JavaBridge::CurrentActivity();
    const engine::JavaObject context = activity.Call<engine::JavaObject>("getApplicationContext");
    // The order is application context, activity, interstitial id, rewarded id. The two objects
    // are compared through their text because that is the form in which the log keeps them.
    EXPECT_THAT(Arguments("initialize"), ElementsAre(context.ToText(), activity.ToText(), c.interstitial, c.rewarded));
    EXPECT_TRUE(BrindleNativeBridge::activityObj == activity);
  }
}

TEST_F(BrindleNativeBridgeTest, VersionFactsAreReadOnceAndNotSeenToChange) {
  EXPECT_EQ(BrindleNativeBridge::GetVersionName(), "1.0.0");
  // The settings change after the first getter has run. The code and the device type have not been
  // asked for yet, but they still come back with their old values below, so the first use reads
  // all three facts together.
  NativeBridgePlugin::Settings().versionName = "9.9.9";
  NativeBridgePlugin::Settings().versionCode = 999;
  NativeBridgePlugin::Settings().deviceType = "tablet";
  EXPECT_EQ(BrindleNativeBridge::GetVersionName(), "1.0.0");
  EXPECT_EQ(BrindleNativeBridge::GetVersionCode(), 100);
  EXPECT_EQ(BrindleNativeBridge::getDeviceType(), "phone");
  EXPECT_EQ(BrindleCore::DeviceHelper::GetDeviceType(), "phone");
  // One call each, although the name was asked for twice and the device type through two classes:
  // DeviceHelper gets its answer without a second plugin call.
  for (const char* method : {"initialize", "getVersionName", "getVersionCode", "getDeviceType"}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(CallLog::CallsOf(kPlugin, method).size(), 1u);
  }
}

TEST_F(BrindleNativeBridgeTest, WithoutAnActivityThePluginIsLeftAlone) {
  // An empty object means that there is no activity, while nullopt, as in TearDown, removes the
  // override. Each call then gives its fallback (0, an empty string, false or -1), and not even
  // "initialize" reaches the plugin.
  engine::JavaBridge::SetCurrentActivity(engine::JavaObject());
  EXPECT_EQ(BrindleNativeBridge::GetVersionCode(), 0);
  EXPECT_EQ(BrindleNativeBridge::GetVersionName(), "");
  EXPECT_FALSE(BrindleNativeBridge::IsInterstitialAdReady());
  EXPECT_EQ(BrindleNativeBridge::LoadSound("click"), -1);
  BrindleNativeBridge::TryShowRVAd();
  EXPECT_TRUE(CallLog::Calls().empty());
}

TEST_F(BrindleNativeBridgeTest, PlaySoundAnswersMinusOneWithoutACallWhileSoundsAreOff) {
  // The switch belongs to AudioManager and is asked before the plugin is called. It is turned off
  // again below, which also keeps it from silencing later tests.
  BrindleCore::Audio::AudioManager::SetSoundClose(true);
  EXPECT_EQ(BrindleNativeBridge::PlaySound("click", false), -1);
  EXPECT_TRUE(CallLog::CallsOf(kPlugin, "playSound").empty());
  BrindleCore::Audio::AudioManager::SetSoundClose(false);
  EXPECT_EQ(BrindleNativeBridge::PlaySound("click", true), 1);
  EXPECT_THAT(Arguments("playSound"), ElementsAre("click", "true"));
}

TEST_F(BrindleNativeBridgeTest, OperationsCallTheirPluginMethodWithTheArgumentsInOrder) {
  struct Case {
    // The name on the plugin's side, which can differ from the bridge's: getDeivceId calls
    // getDeviceId.
    const char* method;
    std::function<void()> call;
    std::vector<std::string> arguments;
  };
  // The cases share one plugin state and run in this order. "paste" expects the text that "copy"
  // has just stored, so "copy" must stay before it.
  const std::vector<Case> cases = {
      {"isAppInstalled", [] { EXPECT_TRUE(BrindleNativeBridge::IsAppInstalled("com.android.chrome")); },
       {"com.android.chrome"}},
      {"openNotificationSetting", [] { BrindleNativeBridge::OpenNotifycationSetting(); }, {}},
      {"popupPrivacy", [] { BrindleNativeBridge::ShowPrivacy("T", "M", "LT", "LU", "A", "C", "Launcher"); },
       {"T", "M", "LT", "LU", "A", "C", "Launcher"}},
      {"openTwitterPage", [] { BrindleNativeBridge::OpenTwitterAndroid("name", "42"); }, {"name", "42"}},
      {"getDeviceId", [] { EXPECT_EQ(BrindleNativeBridge::getDeivceId(), "a1b2c3d4e5f60718"); }, {}},
      {"stopSound", [] { BrindleNativeBridge::StopSound(5); }, {"5"}},
      {"initSoundPool", [] { BrindleNativeBridge::InitSound("Sounds/"); }, {"Sounds/"}},
      {"FBMessagerShare", [] { EXPECT_TRUE(BrindleNativeBridge::FBMessagerShare("l", "i", "p", "t", "s", "b")); },
       {"l", "i", "p", "t", "s", "b"}},
      {"RequestAppUpdate", [] { BrindleNativeBridge::RequestInAppUpdate(); }, {}},
      {"copy", [] { BrindleNativeBridge::Copy("code-7"); }, {"code-7"}},
      {"paste", [] { EXPECT_EQ(BrindleNativeBridge::Paste(), "code-7"); }, {}},
  };
  // Has to exist before the loop, since the log line checked at the end is written during one of
  // the calls.
  testsupport::CapturingLogSink log(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    c.call();
    EXPECT_EQ(Arguments(c.method), c.arguments);
  }
  EXPECT_TRUE(log.Contains(engine::LogType::Log, "JJJJ initing Sound"));
}

TEST_F(BrindleNativeBridgeTest, ReauthorizeRunsTwoRefreshesOneAfterTheOtherThenAnswers) {
  struct Case {
    const char* name;
    bool renews;
    bool refreshSucceeds;
    bool withCallback;
    // Compared only when a callback is given; the -1 of the first case is a filler.
    int expected;
  };
  const Case cases[] = {
      {"no callback", true, true, false, -1},
      {"access renewed", true, true, true, 1},
      {"still expired, refreshes failing", false, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    // All the switches are set anew for each case, so that none depends on what the case before
    // left behind.
    NativeBridgePlugin::Settings().facebookDataAccessExpired = true;
    NativeBridgePlugin::Settings().reauthorizeRenewsDataAccess = c.renews;
    vendor::FacebookSdk::SetRefreshSucceeds(c.refreshSucceeds);
    std::vector<int> answers;
    std::function<void(std::int32_t)> callback;
    if (c.withCallback) callback = [&](std::int32_t answer) { answers.push_back(answer); };
    // In the first case this is an empty function. Both refreshes must still run, and nothing may
    // try to call it.
    BrindleNativeBridge::ReauthorizeFacebookDataAccess(callback);
    const std::string facebook(vendor::FacebookSdk::kClassName);
    EXPECT_EQ(CallLog::CallsOf(kPlugin, "reauthorizeFacebookDataAccess").size(), 1u);
    // The first refresh starts inside the call, the second only after the next step, and the
    // answer follows one step later. A failed refresh does not cut the chain short: the last case
    // also makes two refreshes and then answers 0.
    EXPECT_EQ(CallLog::CallsOf(facebook, "RefreshCurrentAccessToken").size(), 1u);
    Step();
    EXPECT_EQ(CallLog::CallsOf(facebook, "RefreshCurrentAccessToken").size(), 2u);
    EXPECT_TRUE(answers.empty());
    Step();
    if (c.withCallback) {
      EXPECT_THAT(answers, ElementsAre(c.expected));
    }
  }
  // The last case leaves refreshes failing, and Restart is not relied on to undo that for later
  // tests.
  vendor::FacebookSdk::SetRefreshSucceeds(true);
}

TEST_F(BrindleNativeBridgeTest, ErrorsReachTheCaller) {
  UseAdSettings(std::nullopt);
  EXPECT_EQ(BrindleNativeBridge::GetVersionCode(), 100);
  // Removed after a successful start, so the error comes from the operation itself. It passes
  // through the bridge as an exception instead of becoming a fallback value. The plugin stays
  // unregistered until TearDown.
  engine::JavaBridge::Unregister(kPlugin);
  EXPECT_THROW(BrindleNativeBridge::IsRVAdReady(), engine::JavaException);

  // Makes the bridge forget its successful start, so that the next call initialises again.
  Restart();
  BrindleCore::SetTextResourceLoader(
      std::make_shared<MemoryLoader>(std::map<std::string, std::string>{{"AppLovinSetting", "not base64 !"}}));
  EXPECT_ANY_THROW(BrindleNativeBridge::GetVersionCode());
  EXPECT_EQ(BrindleNativeBridge::GetVersionCode(), 0);  // the initialisation is not tried again

  // The SDK level needs neither a successful initialisation nor a registered plugin.
  EXPECT_EQ(BrindleNativeBridge::GetAndroidSDKVersion(), engine::JavaBridge::kDefaultSdkLevel);
}

}  // namespace
