// The handler interfaces that UI components implement to receive events, and
// ExecuteEvents, which delivers an event to the handlers on a node or on the nearest node
// up the hierarchy that has one. A handler that is a behaviour takes events only while
// active and enabled. Main thread only.
#pragma once

#include "engine/SceneNode.h"
#include "engine/ui/EventData.h"

namespace engine {

class IEventSystemHandler {
 public:
  virtual ~IEventSystemHandler() = default;
};

#define BRINDLE_UI_HANDLER(Interface, Method, Data)     \
  class Interface : public virtual IEventSystemHandler { \
   public:                                               \
    virtual void Method(Data& eventData) = 0;            \
  }

BRINDLE_UI_HANDLER(IPointerEnterHandler, OnPointerEnter, PointerEventData);
BRINDLE_UI_HANDLER(IPointerExitHandler, OnPointerExit, PointerEventData);
BRINDLE_UI_HANDLER(IPointerDownHandler, OnPointerDown, PointerEventData);
BRINDLE_UI_HANDLER(IPointerUpHandler, OnPointerUp, PointerEventData);
BRINDLE_UI_HANDLER(IPointerClickHandler, OnPointerClick, PointerEventData);
BRINDLE_UI_HANDLER(IInitializePotentialDragHandler, OnInitializePotentialDrag, PointerEventData);
BRINDLE_UI_HANDLER(IBeginDragHandler, OnBeginDrag, PointerEventData);
BRINDLE_UI_HANDLER(IDragHandler, OnDrag, PointerEventData);
BRINDLE_UI_HANDLER(IEndDragHandler, OnEndDrag, PointerEventData);
BRINDLE_UI_HANDLER(IDropHandler, OnDrop, PointerEventData);
BRINDLE_UI_HANDLER(IScrollHandler, OnScroll, PointerEventData);
BRINDLE_UI_HANDLER(IUpdateSelectedHandler, OnUpdateSelected, BaseEventData);
BRINDLE_UI_HANDLER(ISelectHandler, OnSelect, BaseEventData);
BRINDLE_UI_HANDLER(IDeselectHandler, OnDeselect, BaseEventData);
BRINDLE_UI_HANDLER(IMoveHandler, OnMove, AxisEventData);
BRINDLE_UI_HANDLER(ISubmitHandler, OnSubmit, BaseEventData);
BRINDLE_UI_HANDLER(ICancelHandler, OnCancel, BaseEventData);

#undef BRINDLE_UI_HANDLER

class ExecuteEvents {
 public:
  ExecuteEvents() = delete;

  // Calls `call(handler, data)` on every live handler of type Handler on `node`, in
  // component order. Returns whether there was one. A null or destroyed node has none.
  template <class Handler, class Data, class Call>
  static bool Execute(SceneNode* node, Data& data, Call&& call) {
    if (!IsAlive(node)) return false;
    const Handle<SceneNode> alive(node);
    bool any = false;
    for (std::size_t i = 0; alive && i < node->ComponentCount(); ++i) {
      Component* component = node->ComponentAt(i);
      auto* handler = dynamic_cast<Handler*>(component);
      if (handler == nullptr || !IsLiveHandler(component)) continue;
      any = true;
      call(*handler, data);
    }
    return any;
  }
  // Whether `node` has a live handler of type Handler.
  template <class Handler>
  static bool CanHandleEvent(const SceneNode* node) {
    if (!IsAlive(node)) return false;
    for (std::size_t i = 0; i < node->ComponentCount(); ++i) {
      Component* component = node->ComponentAt(i);
      if (dynamic_cast<Handler*>(component) != nullptr && IsLiveHandler(component)) return true;
    }
    return false;
  }
  // The nearest node from `node` up that can handle Handler, or null.
  template <class Handler>
  static SceneNode* GetEventHandler(SceneNode* node) {
    for (SceneNode* up = node; up != nullptr; up = up->Parent()) {
      if (CanHandleEvent<Handler>(up)) return up;
    }
    return nullptr;
  }
  // Executes on the nearest node from `node` up that handles Handler and returns it, or
  // null when none does.
  template <class Handler, class Data, class Call>
  static SceneNode* ExecuteHierarchy(SceneNode* node, Data& data, Call&& call) {
    SceneNode* target = GetEventHandler<Handler>(node);
    if (target != nullptr) Execute<Handler>(target, data, call);
    return target;
  }

 private:
  static bool IsLiveHandler(const Component* component) {
    if (component->IsDestroyed()) return false;
    const auto* behaviour = dynamic_cast<const Behaviour*>(component);
    return behaviour == nullptr || behaviour->IsActiveAndEnabled();
  }
};

}  // namespace engine
