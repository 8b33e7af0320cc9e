// A demo behaviour for vibration feedback: initialises the haptics facade when it wakes,
// releases it when destroyed, and offers two button handlers. Main thread.
#pragma once

#include "platform/HapticsManager.h"

#include "engine/Component.h"

#include <string_view>

namespace Quillmoor::Haptics {

class HapticsDemo final : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "HapticsDemo"; }

  // Vibrates for 500 ms.
  void OnVibrateClick();
  // Plays `type`.
  void OnHapticsClick(HapticTypes type);

 protected:
  void Awake() override;
  void OnDestroy() override;
};

}  // namespace Quillmoor::Haptics
