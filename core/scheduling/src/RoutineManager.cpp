/*
 * Forwards routine calls to a RoutineHost component that InitImmediately adds to the manager's own
 * node. Without a live host, a start returns an empty handle and both stop calls do nothing.
 */
#include "core/RoutineManager.h"

#include "engine/SceneNode.h"

namespace Framework {

void RoutineManager::InitImmediately() { host_ = Node()->AddComponent<RoutineHost>(); }

engine::RoutineHandle RoutineManager::StartRoutine(engine::Routine routine) {
  RoutineHost* host = host_.Get();
  return host != nullptr ? host->StartRoutine(std::move(routine)) : engine::RoutineHandle{};
}

void RoutineManager::StopRoutine(engine::RoutineHandle handle) {
  if (RoutineHost* host = host_.Get(); host != nullptr && handle) host->StopRoutine(handle);
}

void RoutineManager::StopAllRoutines() {
  if (RoutineHost* host = host_.Get()) host->StopAllRoutines();
}

}  // namespace Framework
