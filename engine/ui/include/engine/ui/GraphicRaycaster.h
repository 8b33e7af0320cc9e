// The raycaster of a canvas: a point hits the canvas's graphics that are active, set as
// raycast targets, hold the point in their rect and pass every raycast filter up to the
// canvas; hits are ordered topmost first (later in draw order on top). Registers with
// the event system while enabled. Main thread only.
#pragma once

#include "engine/ui/EventSystem.h"
#include "engine/ui/UIBehaviour.h"

namespace engine {

class Canvas;
class SceneNode;

class GraphicRaycaster : public UIBehaviour, public BaseRaycaster {
 public:
  void Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) override;
  // The canvas's effective sorting order.
  int SortOrderPriority() const override;
  Canvas* GetCanvas() const;

  std::string_view TypeName() const override { return "GraphicRaycaster"; }

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// A new root node "Canvas" with a RectTransform, a Canvas and a GraphicRaycaster: a
// canvas whose graphics take pointer input. Returns the node.
SceneNode* CreateCanvasNode();

}  // namespace engine
