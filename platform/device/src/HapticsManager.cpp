/*
 * Gates vibration requests with an Active flag and forwards them to one handler object, both held
 * in the state that State() returns. Init switches the flag on and starts the handler; Release
 * leaves the flag on, so later requests still reach the handler, which then has no vibrator to
 * use. HapticsBase supplies the plain behaviour that a handler may override.
 */
#include "platform/HapticsManager.h"

#include "platform/HapticsAndroid.h"
#include "platform/RuntimeSingleton.h"

#include "engine/Handheld.h"

namespace Quillmoor::Haptics {
namespace {

struct FacadeState {
  bool Active = false;
  std::unique_ptr<HapticsBase> handler;  // created on first use
};

FacadeState& State() {
  static Ferrule::RuntimeSingleton<FacadeState> state;
  return state.Get();
}

}  // namespace

bool HapticsBase::Init() {
  if (init) return false;
  init = true;
  return true;
}

bool HapticsBase::Release() {
  if (!init) return false;
  init = false;
  return true;
}

void HapticsBase::Vibrate(std::int64_t /*milliseconds*/) { engine::Handheld::Vibrate(); }

void HapticsBase::Haptics(HapticTypes /*type*/) {}

bool HapticsManager::Active() { return State().Active; }

void HapticsManager::SetActive(bool active) { State().Active = active; }

HapticsBase& HapticsManager::Handler() {
  FacadeState& state = State();
  if (state.handler == nullptr) state.handler = std::make_unique<HapticsAndroid>();
  return *state.handler;
}

void HapticsManager::Init() {
  State().Active = true;
  Handler().Init();
}

// Goes through Handler(), so a Release without an earlier use creates a handler first, whose
// Release then finds nothing to undo.
void HapticsManager::Release() { Handler().Release(); }

void HapticsManager::Vibrate(std::int64_t milliseconds) {
  if (State().Active) Handler().Vibrate(milliseconds);
}

void HapticsManager::Haptics(HapticTypes type) {
  if (State().Active) Handler().Haptics(type);
}

bool HapticsManager::Avaiable() {
  const FacadeState& state = State();
  return state.handler != nullptr && state.handler->Avaiable;
}

bool HapticsManager::IsHapticsSupported() {
  const FacadeState& state = State();
  return state.handler != nullptr && state.handler->IsHapticsSupported;
}

}  // namespace Quillmoor::Haptics
