/*
 * Tracks whether a control is pressed, hovered or selected, reduces that to one visual state and
 * fades the target graphic to its colour; buttons add an action on click or submit. Handlers
 * change a flag first and then call ApplyTransition, which derives the state anew. Selection goes
 * through the event system, and hasSelection_ follows it in OnSelect and OnDeselect.
 */
#include "engine/ui/Selectable.h"

#include "engine/ui/EventSystem.h"

namespace engine {

void Selectable::SetInteractable(bool value) {
  if (value == interactable_) return;
  interactable_ = value;
  // A disabled control gives up the selection, but only its own, so another control's selection is
  // not cleared.
  if (!value && *hasSelection_ && World::Current() != nullptr) EventSystem::Current().SetSelectedGameObject(nullptr);
  ApplyTransition();
}

void Selectable::SetColors(const ColorBlock& colors) {
  colors_ = colors;
  ApplyTransition();
}

// The order of the tests is the priority: a control both selected and hovered shows as Selected,
// and while pressed as Pressed.
Selectable::SelectionState Selectable::CurrentSelectionState() const {
  if (!IsInteractable()) return SelectionState::Disabled;
  if (*pointerDown_) return SelectionState::Pressed;
  if (*hasSelection_) return SelectionState::Selected;
  if (*pointerInside_) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

void Selectable::ApplyTransition() {
  Graphic* target = TargetGraphic();
  if (transition_ != Transition::ColorTint || target == nullptr) return;
  Color tint = colors_.normalColor;
  switch (CurrentSelectionState()) {
    case SelectionState::Normal: tint = colors_.normalColor; break;
    case SelectionState::Highlighted: tint = colors_.highlightedColor; break;
    case SelectionState::Pressed: tint = colors_.pressedColor; break;
    case SelectionState::Selected: tint = colors_.selectedColor; break;
    case SelectionState::Disabled: tint = colors_.disabledColor; break;
  }
  // The multiplier scales alpha along with the colour channels.
  const float m = colors_.colorMultiplier;
  target->CrossFadeColor({tint.r * m, tint.g * m, tint.b * m, tint.a * m}, colors_.fadeDuration, true, true);
}

void Selectable::Select() {
  if (World::Current() == nullptr || !IsInteractable()) return;
  EventSystem& system = EventSystem::Current();
  // Does not start a selection change while another is still in progress.
  if (!system.AlreadySelecting()) system.SetSelectedGameObject(Node());
}

void Selectable::OnPointerDown(PointerEventData& data) {
  if (data.button != InputButton::Left || !IsInteractable()) return;
  // Selection comes before the pressed flag, so the last transition of this call is the one to
  // Pressed.
  if (data.eventSystem != nullptr) data.eventSystem->SetSelectedGameObject(Node(), &data);
  *pointerDown_ = true;
  ApplyTransition();
}

// Does not ask whether the control is interactable, so one disabled while held still loses its
// pressed flag.
void Selectable::OnPointerUp(PointerEventData& data) {
  if (data.button != InputButton::Left) return;
  *pointerDown_ = false;
  ApplyTransition();
}

void Selectable::OnPointerEnter(PointerEventData&) {
  *pointerInside_ = true;
  ApplyTransition();
}

void Selectable::OnPointerExit(PointerEventData&) {
  *pointerInside_ = false;
  ApplyTransition();
}

void Selectable::OnSelect(BaseEventData&) {
  *hasSelection_ = true;
  ApplyTransition();
}

void Selectable::OnDeselect(BaseEventData&) {
  *hasSelection_ = false;
  ApplyTransition();
}

void Selectable::OnDisable() {
  *pointerDown_ = false;
  *pointerInside_ = false;
  // The flag and the event system must agree before the selection is cleared, which protects a
  // selection that has already moved elsewhere.
  if (*hasSelection_ && World::Current() != nullptr &&
      EventSystem::Current().CurrentSelectedGameObject() == Node()) {
    EventSystem::Current().SetSelectedGameObject(nullptr);
  }
  *hasSelection_ = false;
}

// The colour multiplier and fade duration are not read and keep the values they have.
void Selectable::ReadFields(FieldReader& reader) {
  reader.Read("interactable", interactable_);
  reader.Read("transition", transition_);
  reader.Read("targetGraphic", targetGraphic_);
  reader.Read("normalColor", colors_.normalColor);
  reader.Read("highlightedColor", colors_.highlightedColor);
  reader.Read("pressedColor", colors_.pressedColor);
  reader.Read("selectedColor", colors_.selectedColor);
  reader.Read("disabledColor", colors_.disabledColor);
}

void Selectable::VisitReferences(ReferenceVisitor& visitor) { visitor(targetGraphic_); }

void Button::OnPointerClick(PointerEventData& data) {
  if (data.button != InputButton::Left || !IsInteractable()) return;
  onClick.Invoke();
}

void Button::OnSubmit(BaseEventData&) {
  if (!IsInteractable()) return;
  onClick.Invoke();
}

}  // namespace engine
