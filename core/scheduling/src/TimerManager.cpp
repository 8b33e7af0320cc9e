#include "core/TimerManager.h"

#include "engine/Application.h"

namespace BrindleCore {

void TimerManager::AddDelegate(std::function<void(float)> callback) {
  if (callback) timerDelegates.push_back(std::move(callback));
}

void TimerManager::Update() {
  if (timerDelegates.empty()) return;
  const float delta = engine::Time::DeltaTime();
  // A fresh copy each frame: callbacks may add callbacks, which join from the next frame.
  updateList.clear();
  updateList.insert(updateList.end(), timerDelegates.begin(), timerDelegates.end());
  for (const auto& callback : updateList) {
    if (callback) callback(delta);
  }
}

}  // namespace BrindleCore
