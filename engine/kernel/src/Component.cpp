#include "engine/Component.h"

#include "GuardedHook.h"
#include "RoutineScheduler.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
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
    if (Runtime* runtime = Runtime::Current()) runtime->Unlisten(this);
  }
}

void Behaviour::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!awakened_ || node_ == nullptr || IsDestroyed() || !node_->ActiveInHierarchy()) return;
  Runtime& runtime = *Runtime::Current();
  if (enabled && !live_) {
    live_ = true;
    runtime.Retick(*this);
    internal::GuardedHook(*this, "OnEnable", [this] { OnEnable(); });
  } else if (!enabled && live_) {
    live_ = false;
    runtime.Retick(*this);
    internal::GuardedHook(*this, "OnDisable", [this] { OnDisable(); });
  }
}

RoutineHandle Behaviour::StartRoutine(Routine routine) {
  Runtime* runtime = Runtime::Current();
  if (runtime == nullptr || IsDestroyed() || node_ == nullptr || !node_->ActiveInHierarchy()) {
    Log::Error("routine could not start: " + ToString() + " is not on an active node");
    return {};
  }
  return runtime->Routines().Start(*this, std::move(routine).TakeFrame());
}

void Behaviour::StopRoutine(RoutineHandle handle) {
  if (Runtime* runtime = Runtime::Current()) runtime->Routines().Stop(handle, *this);
}

void Behaviour::StopAllRoutines() {
  if (Runtime* runtime = Runtime::Current()) runtime->Routines().StopAll(*this);
}

}  // namespace engine
