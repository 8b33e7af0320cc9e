// The event trigger: receives every UI event of its node through seventeen virtual slots
// and by default runs the entries configured for the event's type. Derived components
// (the game's listeners) override the slots they want. Main thread only.
#pragma once

#include "engine/ui/EventHandlers.h"
#include "engine/ui/UIBehaviour.h"

#include <vector>

namespace engine {

// Gives one component every UI event of its node. ExecuteEvents finds it by casting to the handler
// interface of the event and calls the matching slot; the slot passes its own constant of this
// enum and the data to the private Execute, which runs the entries in triggers whose eventID is
// equal. Overriding a slot replaces that step for its event alone.
enum class EventTriggerType {
  PointerEnter = 0,
  PointerExit = 1,
  Drag = 2,
  Drop = 3,
  PointerDown = 4,
  PointerUp = 5,
  PointerClick = 6,
  Select = 7,
  Deselect = 8,
  Scroll = 9,
  Move = 10,
  UpdateSelected = 11,
  InitializePotentialDrag = 12,
  BeginDrag = 13,
  EndDrag = 14,
  Submit = 15,
  Cancel = 16,
};

// ExecuteEvents picks a node by the interfaces its components have, not by what they do with the
// event. While active and enabled, this component therefore makes its node the nearest handler for
// every event type, even with triggers empty: a scroll over it stops here and doesn't reach a
// scroll handler on a parent.
class EventTrigger : public UIBehaviour,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IDragHandler,
                     public IDropHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public ISelectHandler,
                     public IDeselectHandler,
                     public IScrollHandler,
                     public IMoveHandler,
                     public IUpdateSelectedHandler,
                     public IInitializePotentialDragHandler,
                     public IBeginDragHandler,
                     public IEndDragHandler,
                     public ISubmitHandler,
                     public ICancelHandler {
 public:
  // An entry whose eventID is left unset answers clicks. Several entries may share a type.
  struct Entry {
    EventTriggerType eventID = EventTriggerType::PointerClick;
    UIEvent<BaseEventData&> callback;
  };
  // Run in order for each event of their type.
  std::vector<Entry> triggers;

  // The slots, in this order; each runs the entries of its type.
  void OnPointerEnter(PointerEventData& data) override { Execute(EventTriggerType::PointerEnter, data); }
  void OnPointerExit(PointerEventData& data) override { Execute(EventTriggerType::PointerExit, data); }
  void OnDrag(PointerEventData& data) override { Execute(EventTriggerType::Drag, data); }
  void OnDrop(PointerEventData& data) override { Execute(EventTriggerType::Drop, data); }
  void OnPointerDown(PointerEventData& data) override { Execute(EventTriggerType::PointerDown, data); }
  void OnPointerUp(PointerEventData& data) override { Execute(EventTriggerType::PointerUp, data); }
  void OnPointerClick(PointerEventData& data) override { Execute(EventTriggerType::PointerClick, data); }
  void OnSelect(BaseEventData& data) override { Execute(EventTriggerType::Select, data); }
  void OnDeselect(BaseEventData& data) override { Execute(EventTriggerType::Deselect, data); }
  void OnScroll(PointerEventData& data) override { Execute(EventTriggerType::Scroll, data); }
  // The axis data goes on as BaseEventData, as the pointer data does in the pointer slots, so a
  // callback that needs the derived fields must cast back.
  void OnMove(AxisEventData& data) override { Execute(EventTriggerType::Move, data); }
  void OnUpdateSelected(BaseEventData& data) override { Execute(EventTriggerType::UpdateSelected, data); }
  void OnInitializePotentialDrag(PointerEventData& data) override {
    Execute(EventTriggerType::InitializePotentialDrag, data);
  }
  void OnBeginDrag(PointerEventData& data) override { Execute(EventTriggerType::BeginDrag, data); }
  void OnEndDrag(PointerEventData& data) override { Execute(EventTriggerType::EndDrag, data); }
  void OnSubmit(BaseEventData& data) override { Execute(EventTriggerType::Submit, data); }
  void OnCancel(BaseEventData& data) override { Execute(EventTriggerType::Cancel, data); }

  std::string_view TypeName() const override { return "EventTrigger"; }

 private:
  // With entries for click, enter and click, a click runs the first and the third. All get the
  // same data object, so what one callback changes in it the next one sees.
  void Execute(EventTriggerType id, BaseEventData& data) {
    // The size is read again on each turn, since a callback can change the list.
    for (std::size_t i = 0; i < triggers.size(); ++i) {
      if (triggers[i].eventID == id) triggers[i].callback.Invoke(data);
    }
  }
};

}  // namespace engine
