// The full input listener of a UI node: every pointer, drag, selection, scroll and submit
// event of its node becomes a call of a delegate field (null fields are skipped), and a
// press held for LongTapTime becomes a long tap. It takes twelve of the event trigger's
// slots (the others keep the trigger's configured entries). The long-tap routine starts
// on a press when onLongTap is set and LongTapTime > 0; its first step runs at once and
// each step, one a frame while the pointer is held, subtracts the engine's fixed time
// step, so the tap comes after a fixed count of frames whatever the frame rate; it fires
// at or below 0. A release or an exit before then ends it without firing; a long tap, or
// a drag in progress, swallows the click that follows. Destroying the node clears all
// thirteen delegates. Main thread only.
#pragma once

#include "engine/FieldReader.h"
#include "engine/Routine.h"
#include "engine/SceneNode.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventTrigger.h"

#include <functional>

class UiEventListener : public engine::EventTrigger {
 public:
  // The script host converts script functions into these.
  using VoidDelegate = std::function<void(engine::SceneNode* go)>;
  using PointerDelegate = std::function<void(engine::SceneNode* go, engine::PointerEventData& data)>;

  // The node's listener, added when it has none; null for a missing node.
  static UiEventListener* Get(engine::SceneNode* go);
  void SetLongTapTime(float time) { LongTapTime = time; }

  VoidDelegate onClick;
  PointerDelegate onDown;
  PointerDelegate onDrag;
  PointerDelegate onDragBegin;
  PointerDelegate onDragEnd;
  PointerDelegate onEnter;
  PointerDelegate onExit;
  PointerDelegate onScroll;
  VoidDelegate onSelect;
  PointerDelegate onUp;
  VoidDelegate onUpdateSelect;
  VoidDelegate onSubmit;
  PointerDelegate onLongTap;
  // Seconds of fixed steps a press is held before the long tap.
  float LongTapTime = 0.5f;

  void OnPointerEnter(engine::PointerEventData& data) override;
  void OnPointerExit(engine::PointerEventData& data) override;
  void OnDrag(engine::PointerEventData& data) override;
  void OnPointerDown(engine::PointerEventData& data) override;
  void OnPointerUp(engine::PointerEventData& data) override;
  void OnPointerClick(engine::PointerEventData& data) override;
  void OnSelect(engine::BaseEventData& data) override;
  void OnScroll(engine::PointerEventData& data) override;
  void OnUpdateSelected(engine::BaseEventData& data) override;
  void OnBeginDrag(engine::PointerEventData& data) override;
  void OnEndDrag(engine::PointerEventData& data) override;
  void OnSubmit(engine::BaseEventData& data) override;

  // Template fields: "LongTapTime".
  void ReadFields(engine::FieldReader& reader) { reader.Read("LongTapTime", LongTapTime); }
  std::string_view TypeName() const override { return "UiEventListener"; }

 protected:
  void OnDestroy() override;

 private:
  engine::Routine LongTap(float remaining, engine::PointerEventData data);

  struct State {
    engine::RoutineHandle _longTapRoutine;
    bool _isDown = false;
    bool _isInDrag = false;
    bool _isInLongTap = false;
  };
  engine::Transient<State> state_;
};
