// The quality choice of weak devices: on Android a slow processor or little memory marks
// the device as low-power, which lowers the frame rate and selects the low-definition
// sprite atlases. Main thread only.
#pragma once

#include "engine/Component.h"

#include <functional>

namespace BrindleCore {

// What QualityManager tells the resource loader (ResourcesManager.UseSDAtlas): the asset
// layer registers it at start-up; the default does nothing. Null restores the default.
void SetUseSDAtlasHook(std::function<void(bool useSd)> hook);

namespace Quality {

class QualityManager : public engine::Behaviour {
 public:
  // The registered component type name of QualityManager.
  static constexpr const char* kTypeName = "BrindleCore.Quality.QualityManager";

  // Set once a weak device is seen; never cleared by the manager.
  static inline bool IsSDTexture = false;

  // Registers the component type under kTypeName (scene templates name it). Repeating it
  // changes nothing.
  static void RegisterComponentType();

  // On Android: a processor frequency known and below 1250 MHz, or a memory size known
  // and below 1200 MB, sets IsSDTexture (a warning is logged). Then, on every platform,
  // the target frame rate becomes 30 with IsSDTexture, else 60, and the atlas hook gets
  // IsSDTexture. REQUIRES: a runtime.
  void MatchQuality();
  static bool IsLowPowerDevice() { return IsSDTexture; }

 protected:
  void Awake() override { MatchQuality(); }
};

}  // namespace Quality
}  // namespace BrindleCore
