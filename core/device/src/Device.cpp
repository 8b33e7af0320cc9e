/*
 * Calls the registered back button callbacks in the frame where Escape goes down, if there are
 * any.
 */
#include "core/Device.h"

#include "engine/Application.h"

namespace BrindleCore {

Device::Token Device::AddBackButtonCallback(std::function<void()> callback) {
  return BackButtonCallbacks.Add(std::move(callback));
}

void Device::Update() {
  if (engine::Input::GetKeyDown(engine::KeyCode::Escape) && !BackButtonCallbacks.Empty()) {
    BackButtonCallbacks.Invoke();
  }
}

}  // namespace BrindleCore
