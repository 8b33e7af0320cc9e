/*
 * Forwards pointer, drag and selection events on a node to optional callbacks, and adds a long
 * tap. OnPointerDown starts the LongTap routine, which counts down while the press lasts; leaving
 * the node or releasing ends it. The flags in state_ link the handlers, so that a long tap or a
 * drag in progress suppresses the click.
 */
#include "ui/UiEventListener.h"

#include "core/ComponentExtensions.h"
#include "engine/Application.h"

UiEventListener* UiEventListener::Get(engine::SceneNode* go) { return SceneNode_Behaviour::GetOrCreateComponent<UiEventListener>(go); }

void UiEventListener::OnPointerEnter(engine::PointerEventData& data) {
  if (onEnter) onEnter(Node(), data);
}

void UiEventListener::OnPointerExit(engine::PointerEventData& data) {
  if (onExit) onExit(Node(), data);
  state_->_isDown = false;  // the long-tap routine ends at its next step without firing
}

void UiEventListener::OnDrag(engine::PointerEventData& data) {
  if (onDrag) onDrag(Node(), data);
}

void UiEventListener::OnPointerDown(engine::PointerEventData& data) {
  // Cleared on press rather than on release, because OnPointerClick still needs it after
  // OnPointerUp.
  state_->_isInLongTap = false;
  state_->_isDown = true;
  if (onDown) onDown(Node(), data);
  if (onLongTap && LongTapTime > 0) {
    // At most one countdown runs; a leftover one would fire for the new press, since _isDown is
    // true again.
    if (state_->_longTapRoutine) StopRoutine(state_->_longTapRoutine);
    state_->_longTapRoutine = {};
    state_->_longTapRoutine = StartRoutine(LongTap(LongTapTime, data));
  }
}

// Takes the event data by value because the routine outlives the handler that received the
// reference.
engine::Routine UiEventListener::LongTap(float remaining, engine::PointerEventData data) {
  while (remaining > 0 && state_->_isDown) {
    // Takes one fixed step off per frame: 0.5 with a step of 0.02 lasts about 25 frames, whatever
    // the frame rate.
    remaining -= engine::Time::FixedDeltaTime();
    co_await engine::NextFrame{};
  }
  // A press that ended early leaves remaining above 0 and does not fire.
  if (remaining <= 0 && onLongTap) {
    state_->_isInLongTap = true;
    onLongTap(Node(), data);
  }
  state_->_longTapRoutine = {};
}

void UiEventListener::OnPointerUp(engine::PointerEventData& data) {
  if (state_->_longTapRoutine) StopRoutine(state_->_longTapRoutine);
  state_->_longTapRoutine = {};
  if (onUp) onUp(Node(), data);
  state_->_isDown = false;
}

void UiEventListener::OnPointerClick(engine::PointerEventData&) {
  if (onClick && !state_->_isInDrag && !state_->_isInLongTap) onClick(Node());
}

void UiEventListener::OnSelect(engine::BaseEventData&) {
  if (onSelect) onSelect(Node());
}

void UiEventListener::OnScroll(engine::PointerEventData& data) {
  if (onScroll) onScroll(Node(), data);
}

void UiEventListener::OnUpdateSelected(engine::BaseEventData&) {
  if (onUpdateSelect) onUpdateSelect(Node());
}

void UiEventListener::OnBeginDrag(engine::PointerEventData& data) {
  state_->_isInDrag = true;
  if (onDragBegin) onDragBegin(Node(), data);
}

void UiEventListener::OnEndDrag(engine::PointerEventData& data) {
  state_->_isInDrag = false;
  if (onDragEnd) onDragEnd(Node(), data);
}

void UiEventListener::OnSubmit(engine::BaseEventData&) {
  if (onSubmit) onSubmit(Node());
}

void UiEventListener::OnDestroy() {
  // Dropping the callbacks also releases whatever they captured.
  onClick = nullptr;
  onDown = nullptr;
  onDrag = nullptr;
  onDragBegin = nullptr;
  onDragEnd = nullptr;
  onEnter = nullptr;
  onExit = nullptr;
  onScroll = nullptr;
  onSelect = nullptr;
  onUp = nullptr;
  onUpdateSelect = nullptr;
  onSubmit = nullptr;
  onLongTap = nullptr;
}
