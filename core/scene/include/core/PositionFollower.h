// A behaviour that copies the world position of a reference node onto its own node every
// frame, while the reference is alive. Main thread.
#pragma once

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/SceneNode.h"

class PositionFollower : public engine::Behaviour {
 public:
  // The node to follow; empty or destroyed: the follower stays where it is.
  engine::Handle<engine::SceneNode> reference;

  std::string_view TypeName() const override { return "PositionFollower"; }

 protected:
  void Update() override;
};
