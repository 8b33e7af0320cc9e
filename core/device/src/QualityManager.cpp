// The weak-device check, the frame-rate choice and the atlas hook.
#include "core/QualityManager.h"

#include "core/DebugUtil.h"
#include "engine/Application.h"
#include "engine/ComponentTypes.h"

#include <utility>

namespace BrindleCore {
namespace {

constexpr int kMinProcessorMHz = 1250;
constexpr int kMinMemoryMB = 1200;

// The function-local static is built on first use, so a hook can be set during static
// initialisation. The empty lambda keeps it callable before then.
std::function<void(bool)>& UseSDAtlasHook() {
  static std::function<void(bool)> hook = [](bool) {};
  return hook;
}

}  // namespace

void SetUseSDAtlasHook(std::function<void(bool useSd)> hook) {
  UseSDAtlasHook() = hook ? std::move(hook) : [](bool) {};
}

namespace Quality {

void QualityManager::RegisterComponentType() { engine::ComponentTypes::Register<QualityManager>(kTypeName); }

void QualityManager::MatchQuality() {
  if (engine::Application::IsAndroid()) {
    const int frequency = engine::SystemInfo::ProcessorFrequency();
    const int memory = engine::SystemInfo::SystemMemorySize();
    // A reading of 0 counts as unknown and is ignored. One low reading is enough: 2000 MHz with
    // 1024 MB selects low definition, while exactly 1250 MHz and 1200 MB does not.
    if ((frequency != 0 && frequency < kMinProcessorMHz) || (memory != 0 && memory < kMinMemoryMB)) {
      IsSDTexture = true;
      DebugUtil::LogWarning("low-power device (processor {0} MHz, memory {1} MB): low-definition mode chosen",
                            frequency, memory);
    }
  }
  engine::Application::SetTargetFrameRate(IsSDTexture ? 30 : 60);
  UseSDAtlasHook()(IsSDTexture);
}

}  // namespace Quality
}  // namespace BrindleCore
