// Routines for code that is not a behaviour: a singleton whose host behaviour runs them.
// The manager's node survives scene loads, and so do its routines. Main thread only.
#pragma once

#include "core/Manager.h"
#include "engine/Object.h"
#include "engine/Routine.h"

namespace Framework {

// A behaviour that only runs routines.
class RoutineHost : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "RoutineHost"; }
};

class RoutineManager : public Manager<RoutineManager> {
 public:
  // Starts the routine on the host and returns its handle; its first step runs before
  // this returns. Empty when there is no routine (an empty one), when the host is gone,
  // or when the routine ended in its first step.
  engine::RoutineHandle StartRoutine(engine::Routine routine);
  // Stops a routine started here; an empty or finished handle is ignored, as is a call
  // after the host is gone.
  void StopRoutine(engine::RoutineHandle handle);
  // Stops every routine of the host.
  void StopAllRoutines();

 protected:
  // Adds the host to the manager's own node.
  void InitImmediately() override;

 private:
  engine::Handle<RoutineHost> host_;
};

}  // namespace Framework
