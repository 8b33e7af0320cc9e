// Vibration feedback through the engine's Java bridge and the simulated vibrator service,
// per API level of the device's operating-system text.
#include "PlatformFixture.h"

#include "platform/HapticsAndroid.h"
#include "platform/HapticsDemo.h"
#include "platform/HapticsManager.h"

#include "engine/Handheld.h"
#include "engine/SceneNode.h"
#include "testsupport/CapturingLogSink.h"
#include "vendor/Vibrator.h"

#include <gtest/gtest.h>

namespace Quillmoor::Haptics {
namespace {

using engine::LogType;
using Args = std::vector<std::string>;

// Keeps the operating-system text that the next runtime is built with, so a test can pick the API
// level it runs on. Tests that do not call Restart run on the default text, API level 29.
class HapticsTest : public Ferrule::testing::PlatformTest {
 protected:
  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = PlatformTest::MakeOptions();
    options.device.operatingSystem = operatingSystem_;
    return options;
  }
  // A fresh runtime whose device reports `operatingSystem`.
  void Restart(std::string operatingSystem) {
    // Stored before SetUp, because the new runtime's options are taken from this member; set
    // afterwards, the runtime would still report the previous text.
    operatingSystem_ = std::move(operatingSystem);
    DestroyRuntime();
    SetUp();
  }
  static std::vector<Args> Vibrations() { return Calls(vendor::Vibrator::kVibratorClass, "vibrate"); }

 private:
  std::string operatingSystem_ = "Android OS 10 / API-29 (QKQ1.190910.002)";
};

TEST_F(HapticsTest, ApiLevelIsTheNumberInTheThreeCharactersAfterTheFirstDash) {
  struct Case {
    const char* text;
    std::optional<int> level;
  };
  // Exactly three characters are read after the first dash. "29 " gives 29 and "123" gives 123,
  // while "18-" from the Linux text is no number and "API-33" has only two characters left, so
  // both throw.
  for (const Case& c : {Case{"Android OS 10 / API-29 (QKQ1.190910.002)", 29}, Case{"Android OS 7.1 / API-25 (N)", 25},
                        Case{"API-123", 123}, Case{"Linux 6.1.0-18-amd64", std::nullopt},
                        Case{"no dash at all", std::nullopt}, Case{"API-33", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    if (c.level) {
      EXPECT_EQ(HapticsAndroid::ParseApiLevel(c.text), *c.level);
    } else {
      EXPECT_THROW(HapticsAndroid::ParseApiLevel(c.text), std::invalid_argument);
    }
  }
}

TEST_F(HapticsTest, KindsPlayAsWaveformsFromApi26AndAsPatternsBefore) {
  struct Case {
    const char* operatingSystem;
    std::vector<Args> light;    // Haptics(Light)
    std::vector<Args> success;  // Haptics(Success)
  };
  // Timings alternate pause and vibration in milliseconds, starting with a pause, and -1 means no
  // repeat. Success therefore plays 20 ms at strength 40, pauses 20 ms, then plays 80 ms at 255.
  // API level 25 gets the same timings without the amplitudes.
  const std::vector<Case> cases = {
      {"Android OS 10 / API-29 (QKQ1)", {{"waveform", "[0,20]", "[0,40]", "-1"}},
       {{"waveform", "[0,20,20,80]", "[0,40,0,255]", "-1"}}},
      {"Android OS 7.1 / API-25 (NMF26F)", {{"[0,20]", "-1"}}, {{"[0,20,20,80]", "-1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operatingSystem);
    Restart(c.operatingSystem);
    HapticsManager::Init();
    ASSERT_TRUE(HapticsManager::Avaiable());
    HapticsManager::Haptics(HapticTypes::Light);
    EXPECT_EQ(Vibrations(), c.light);
    // Emptied between calls so that each comparison sees only the vibrations of the step before
    // it.
    vendor::CallLog::Clear();
    HapticsManager::Haptics(HapticTypes::Success);
    EXPECT_EQ(Vibrations(), c.success);
    vendor::CallLog::Clear();
    HapticsManager::Haptics(HapticTypes::None);
    HapticsManager::Vibrate(500);
    EXPECT_EQ(Vibrations(), (std::vector<Args>{{"500"}}));  // None never vibrates
  }
}

TEST_F(HapticsTest, EveryKindPlaysItsTableOnApi29) {
  HapticsAndroid handler;
  handler.Init();
  ASSERT_TRUE(handler.Avaiable);
  EXPECT_EQ(handler.SdkVersion, 29);
  for (const HapticTypes type : {HapticTypes::Selection, HapticTypes::Warning, HapticTypes::Failure,
                                 HapticTypes::Medium, HapticTypes::Heavy}) {
    SCOPED_TRACE(static_cast<int>(type));
    vendor::CallLog::Clear();
    handler.Haptics(type);
    const auto vibrations = Vibrations();
    // Stops the test before the indexing below if nothing was played. Element 0 of the call is the
    // word "waveform", so timings and amplitudes are at 1 and 2.
    ASSERT_EQ(vibrations.size(), 1u);
    EXPECT_EQ(vibrations[0][1], engine::JavaValueText(handler.patterns.at(type)));
    EXPECT_EQ(vibrations[0][2], engine::JavaValueText(handler.amplitudes.at(type)));
  }
  vendor::CallLog::Clear();
  handler.Haptics(HapticTypes::Failure);
  // The loop compares against the handler's own tables, so it would not notice a changed table;
  // these literal numbers pin the one for Failure.
  EXPECT_EQ(Vibrations(), (std::vector<Args>{{"waveform", "[0,40,20,40,20,80,20,20]", "[0,120,0,120,0,255,0,40]", "-1"}}));
}

TEST_F(HapticsTest, AFailedInitLeavesTheHandlerUnavailableAndSilent) {
  struct Case {
    const char* name;
    std::string operatingSystem;
    bool noActivity;
    const char* warning;
  };
  // The first two texts fail in parsing: one has no dash, the other yields "18-". The third parses
  // as 29 and fails later, when the vibrator service is requested from a null activity.
  const std::vector<Case> cases = {
      {"no API level", "Linux 6.1.0 (#1 SMP)", false, "cannot init haptics:the operating-system text holds no \"-\""},
      {"not a number", "Linux 6.1.0-18-amd64", false, "cannot init haptics:\"18-\" is not a number"},
      {"no activity", "Android OS 10 / API-29 (Q)", true, "cannot init haptics:call of getSystemService on a null object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart(c.operatingSystem);
    if (c.noActivity) engine::JavaBridge::SetCurrentActivity(engine::JavaObject());
    testsupport::CapturingLogSink log(false);
    // Compared at the end to show that a handler whose Init failed does not fall back on the
    // engine's default vibration, which HapticsBase uses.
    const std::int64_t defaultVibrations = engine::Handheld::VibrationCount();
    HapticsManager::Init();
    EXPECT_TRUE(log.Contains(LogType::Warning, c.warning));
    EXPECT_FALSE(HapticsManager::Avaiable());
    EXPECT_FALSE(HapticsManager::IsHapticsSupported());
    HapticsManager::Vibrate(500);
    HapticsManager::Haptics(HapticTypes::Heavy);
    HapticsManager::Haptics(HapticTypes::Selection);
    EXPECT_TRUE(Vibrations().empty());
    EXPECT_EQ(engine::Handheld::VibrationCount(), defaultVibrations);
    engine::JavaBridge::SetCurrentActivity(std::nullopt);
  }
}

TEST_F(HapticsTest, TheFacadeIsSilentUntilInitAndReleaseCanRepeat) {
  HapticsManager::Haptics(HapticTypes::Success);
  HapticsManager::Vibrate(500);
  EXPECT_FALSE(HapticsManager::Active());
  EXPECT_FALSE(HapticsManager::Avaiable());  // no handler yet
  EXPECT_TRUE(Vibrations().empty());

  HapticsManager::Init();
  // Switching the facade off mutes it although the handler is initialised.
  HapticsManager::SetActive(false);
  HapticsManager::Vibrate(500);
  EXPECT_TRUE(Vibrations().empty());
  HapticsManager::SetActive(true);

  HapticsBase& handler = HapticsManager::Handler();
  EXPECT_TRUE(handler.Release());
  // This handler answers true to a repeated release, unlike HapticsBase, whose second Release
  // returns false.
  EXPECT_TRUE(handler.Release());
  EXPECT_FALSE(HapticsManager::Avaiable());
  HapticsManager::Vibrate(500);
  EXPECT_TRUE(Vibrations().empty());
  // Initialised again after a release.
  HapticsManager::Init();
  EXPECT_TRUE(HapticsManager::Avaiable());
  HapticsManager::Vibrate(30);
  EXPECT_EQ(Vibrations(), (std::vector<Args>{{"30"}}));
}

TEST_F(HapticsTest, TheBaseHandlerUsesTheEnginesDefaultVibration) {
  HapticsBase base;
  // Init and Release each tell whether they changed the state: true the first time, false when
  // repeated.
  EXPECT_TRUE(base.Init());
  EXPECT_FALSE(base.Init());
  const std::int64_t before = engine::Handheld::VibrationCount();
  base.Vibrate(500);
  base.Haptics(HapticTypes::Heavy);  // nothing
  EXPECT_EQ(engine::Handheld::VibrationCount(), before + 1);
  EXPECT_TRUE(base.Release());
  EXPECT_FALSE(base.Release());
}

TEST_F(HapticsTest, TheDemoBehaviourInitialisesAndReleasesTheFacade) {
  engine::SceneNode* node = engine::SceneNode::Create("HapticsDemo");
  HapticsDemo* demo = node->AddComponent<HapticsDemo>();
  EXPECT_TRUE(HapticsManager::Active());
  demo->OnVibrateClick();
  demo->OnHapticsClick(HapticTypes::Medium);
  EXPECT_EQ(Vibrations(), (std::vector<Args>{{"500"}, {"waveform", "[0,40]", "[0,120]", "-1"}}));
  engine::Destroy(node);
  // A frame runs between Destroy and the check, giving the node's destruction time to reach the
  // demo's release.
  Step();
  EXPECT_FALSE(HapticsManager::Avaiable());
}

}  // namespace
}  // namespace Quillmoor::Haptics
