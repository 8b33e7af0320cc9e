// The event system of the current world: the selection, the raycasters and RaycastAll,
// and the pointer input module that turns engine::InputState into UI events once a frame,
// before the behaviours' Update. Each touch is a pointer of its own (by finger id);
// without touches the primary pointer with button 0 is one (id -1). Per pointer and
// frame: the node under it (the topmost raycast hit), enter and exit along the hierarchy,
// press (pointer down to the nearest handler up from the hit; the potential drag to the
// nearest drag handler), drag once the pointer is 10 px or more from the press (to the
// drag handler found at the press), release (pointer up to the press target; click when
// the click handler under the release is the press target and no drag began; drop and
// end drag after a drag), scroll to the nearest scroll handler. Return and Escape send
// submit and cancel to the selection; the selection gets update-selected every frame.
// Main thread only.
#pragma once

#include "engine/World.h"
#include "engine/ui/EventData.h"

#include <map>
#include <vector>

namespace engine {

class InputState;

// Finds what a pointer hits (GraphicRaycaster: the graphics of one canvas).
class BaseRaycaster {
 public:
  // Appends the hits at data.position, topmost first.
  virtual void Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) = 0;
  virtual Camera* EventCamera() const { return nullptr; }
  // Raycasters of higher priority hit first.
  virtual int SortOrderPriority() const = 0;

 protected:
  ~BaseRaycaster() = default;
};

class EventSystem final : public WorldExtension {
 public:
  static constexpr int kPrimaryPointerId = -1;

  explicit EventSystem(World& world);
  ~EventSystem() override;

  // The current world's event system, made on first use. REQUIRES: a world exists.
  static EventSystem& Current();

  // Pixels a pointer must move from its press before a drag begins.
  int pixelDragThreshold = 10;
  // Whether submit and cancel are sent.
  bool sendNavigationEvents = true;
  // Off: no input is processed.
  bool enabled = true;

  SceneNode* CurrentSelectedGameObject() const { return selected_.Get(); }
  // Deselects the current selection (deselect) and selects `node` (select). Ignored while
  // a selection change runs.
  void SetSelectedGameObject(SceneNode* node, BaseEventData* data = nullptr);
  bool AlreadySelecting() const { return selecting_; }

  // Every hit at data.position, topmost first: by sorting order, then by draw order.
  void RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const;
  // Whether the pointer is over a UI node.
  bool IsPointerOverGameObject(int pointerId = kPrimaryPointerId) const;
  // The data of a tracked pointer, or null.
  const PointerEventData* PointerData(int pointerId) const;

  void AddRaycaster(BaseRaycaster* raycaster);
  void RemoveRaycaster(BaseRaycaster* raycaster);

  // One frame of input; the world runs it before Update.
  void Process();

 private:
  PointerEventData& Data(int pointerId, bool& created);
  void ProcessPointer(PointerEventData& data, bool pressed, bool released, bool touch);
  void ProcessPress(PointerEventData& data, bool pressed, bool released);
  void ProcessMove(PointerEventData& data);
  void ProcessDrag(PointerEventData& data);
  void HandlePointerExitAndEnter(PointerEventData& data, SceneNode* newEnter);
  void Raycast(PointerEventData& data);

  World& world_;
  Delegate<void()>::Token phase_;
  std::vector<BaseRaycaster*> raycasters_;
  std::map<int, PointerEventData> pointers_;
  Handle<SceneNode> selected_;
  bool selecting_ = false;
  bool primaryKnown_ = false;
  Vector2 lastPrimaryPosition_;
};

}  // namespace engine
