/*
 * Passes a behaviour's wake, destroy and button events straight to the static haptics facade,
 * keeping no state itself.
 */
#include "platform/HapticsDemo.h"

namespace Quillmoor::Haptics {

void HapticsDemo::Awake() { HapticsManager::Init(); }

void HapticsDemo::OnDestroy() { HapticsManager::Release(); }

void HapticsDemo::OnVibrateClick() { HapticsManager::Vibrate(500); }

void HapticsDemo::OnHapticsClick(HapticTypes type) { HapticsManager::Haptics(type); }

}  // namespace Quillmoor::Haptics
