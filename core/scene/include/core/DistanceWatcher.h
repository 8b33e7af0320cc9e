// A behaviour that hides its node once a reference node comes too close (squared world
// distance below 2) or is gone. Main thread.
#pragma once

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/SceneNode.h"

class DistanceWatcher : public engine::Behaviour {
 public:
  // The node to keep away from; empty or destroyed: the watcher's node is deactivated.
  engine::Handle<engine::SceneNode> reference;

  std::string_view TypeName() const override { return "DistanceWatcher"; }

 protected:
  // Checked every frame: deactivates the own node when the reference is gone or when the
  // squared distance between the two world positions is less than 2.
  void Update() override;
};
