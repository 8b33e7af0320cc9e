/*
 * Turns the input state into UI events from the world's beforeUpdate phase. Process lets the
 * selected node use the frame first, then handles the touches or, when there are none, the primary
 * pointer, and last sends submit and cancel. Each pointer's PointerEventData in pointers_ carries
 * press, drag and hover state between frames. Raycast must refresh what the pointer is over before
 * ProcessPointer runs the press, move and drag steps, which all read that result. Nodes are kept
 * as handles and looked up again after handlers run, since a handler may destroy them.
 */
#include "engine/ui/EventSystem.h"

#include "engine/Runtime.h"
#include "engine/ui/EventHandlers.h"

#include <algorithm>

namespace engine {

SceneNode* BaseEventData::SelectedObject() const {
  return eventSystem != nullptr ? eventSystem->CurrentSelectedGameObject() : nullptr;
}

EventSystem::EventSystem(World& world) : world_(world) {
  phase_ = world_.beforeUpdate.Add([this] { Process(); });
}

// The callback added in the constructor captures this, so it has to be removed before the object
// goes away.
EventSystem::~EventSystem() { world_.beforeUpdate.Remove(phase_); }

EventSystem& EventSystem::Current() { return World::Current()->Extension<EventSystem>(); }

void EventSystem::AddRaycaster(BaseRaycaster* raycaster) {
  // A raycaster registered twice would report its hits twice, so a second add does nothing.
  if (std::find(raycasters_.begin(), raycasters_.end(), raycaster) == raycasters_.end()) raycasters_.push_back(raycaster);
}

void EventSystem::RemoveRaycaster(BaseRaycaster* raycaster) { std::erase(raycasters_, raycaster); }

void EventSystem::SetSelectedGameObject(SceneNode* node, BaseEventData* data) {
  // A handler that changes the selection from inside OnDeselect or OnSelect is ignored, not
  // queued. This keeps the two events paired and stops endless recursion.
  if (selecting_) return;
  SceneNode* current = selected_.Get();
  if (node == current) return;
  BaseEventData local(this);
  BaseEventData& event = data != nullptr ? *data : local;
  selecting_ = true;
  // The old node is told while selected_ still names it; the new one is told once selected_ has
  // changed, so each handler finds itself as the current selection.
  ExecuteEvents::Execute<IDeselectHandler>(current, event, [](IDeselectHandler& h, BaseEventData& d) { h.OnDeselect(d); });
  selected_ = node;
  ExecuteEvents::Execute<ISelectHandler>(node, event, [](ISelectHandler& h, BaseEventData& d) { h.OnSelect(d); });
  selecting_ = false;
}

void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const {
  results.clear();
  // Raycasters that unregister while we call them are skipped by working on a copy.
  const std::vector<BaseRaycaster*> raycasters = raycasters_;
  for (BaseRaycaster* raycaster : raycasters) {
    // The copy may still hold a raycaster that an earlier one removed, so the live list is checked
    // before each call. One added during the loop waits for the next RaycastAll.
    if (std::find(raycasters_.begin(), raycasters_.end(), raycaster) == raycasters_.end()) continue;
    raycaster->Raycast(data, results);
  }
  // Puts the hit that should receive events first: higher priority between different raycasters,
  // then higher sorting order, greater depth, shorter distance and lower index. Two hits of one
  // canvas with depths 5 and 2 end up in that order. Full ties keep the order in which the hits
  // were added.
  std::stable_sort(results.begin(), results.end(), [](const RaycastResult& a, const RaycastResult& b) {
    if (a.module != b.module) {
      const int pa = a.module->SortOrderPriority();
      const int pb = b.module->SortOrderPriority();
      if (pa != pb) return pa > pb;
    }
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    if (a.depth != b.depth) return a.depth > b.depth;
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.index < b.index;
  });
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  const PointerEventData* data = PointerData(pointerId);
  // False for a pointer with no entry, which includes a touch that has been lifted, because
  // Process erases it.
  return data != nullptr && data->pointerEnter;
}

const PointerEventData* EventSystem::PointerData(int pointerId) const {
  auto it = pointers_.find(pointerId);
  return it != pointers_.end() ? &it->second : nullptr;
}

PointerEventData& EventSystem::Data(int pointerId, bool& created) {
  // Builds an entry only for a new id; otherwise the stored press and hover state is kept.
  // `created` tells the caller that there is no earlier position to take a delta from.
  auto [it, inserted] = pointers_.try_emplace(pointerId, this);
  created = inserted;
  it->second.pointerId = pointerId;
  return it->second;
}

void EventSystem::Raycast(PointerEventData& data) {
  std::vector<RaycastResult> results;
  RaycastAll(data, results);
  // With nothing hit, an empty result replaces the one of the last frame, so the pointer does not
  // stay over an old node.
  data.pointerCurrentRaycast = results.empty() ? RaycastResult{} : results.front();
}

void EventSystem::Process() {
  Runtime* runtime = Runtime::Current();
  if (!enabled || runtime == nullptr) return;
  InputState& input = runtime->Input();

  // The selection first: it may use this frame's keys (an input field's typing), and then
  // they send no submit or cancel.
  bool used = false;
  if (SceneNode* selected = selected_.Get()) {
    BaseEventData data(this);
    ExecuteEvents::Execute<IUpdateSelectedHandler>(selected, data,
                                                   [](IUpdateSelectedHandler& h, BaseEventData& d) { h.OnUpdateSelected(d); });
    used = data.used;
  }

  if (input.TouchCount() > 0) {
    for (int i = 0; i < input.TouchCount(); ++i) {
      const Touch touch = input.GetTouch(i);
      bool created = false;
      PointerEventData& data = Data(touch.fingerId, created);
      // A finger that has just landed has no earlier position, so its delta is zero. After that,
      // moving from x 100 to x 130 gives 30. This must be worked out before data.position is
      // overwritten.
      data.delta = created || touch.phase == TouchPhase::Began ? Vector2{} : touch.position - data.position;
      data.position = touch.position;
      data.button = InputButton::Left;
      data.scrollDelta = {};
      const bool pressed = touch.phase == TouchPhase::Began;
      const bool released = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
      Raycast(data);
      ProcessPointer(data, pressed, released, true);
      // Erased only after ProcessPointer has sent the last events. The next touch with this id
      // starts blank, without the old lastPress, so its click count begins at 1.
      if (released) pointers_.erase(touch.fingerId);
    }
  } else {
    bool created = false;
    PointerEventData& data = Data(kPrimaryPointerId, created);
    const Vector2 position = input.PointerPosition();
    // On the first frame there is no known position, and a delta from the origin would look like a
    // sudden jump.
    data.delta = primaryKnown_ ? position - lastPrimaryPosition_ : Vector2{};
    primaryKnown_ = true;
    lastPrimaryPosition_ = position;
    data.position = position;
    data.button = InputButton::Left;
    data.scrollDelta = input.MouseScrollDelta();
    Raycast(data);
    ProcessPointer(data, input.GetMouseButtonDown(0), input.GetMouseButtonUp(0), false);
    if (data.IsScrolling()) {
      SceneNode* target = ExecuteEvents::GetEventHandler<IScrollHandler>(data.pointerCurrentRaycast.gameObject.Get());
      ExecuteEvents::ExecuteHierarchy<IScrollHandler>(target, data, [](IScrollHandler& h, PointerEventData& d) { h.OnScroll(d); });
    }
  }

  // When the selected node marked its update event as used, Return and Escape belong to it for
  // this frame, so typing into a field neither submits nor cancels.
  if (sendNavigationEvents && !used) {
    if (SceneNode* selected = selected_.Get()) {
      BaseEventData data(this);
      if (input.GetKeyDown(KeyCode::Return)) {
        ExecuteEvents::Execute<ISubmitHandler>(selected, data, [](ISubmitHandler& h, BaseEventData& d) { h.OnSubmit(d); });
      }
      // The submit handler may have cleared or changed the selection, so it is read again and
      // cancel goes to whatever is selected now.
      if (SceneNode* still = selected_.Get(); still != nullptr && input.GetKeyDown(KeyCode::Escape)) {
        ExecuteEvents::Execute<ICancelHandler>(still, data, [](ICancelHandler& h, BaseEventData& d) { h.OnCancel(d); });
      }
    }
  }
}

void EventSystem::ProcessPointer(PointerEventData& data, bool pressed, bool released, bool touch) {
  // The press step comes first because it sets pointerPress and pointerDrag, which the drag step
  // reads in the same frame.
  ProcessPress(data, pressed, released);
  if (!released || !touch) {
    ProcessMove(data);
    ProcessDrag(data);
  } else {
    // A lifted touch leaves whatever it was over; the primary pointer stays where it is.
    HandlePointerExitAndEnter(data, nullptr);
  }
}

void EventSystem::ProcessPress(PointerEventData& data, bool pressed, bool released) {
  SceneNode* over = data.pointerCurrentRaycast.gameObject.Get();
  if (pressed) {
    // Starts the gesture afresh. The threshold is switched on before OnInitializePotentialDrag is
    // sent, so a handler there can turn it off and have the drag begin with the first movement.
    data.eligibleForClick = true;
    data.delta = {};
    data.dragging = false;
    data.useDragThreshold = true;
    data.pressPosition = data.position;
    data.pointerPressRaycast = data.pointerCurrentRaycast;
    // A press on something that cannot be selected clears the selection.
    if (ExecuteEvents::GetEventHandler<ISelectHandler>(over) != selected_.Get()) SetSelectedGameObject(nullptr, &data);
    // A touch can press a node without having hovered over it, so enter events are sent before the
    // pointer-down event.
    if (data.pointerEnter.Get() != over) HandlePointerExitAndEnter(data, over);

    SceneNode* newPressed =
        ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(over, data, [](IPointerDownHandler& h, PointerEventData& d) { h.OnPointerDown(d); });
    // When nothing takes the pointer-down event, the click handler is remembered as the pressed
    // node. Otherwise a node that handles only clicks could never match on release.
    if (newPressed == nullptr) newPressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
    const float now = static_cast<float>(Runtime::Current()->Time().unscaledTime);
    // A repeat click needs the same node and less than 0.3 seconds between presses: presses at 1.0
    // and 1.2 count 1 and 2, and one at 1.6 starts again at 1.
    if (newPressed != nullptr && newPressed == data.lastPress.Get() && now - data.clickTime < 0.3f) {
      ++data.clickCount;
    } else {
      data.clickCount = 1;
    }
    data.clickTime = now;
    data.pointerPress = newPressed;
    data.rawPointerPress = over;
    // The drag target is chosen here and kept for the whole gesture, even when the pointer moves
    // off it.
    data.pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(over);
    if (SceneNode* drag = data.pointerDrag.Get()) {
      ExecuteEvents::Execute<IInitializePotentialDragHandler>(
          drag, data, [](IInitializePotentialDragHandler& h, PointerEventData& d) { h.OnInitializePotentialDrag(d); });
    }
  }
  if (released) {
    // The up event goes to the node that was pressed, wherever the pointer is now. A click also
    // needs the node under the pointer to lead to that same node, so pressing a button and letting
    // go elsewhere sends up but no click.
    ExecuteEvents::Execute<IPointerUpHandler>(data.pointerPress.Get(), data,
                                              [](IPointerUpHandler& h, PointerEventData& d) { h.OnPointerUp(d); });
    SceneNode* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
    SceneNode* press = data.pointerPress.Get();
    if (press != nullptr && press == clickHandler && data.eligibleForClick) {
      ExecuteEvents::Execute<IPointerClickHandler>(press, data,
                                                   [](IPointerClickHandler& h, PointerEventData& d) { h.OnPointerClick(d); });
    } else if (data.pointerDrag && data.dragging) {
      ExecuteEvents::ExecuteHierarchy<IDropHandler>(over, data, [](IDropHandler& h, PointerEventData& d) { h.OnDrop(d); });
    }
    data.eligibleForClick = false;
    // Saved before pointerPress is reset, as the next press compares against it to count clicks.
    data.lastPress = data.pointerPress;
    data.pointerPress.Reset();
    data.rawPointerPress.Reset();
    // The end of the drag follows the drop, and dragging is cleared only after both, so their
    // handlers still see it as true.
    if (SceneNode* drag = data.pointerDrag.Get(); drag != nullptr && data.dragging) {
      ExecuteEvents::Execute<IEndDragHandler>(drag, data, [](IEndDragHandler& h, PointerEventData& d) { h.OnEndDrag(d); });
    }
    data.dragging = false;
    data.pointerDrag.Reset();
    if (over != data.pointerEnter.Get()) {
      // Leaves the whole old chain and enters the new one from scratch, shared ancestors included,
      // unlike a plain move, which keeps those entered.
      HandlePointerExitAndEnter(data, nullptr);
      HandlePointerExitAndEnter(data, over);
    }
  }
}

void EventSystem::ProcessMove(PointerEventData& data) {
  HandlePointerExitAndEnter(data, data.pointerCurrentRaycast.gameObject.Get());
}

void EventSystem::ProcessDrag(PointerEventData& data) {
  SceneNode* drag = data.pointerDrag.Get();
  if (!data.IsPointerMoving() || drag == nullptr) return;
  if (!data.dragging) {
    const float threshold = static_cast<float>(pixelDragThreshold);
    // Compares squares, which avoids a square root. With a threshold of 10, a move of (6, 8) gives
    // 100 against 100 and starts the drag.
    const bool far = !data.useDragThreshold || (data.pressPosition - data.position).SqrMagnitude() >= threshold * threshold;
    if (!far) return;
    ExecuteEvents::Execute<IBeginDragHandler>(drag, data, [](IBeginDragHandler& h, PointerEventData& d) { h.OnBeginDrag(d); });
    // Set after OnBeginDrag, so that handler still sees dragging as false.
    data.dragging = true;
    data.eligibleForClick = false;  // a press that turned into a drag clicks nothing
  }
  // When a different node was pressed, such as a button inside a scrolling area, it gets its up
  // event now and is forgotten, so the release does not send a second one. If the pressed node is
  // also the drag target, it stays pressed until the release.
  if (SceneNode* press = data.pointerPress.Get(); press != nullptr && press != data.pointerDrag.Get()) {
    ExecuteEvents::Execute<IPointerUpHandler>(press, data, [](IPointerUpHandler& h, PointerEventData& d) { h.OnPointerUp(d); });
    data.eligibleForClick = false;
    data.pointerPress.Reset();
    data.rawPointerPress.Reset();
  }
  // Read from the handle again, because the handlers above may have destroyed the drag target.
  ExecuteEvents::Execute<IDragHandler>(data.pointerDrag.Get(), data, [](IDragHandler& h, PointerEventData& d) { h.OnDrag(d); });
}

void EventSystem::HandlePointerExitAndEnter(PointerEventData& data, SceneNode* newEnter) {
  auto exit = [&data](SceneNode* node) {
    ExecuteEvents::Execute<IPointerExitHandler>(node, data, [](IPointerExitHandler& h, PointerEventData& d) { h.OnPointerExit(d); });
  };
  auto enter = [&data](SceneNode* node) {
    ExecuteEvents::Execute<IPointerEnterHandler>(node, data, [](IPointerEnterHandler& h, PointerEventData& d) { h.OnPointerEnter(d); });
  };
  SceneNode* current = data.pointerEnter.Get();
  // The entered node may have been destroyed while its ancestors are still in hovered, so this
  // path also serves a null current node: the nodes still alive get their exit events before the
  // new chain is entered.
  if (newEnter == nullptr || current == nullptr) {
    const std::vector<Handle<SceneNode>> hovered = std::move(data.hovered);
    data.hovered.clear();
    for (const Handle<SceneNode>& node : hovered) exit(node.Get());
    if (newEnter == nullptr) {
      data.pointerEnter.Reset();
      return;
    }
    current = nullptr;
  }
  if (current == newEnter) return;
  // The nearest common ancestor stays entered.
  SceneNode* common = nullptr;
  for (SceneNode* a = current; a != nullptr && common == nullptr; a = a->Parent()) {
    if (newEnter->IsChildOf(a)) common = a;
  }
  // Moving from A/B/C to A/D exits C and then B, and later enters D; A is common to both and hears
  // nothing. With no common ancestor, both chains are walked up to their roots.
  for (SceneNode* node = current; node != nullptr && node != common; node = node->Parent()) {
    exit(node);
    std::erase(data.hovered, Handle<SceneNode>(node));
  }
  // pointerEnter and hovered are brought up to date before an enter handler runs, so handlers see
  // the new state.
  data.pointerEnter = newEnter;
  std::vector<SceneNode*> entered;
  for (SceneNode* node = newEnter; node != nullptr && node != common; node = node->Parent()) entered.push_back(node);
  // hovered stays innermost first.
  data.hovered.insert(data.hovered.begin(), entered.begin(), entered.end());
  for (SceneNode* node : entered) enter(node);
}

}  // namespace engine
