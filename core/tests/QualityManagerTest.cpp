/*
 * Checks how the quality component tells weak devices from others and what follows: the target
 * frame rate, the static IsSDTexture flag and the call to the atlas hook. The device tests set
 * simulated memory and processor figures, let the component match them by waking or by a direct
 * call, and read the results back.
 */
#include "core/QualityManager.h"
#include "engine/Application.h"
#include "engine/ComponentTypes.h"
#include "engine/SceneNode.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using BrindleCore::Quality::QualityManager;

class QualityManagerTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    QualityManager::IsSDTexture = false;
    BrindleCore::SetUseSDAtlasHook([this](bool useSd) { atlas_ = useSd; });
  }
  void TearDown() override {
    // The hook's lambda captures this fixture, so it must go before the fixture does.
    BrindleCore::SetUseSDAtlasHook(nullptr);
    QualityManager::IsSDTexture = false;
    RuntimeTest::TearDown();
  }

  // Empty until the hook is called, so a missing call matches neither true nor false.
  std::optional<bool> atlas_;
};

TEST_F(QualityManagerTest, WeakAndroidDevicesGetThirtyFramesAndLowDefinitionAtlases) {
  struct Case {
    const char* name;
    engine::RuntimePlatform platform;
    int memoryMB;
    int processorMHz;
    bool low;
  };
  // 1200 MB and 1250 MHz pass, one less of either is low. A reading of 0 counts as unknown, not as
  // weak.
  const Case cases[] = {
      {"1199 MB, frequency unknown", engine::RuntimePlatform::Android, 1199, 0, true},
      {"1200 MB, 1250 MHz", engine::RuntimePlatform::Android, 1200, 1250, false},
      {"plenty of memory, 1249 MHz", engine::RuntimePlatform::Android, 8000, 1249, true},
      {"nothing known", engine::RuntimePlatform::Android, 0, 0, false},
      {"weak, but not Android", engine::RuntimePlatform::LinuxPlayer, 512, 800, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Once set, the flag stays set, so a low row would carry over into the rows after it.
    QualityManager::IsSDTexture = false;
    atlas_.reset();
    Runtime().MutableApplication().platform = c.platform;
    Runtime().Device().systemMemorySize = c.memoryMB;
    Runtime().Device().processorFrequency = c.processorMHz;
    engine::SceneNode::Create("Quality")->AddComponent<QualityManager>();  // wakes: MatchQuality
    EXPECT_EQ(QualityManager::IsLowPowerDevice(), c.low);
    EXPECT_EQ(engine::Application::TargetFrameRate(), c.low ? 30 : 60);
    EXPECT_EQ(atlas_, c.low);
  }
}

TEST_F(QualityManagerTest, LowPowerStaysChosenOnceSet) {
  auto* manager = engine::SceneNode::Create("Quality")->AddComponent<QualityManager>();
  Runtime().Device().systemMemorySize = 1000;
  // 1000 MB is under the limit and sets the flag; the better figures below don't clear it at the
  // second match.
  manager->MatchQuality();
  Runtime().Device().systemMemorySize = 16000;
  Runtime().Device().processorFrequency = 3000;
  manager->MatchQuality();
  EXPECT_TRUE(QualityManager::IsSDTexture);
  EXPECT_EQ(engine::Application::TargetFrameRate(), 30);
  EXPECT_EQ(atlas_, true);
}

TEST_F(QualityManagerTest, TemplatesNameTheComponentType) {
  QualityManager::RegisterComponentType();
  const engine::ComponentType* type = engine::ComponentTypes::Find(QualityManager::kTypeName);
  ASSERT_NE(type, nullptr);
  EXPECT_NE(dynamic_cast<QualityManager*>(type->create().get()), nullptr);
}

}  // namespace
