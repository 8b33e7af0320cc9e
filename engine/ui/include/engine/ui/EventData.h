// The data that UI events carry: the base (the event system, the selection, a used
// mark), a pointer's state (position, press, drag, the raycast under it) and a move
// direction; and RaycastResult, one hit of a raycast. Main thread only.
#pragma once

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/SceneNode.h"

#include <vector>

namespace engine {

class BaseRaycaster;
class Camera;  // the scene camera; overlay canvases hit without one (null)
class EventSystem;

struct RaycastResult {
  Handle<SceneNode> gameObject;     // the node hit
  BaseRaycaster* module = nullptr;  // the raycaster that found it
  float distance = 0;
  float index = 0;                  // order within the raycaster's results
  int depth = 0;                    // draw order within its root canvas (higher is on top)
  int sortingOrder = 0;             // its canvas's sorting order
  Vector3 worldPosition;
  Vector2 screenPosition;

  bool IsValid() const { return static_cast<bool>(gameObject) && module != nullptr; }
};

class BaseEventData {
 public:
  explicit BaseEventData(EventSystem* system = nullptr) : eventSystem(system) {}
  virtual ~BaseEventData() = default;

  // The node the event system has selected (null when none).
  SceneNode* SelectedObject() const;
  void Use() { used = true; }

  EventSystem* eventSystem;
  bool used = false;
};

enum class InputButton { Left = 0, Right = 1, Middle = 2 };

class PointerEventData : public BaseEventData {
 public:
  using BaseEventData::BaseEventData;

  // Moved this frame / carries a scroll.
  bool IsPointerMoving() const { return delta.SqrMagnitude() > 0; }
  bool IsScrolling() const { return scrollDelta.SqrMagnitude() > 0; }

  int pointerId = -1;          // the touch's finger id; -1 for the primary pointer
  Vector2 position;            // screen pixels
  Vector2 delta;               // since the previous frame
  Vector2 pressPosition;       // where the current press began
  Vector2 scrollDelta;
  InputButton button = InputButton::Left;
  int clickCount = 0;
  float clickTime = 0;         // unscaled seconds of the last press
  Handle<SceneNode> pointerEnter;     // the node the pointer is over
  Handle<SceneNode> pointerPress;     // the node that took the press (or would take the click)
  Handle<SceneNode> rawPointerPress;  // the node under the press, handler or not
  Handle<SceneNode> lastPress;
  Handle<SceneNode> pointerDrag;      // the node that takes the drag
  bool dragging = false;
  bool eligibleForClick = false;
  bool useDragThreshold = true;
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
  Camera* pressEventCamera = nullptr;
  Camera* enterEventCamera = nullptr;
  std::vector<Handle<SceneNode>> hovered;  // the nodes the pointer entered, innermost first
};

enum class MoveDirection { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };

class AxisEventData : public BaseEventData {
 public:
  using BaseEventData::BaseEventData;
  Vector2 moveVector;
  MoveDirection moveDir = MoveDirection::None;
};

}  // namespace engine
