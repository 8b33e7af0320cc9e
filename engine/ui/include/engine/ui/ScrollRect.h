// The scroll view: moves its content inside its viewport by drags, scroll wheel and code.
// Positions are in the viewport's space: the bounds of the content (its rect corners in
// viewport space, grown to the viewport where smaller, as the content's pivot places it)
// against the viewport's rect. The normalized position along an axis is
//   (view.min - content.min) / (content.size - view.size)
// (when the content is not larger: 1 when the view lies past the content's minimum, else
// 0); writing it moves the content. In LateUpdate, when not dragging: Elastic springs the
// content back inside the bounds by a smooth damp over `elasticity` seconds, Clamped snaps
// it back, and with inertia the velocity carries it on and decays by
// decelerationRate^dt; then onValueChanged fires once when the content's anchored position
// or the content or view bounds changed since the previous LateUpdate. Drags and setters
// only move the content: value changes surface at the next LateUpdate (a disabled scroll
// view has none). Dragging moves the content by the pointer's travel since the drag began,
// in the viewport's space, rubber-banded beyond the bounds when Elastic. Time is unscaled.
// Main thread only.
#pragma once

#include "engine/ui/EventHandlers.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UIBehaviour.h"

namespace engine {

class ScrollRect : public UIBehaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };
  enum class ScrollbarVisibility { Permanent = 0, AutoHide = 1, AutoHideAndExpandViewport = 2 };
  // The axis-aligned box of the content or the view, in the viewport's space.
  struct Bounds {
    Vector2 min, max;
    Vector2 Size() const { return max - min; }
    Vector2 Center() const { return (min + max) * 0.5f; }
    friend bool operator==(const Bounds&, const Bounds&) = default;
  };

  RectTransform* Content() const { return content_.Get(); }
  void SetContent(RectTransform* content) { content_.Set(content); }
  // The viewport, or the scroll view's own rect when none is set.
  RectTransform* Viewport() const;
  void SetViewport(RectTransform* viewport) { viewport_.Set(viewport); }
  bool Horizontal() const { return horizontal_; }
  void SetHorizontal(bool value) { horizontal_ = value; }
  bool Vertical() const { return vertical_; }
  void SetVertical(bool value) { vertical_ = value; }
  MovementType GetMovementType() const { return movementType_; }
  void SetMovementType(MovementType type) { movementType_ = type; }
  float Elasticity() const { return elasticity_; }
  void SetElasticity(float value) { elasticity_ = value; }
  bool Inertia() const { return inertia_; }
  void SetInertia(bool value) { inertia_ = value; }
  float DecelerationRate() const { return decelerationRate_; }
  void SetDecelerationRate(float value) { decelerationRate_ = value; }
  float ScrollSensitivity() const { return scrollSensitivity_; }
  void SetScrollSensitivity(float value) { scrollSensitivity_ = value; }
  Scrollbar* HorizontalScrollbar() const { return horizontalScrollbar_.Get(); }
  void SetHorizontalScrollbar(Scrollbar* scrollbar);
  Scrollbar* VerticalScrollbar() const { return verticalScrollbar_.Get(); }
  void SetVerticalScrollbar(Scrollbar* scrollbar);
  ScrollbarVisibility HorizontalScrollbarVisibility() const { return horizontalVisibility_; }
  void SetHorizontalScrollbarVisibility(ScrollbarVisibility value) { horizontalVisibility_ = value; }
  ScrollbarVisibility VerticalScrollbarVisibility() const { return verticalVisibility_; }
  void SetVerticalScrollbarVisibility(ScrollbarVisibility value) { verticalVisibility_ = value; }
  // The gap between a scrollbar that expands the viewport and the viewport.
  float HorizontalScrollbarSpacing() const { return horizontalSpacing_; }
  void SetHorizontalScrollbarSpacing(float value) { horizontalSpacing_ = value; }
  float VerticalScrollbarSpacing() const { return verticalSpacing_; }
  void SetVerticalScrollbarSpacing(float value) { verticalSpacing_ = value; }
  // In viewport units per second.
  Vector2 Velocity() const { return *velocity_; }
  void SetVelocity(Vector2 velocity) { *velocity_ = velocity; }
  bool Dragging() const { return *dragging_; }

  Vector2 NormalizedPosition() const { return {HorizontalNormalizedPosition(), VerticalNormalizedPosition()}; }
  void SetNormalizedPosition(Vector2 value);
  float HorizontalNormalizedPosition() const;
  void SetHorizontalNormalizedPosition(float value) { SetNormalizedPositionOnAxis(value, 0); }
  float VerticalNormalizedPosition() const;
  void SetVerticalNormalizedPosition(float value) { SetNormalizedPositionOnAxis(value, 1); }

  // The bounds as they are now.
  Bounds ContentBounds() const;
  Bounds ViewBounds() const;
  // Stops the movement (velocity 0).
  void StopMovement() { *velocity_ = {}; }

  // Fired from LateUpdate with the normalized position (see above).
  UIEvent<Vector2> onValueChanged;

  // The drag and scroll handling; derived scroll views override and call these.
  void OnInitializePotentialDrag(PointerEventData& data) override;
  void OnBeginDrag(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnEndDrag(PointerEventData& data) override;
  void OnScroll(PointerEventData& data) override;

  // Template fields: "content", "viewport", "horizontalScrollbar", "verticalScrollbar"
  // (paths), "horizontal", "vertical", "movementType", "elasticity", "inertia",
  // "decelerationRate", "scrollSensitivity", "horizontalScrollbarVisibility",
  // "verticalScrollbarVisibility", "horizontalScrollbarSpacing", "verticalScrollbarSpacing".
  void ReadFields(FieldReader& reader);
  void VisitReferences(ReferenceVisitor& visitor) override;
  std::string_view TypeName() const override { return "ScrollRect"; }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;
  // Moves the content to `position` (anchored), on the enabled axes only.
  virtual void SetContentAnchoredPosition(Vector2 position);
  void SetNormalizedPositionOnAxis(float value, int axis);

 private:
  // How far the content must move (on the enabled axes) to lie within the bounds after a
  // further move of `delta`.
  Vector2 CalculateOffset(const Bounds& view, const Bounds& content, Vector2 delta) const;
  void UpdateScrollbars(Vector2 offset);
  void UpdateScrollbarVisibility();
  void UpdatePrevData();
  void OnScrollbarValue(int axis, float value);
  void ListenToScrollbars();

  ComponentRef<RectTransform> content_;
  ComponentRef<RectTransform> viewport_;
  bool horizontal_ = true;
  bool vertical_ = true;
  MovementType movementType_ = MovementType::Elastic;
  float elasticity_ = 0.1f;
  bool inertia_ = true;
  float decelerationRate_ = 0.135f;
  float scrollSensitivity_ = 1;
  ComponentRef<Scrollbar> horizontalScrollbar_;
  ComponentRef<Scrollbar> verticalScrollbar_;
  ScrollbarVisibility horizontalVisibility_ = ScrollbarVisibility::Permanent;
  ScrollbarVisibility verticalVisibility_ = ScrollbarVisibility::Permanent;
  float horizontalSpacing_ = 0;
  float verticalSpacing_ = 0;

  struct State {
    Vector2 velocity;
    bool dragging = false;
    bool scrolling = false;
    Vector2 pointerStartLocalCursor;
    Vector2 contentStartPosition;
    bool hasPrev = false;
    Vector2 prevPosition;
    Bounds prevContentBounds;
    Bounds prevViewBounds;
    Handle<Scrollbar> listenedHorizontal, listenedVertical;
    UIEvent<float>::Token horizontalToken, verticalToken;
  };
  Transient<Vector2> velocity_;
  Transient<bool> dragging_;
  Transient<State> state_;
};

}  // namespace engine
