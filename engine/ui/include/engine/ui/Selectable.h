// Selectable: the base of the controls (button, slider, scrollbar, input field,
// drop-down): interactable or not, selected on press, and tinting its target graphic by
// state (normal, highlighted under the pointer, pressed, selected, disabled) at once.
// Button: a selectable that raises onClick on a click with the primary button or on
// submit. Main thread only.
#pragma once

#include "engine/FieldReader.h"
#include "engine/References.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UIBehaviour.h"

namespace engine {

struct ColorBlock {
  Color normalColor = Color::White();
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color selectedColor{0.96f, 0.96f, 0.96f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1;
  float fadeDuration = 0.1f;
};

class Selectable : public UIBehaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
 public:
  enum class Transition { None = 0, ColorTint = 1 };
  enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Selected = 3, Disabled = 4 };

  bool Interactable() const { return interactable_; }
  void SetInteractable(bool value);
  // Interactable and active.
  bool IsInteractable() const { return interactable_ && IsActive(); }
  Graphic* TargetGraphic() const { return targetGraphic_.Get(); }
  void SetTargetGraphic(Graphic* graphic) { targetGraphic_.Set(graphic); }
  Transition GetTransition() const { return transition_; }
  void SetTransition(Transition transition) { transition_ = transition; }
  const ColorBlock& Colors() const { return colors_; }
  void SetColors(const ColorBlock& colors);
  SelectionState CurrentSelectionState() const;
  // Makes it the event system's selection.
  void Select();

  void OnPointerDown(PointerEventData& data) override;
  void OnPointerUp(PointerEventData& data) override;
  void OnPointerEnter(PointerEventData& data) override;
  void OnPointerExit(PointerEventData& data) override;
  void OnSelect(BaseEventData& data) override;
  void OnDeselect(BaseEventData& data) override;

  // Template fields: "interactable", "transition", "targetGraphic" (a path to a node with
  // a graphic), "normalColor", "highlightedColor", "pressedColor", "selectedColor",
  // "disabledColor".
  void ReadFields(FieldReader& reader);
  void VisitReferences(ReferenceVisitor& visitor) override;

 protected:
  void OnEnable() override { ApplyTransition(); }
  void OnDisable() override;
  void ApplyTransition();

 private:
  bool interactable_ = true;
  Transition transition_ = Transition::ColorTint;
  ColorBlock colors_;
  ComponentRef<Graphic> targetGraphic_;
  Transient<bool> pointerDown_;
  Transient<bool> pointerInside_;
  Transient<bool> hasSelection_;
};

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  UIEvent<> onClick;

  void OnPointerClick(PointerEventData& data) override;
  void OnSubmit(BaseEventData& data) override;

  std::string_view TypeName() const override { return "Button"; }
};

}  // namespace engine
