// The click-only listener of a UI node: a click calls onClick with the node; destroying
// the node clears it. Main thread only.
#pragma once

#include "engine/SceneNode.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UIBehaviour.h"

#include <functional>

class UiClickListener : public engine::UIBehaviour, public engine::IPointerClickHandler {
 public:
  using VoidDelegate = std::function<void(engine::SceneNode* go)>;

  // The node's listener, added when it has none; null for a missing node.
  static UiClickListener* Get(engine::SceneNode* go);

  VoidDelegate onClick;

  void OnPointerClick(engine::PointerEventData&) override {
    if (onClick) onClick(Node());
  }
  std::string_view TypeName() const override { return "UiClickListener"; }

 protected:
  void OnDestroy() override { onClick = nullptr; }
};
