/*
 * Implements component destruction, the enable and disable transitions of behaviours, and the
 * start and stop of their routines. Destruction goes through the owning node when there is one.
 * Routine calls are forwarded to the current world's scheduler, and the stop calls do nothing when
 * no world exists.
 */
#include "engine/Component.h"

#include "GuardedHook.h"
#include "RoutineScheduler.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "engine/SceneNode.h"

namespace engine {

Component::~Component() = default;

void Component::DestroyNow() {
  if (IsDestroyed()) return;
  if (node_ == nullptr) {
    MarkDestroyed();
    return;
  }
  node_->RemoveComponent(this);
}

Behaviour::~Behaviour() {
  if (slot_ >= 0) {
    if (World* world = World::Current()) world->Unlisten(this);
  }
}

// The flag is stored even when no hook can run, for example on an inactive node. live_ keeps the
// hooks paired and changes before the hook runs, so a nested SetEnabled inside OnEnable sees the
// new state.
void Behaviour::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!awakened_ || node_ == nullptr || IsDestroyed() || !node_->ActiveInHierarchy()) return;
  World& world = *World::Current();
  if (enabled && !live_) {
    live_ = true;
    world.Retick(*this);
    internal::GuardedHook(*this, "OnEnable", [this] { OnEnable(); });
  } else if (!enabled && live_) {
    live_ = false;
    world.Retick(*this);
    internal::GuardedHook(*this, "OnDisable", [this] { OnDisable(); });
  }
}

RoutineHandle Behaviour::StartRoutine(Routine routine) {
  World* world = World::Current();
  if (world == nullptr || IsDestroyed() || node_ == nullptr || !node_->ActiveInHierarchy()) {
    Log::Error("routine could not start: " + ToString() + " is not on an active node");
    return {};
  }
  return world->Routines().Start(*this, std::move(routine).TakeFrame());
}

void Behaviour::StopRoutine(RoutineHandle handle) {
  if (World* world = World::Current()) world->Routines().Stop(handle, *this);
}

void Behaviour::StopAllRoutines() {
  if (World* world = World::Current()) world->Routines().StopAll(*this);
}

}  // namespace engine
