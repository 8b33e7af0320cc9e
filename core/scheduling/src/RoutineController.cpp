/*
 * Runs routines on a scene node, optionally under a string key so that one can be cancelled or
 * replaced by name. A keyed routine runs inside RunNamed, which removes its entry from _routineMap
 * once it has finished; Cancel and CancelAll remove entries themselves, because a stopped routine
 * does not get that far.
 */
#include "core/RoutineController.h"

#include "engine/SceneNode.h"

namespace Common {

RoutineController* RoutineController::Get(engine::SceneNode* node) {
  if (node == nullptr) return nullptr;
  if (auto* existing = node->GetComponent<RoutineController>()) return existing;
  return node->AddComponent<RoutineController>();
}

void RoutineController::Go(engine::Routine routine) { StartRoutine(std::move(routine)); }

void RoutineController::Go(engine::Routine routine, const std::string& key) {
  // A key names at most one recorded routine, so a second start replaces the first.
  if (Contains(key)) Cancel(key);
  const engine::RoutineHandle handle = StartRoutine(RunNamed(std::move(routine), key));
  // An empty handle: the routine already ended (or could not start); nothing to record.
  if (handle) _routineMap[key] = handle;
}

void RoutineController::Go(const Factory& factory) {
  if (factory) Go(factory(*this));
}

void RoutineController::Go(const Factory& factory, const std::string& key) {
  if (factory) Go(factory(*this), key);
}

void RoutineController::Cancel(const std::string& key) {
  auto it = _routineMap.find(key);
  if (it == _routineMap.end()) return;
  // Copied out because the erase invalidates the iterator.
  const engine::RoutineHandle handle = it->second;
  _routineMap.erase(it);
  StopRoutine(handle);
}

bool RoutineController::Contains(const std::string& key) const { return _routineMap.contains(key); }

void RoutineController::CancelAll() {
  _routineMap.clear();
  StopAllRoutines();
}

// The key is taken by value: the coroutine frame needs its own copy after the caller's string is
// gone.
engine::Routine RoutineController::RunNamed(engine::Routine routine, std::string key) {
  co_await std::move(routine);
  _routineMap.erase(key);
}

}  // namespace Common
