// A behaviour that stands for another component: when its node wakes, every bridge on the
// node is swapped for the component it stands for, and the node is re-activated so the
// added components wake with the node fully assembled. Main thread.
#pragma once

#include "engine/Component.h"

class BehaviourBridge : public engine::Behaviour {
 public:
  // Set once the bridge has been swapped; a marked bridge does nothing when it wakes.
  bool inited = false;

  // Adds the component this bridge stands for to the bridge's own node and returns it; the
  // base adds nothing and returns null. Concrete bridges override it.
  virtual engine::Component* AddTargetComponent() { return nullptr; }

  std::string_view TypeName() const override { return "BehaviourBridge"; }

 protected:
  // Deactivates the node, and for each bridge on it in component order: adds its target,
  // gives a target behaviour the bridge's enabled flag, marks the bridge and destroys it
  // (at the end of the frame); then activates the node again.
  void Awake() override;
  void Start() override {}
};
