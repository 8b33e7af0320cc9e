/*
 * Provides two draggable controls that show a value by moving the anchors of rectangles inside
 * their parents: one over a range from minimum to maximum, the other over 0 to 1 with a handle
 * that fills a fraction of the track. Pointer positions are taken into the parent's space, reduced
 * by the offset noted when the handle was grabbed, and turned into a value. Set limits the value,
 * redraws, and only then notifies.
 */
#include "engine/ui/Slider.h"

#include <cmath>

namespace engine {
namespace {

// The local point of `screen` in `rect`'s space, minus `offset`; false when it has none.
bool LocalCursor(const RectTransform* rect, Vector2 screen, Vector2& local) {
  return rect != nullptr && RectTransform::ScreenPointToLocalPointInRectangle(rect, screen, local);
}

// Changes one axis and leaves the other as it is. A null rectangle is accepted, so callers need
// not check for a missing fill or handle.
void SetAxisAnchors(RectTransform* rect, int axis, float min, float max) {
  if (rect == nullptr) return;
  Vector2 anchorMin = rect->AnchorMin();
  Vector2 anchorMax = rect->AnchorMax();
  anchorMin[axis] = min;
  anchorMax[axis] = max;
  rect->SetAnchorMin(anchorMin);
  rect->SetAnchorMax(anchorMax);
}

RectTransform* ParentRect(const RectTransform* rect) {
  return rect != nullptr && rect->Node() != nullptr ? RectTransform::Of(rect->Node()->Parent()) : nullptr;
}

}  // namespace

// --- Slider ---

void Slider::SetFillRect(RectTransform* rect) {
  fillRect_.Set(rect);
  UpdateVisuals();
}

void Slider::SetHandleRect(RectTransform* rect) {
  handleRect_.Set(rect);
  UpdateVisuals();
}

void Slider::SetDirection(Direction direction) {
  direction_ = direction;
  UpdateVisuals();
}

void Slider::SetMinValue(float value) {
  minValue_ = value;
  // Runs the stored value through Set again, since the new limit may exclude it.
  Set(value_, true);
}

void Slider::SetMaxValue(float value) {
  maxValue_ = value;
  Set(value_, true);
}

void Slider::SetWholeNumbers(bool value) {
  wholeNumbers_ = value;
  Set(value_, true);
}

// A value that is not finite becomes the minimum. The limits may be given in reverse order, so
// they are sorted before clamping; rounding comes last.
float Slider::ClampValue(float value) const {
  if (!std::isfinite(value)) value = minValue_;
  float clamped = Clamp(value, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
  if (wholeNumbers_) clamped = std::round(clamped);
  return clamped;
}

float Slider::NormalizedValue() const {
  if (minValue_ == maxValue_) return 0;
  return InverseLerp(minValue_, maxValue_, value_);
}

void Slider::Set(float value, bool notify) {
  const float clamped = ClampValue(value);
  if (clamped == value_) {
    // Redraws even for an unchanged value, because the range may have changed: 5 moves from 0.5 to
    // 0.25 when the maximum goes from 10 to 20.
    UpdateVisuals();
    return;
  }
  value_ = clamped;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(value_);
}

// The fill spans from the starting end to the value and the handle sits at the value. At 0.3 the
// fill covers 0..0.3, or 0.7..1 when reversed with the handle at 0.7.
void Slider::UpdateVisuals() {
  const float n = NormalizedValue();
  const int axis = Axis();
  if (Reversed()) {
    SetAxisAnchors(FillRect(), axis, 1 - n, 1);
    SetAxisAnchors(HandleRect(), axis, 1 - n, 1 - n);
  } else {
    SetAxisAnchors(FillRect(), axis, 0, n);
    SetAxisAnchors(HandleRect(), axis, n, n);
  }
}

void Slider::UpdateDrag(const PointerEventData& data) {
  // The track is the parent of the handle, or of the fill for a slider without a handle.
  RectTransform* container = HandleRect() != nullptr ? ParentRect(HandleRect()) : ParentRect(FillRect());
  Vector2 local;
  if (container == nullptr || !LocalCursor(container, data.position, local)) return;
  local -= *offset_;
  const Rect r = container->GetRect();
  const int axis = Axis();
  float n = InverseLerp(r.Min()[axis], r.Max()[axis], local[axis]);
  if (Reversed()) n = 1 - n;
  SetNormalizedValue(n);
}

void Slider::OnPointerDown(PointerEventData& data) {
  if (data.button != InputButton::Left || !IsInteractable()) return;
  Selectable::OnPointerDown(data);
  *offset_ = {};
  Vector2 local;
  // A press on the handle only notes the grab offset and leaves the value alone; a press elsewhere
  // moves the value there at once.
  if (HandleRect() != nullptr && RectTransform::RectangleContainsScreenPoint(HandleRect(), data.position) &&
      LocalCursor(HandleRect(), data.position, local)) {
    *offset_ = local - HandleRect()->GetRect().Center();  // keep the grab point under the pointer
  } else {
    UpdateDrag(data);
  }
}

void Slider::OnDrag(PointerEventData& data) {
  if (data.button != InputButton::Left || !IsInteractable()) return;
  UpdateDrag(data);
}

void Slider::OnEnable() {
  Selectable::OnEnable();
  // ReadFields stores the value unchecked, so it is brought into range here, without a
  // notification.
  value_ = ClampValue(value_);
  UpdateVisuals();
}

void Slider::ReadFields(FieldReader& reader) {
  Selectable::ReadFields(reader);
  reader.Read("fillRect", fillRect_);
  reader.Read("handleRect", handleRect_);
  reader.Read("direction", direction_);
  reader.Read("minValue", minValue_);
  reader.Read("maxValue", maxValue_);
  reader.Read("wholeNumbers", wholeNumbers_);
  reader.Read("value", value_);
}

void Slider::VisitReferences(ReferenceVisitor& visitor) {
  Selectable::VisitReferences(visitor);
  visitor(fillRect_, handleRect_);
}

// --- Scrollbar ---

void Scrollbar::SetHandleRect(RectTransform* rect) {
  handleRect_.Set(rect);
  UpdateVisuals();
}

void Scrollbar::SetDirection(Direction direction) {
  direction_ = direction;
  UpdateVisuals();
}

// Snaps to evenly spaced steps: with 5 steps, 0.4 * 4 = 1.6 rounds to 2 and gives 0.5. The stored
// value stays unsnapped.
float Scrollbar::Value() const {
  float value = value_;
  if (numberOfSteps_ > 1) value = std::round(value * static_cast<float>(numberOfSteps_ - 1)) / static_cast<float>(numberOfSteps_ - 1);
  return value;
}

void Scrollbar::SetSize(float size) {
  size_ = std::isfinite(size) ? Clamp01(size) : 0;
  UpdateVisuals();
}

void Scrollbar::SetNumberOfSteps(int steps) {
  // Counts of 0 and 1 both mean continuous movement.
  numberOfSteps_ = std::max(0, steps);
  Set(value_, true);
}

void Scrollbar::Set(float value, bool notify) {
  // Compares the snapped values, so movement within one step does not notify.
  const float before = Value();
  value_ = std::isfinite(value) ? Clamp01(value) : 0;
  UpdateVisuals();
  if (notify && Value() != before) onValueChanged.Invoke(Value());
}

void Scrollbar::UpdateVisuals() {
  // The handle can travel only the part of the track it does not cover: value 0.5 and size 0.2
  // give 0.4, so it spans 0.4..0.6.
  const float movement = Clamp01(Value()) * (1 - size_);
  if (Reversed()) {
    SetAxisAnchors(HandleRect(), Axis(), 1 - movement - size_, 1 - movement);
  } else {
    SetAxisAnchors(HandleRect(), Axis(), movement, movement + size_);
  }
}

void Scrollbar::OnBeginDrag(PointerEventData& data) {
  // A drag that begins off the handle keeps a zero offset, which centres the handle on the pointer
  // in OnDrag.
  if (data.button != InputButton::Left || !IsInteractable()) return;
  *offset_ = {};
  Vector2 local;
  if (HandleRect() != nullptr && RectTransform::RectangleContainsScreenPoint(HandleRect(), data.position) &&
      LocalCursor(HandleRect(), data.position, local)) {
    *offset_ = local - HandleRect()->GetRect().Center();
  }
}

void Scrollbar::OnDrag(PointerEventData& data) {
  if (data.button != InputButton::Left || !IsInteractable()) return;
  RectTransform* container = ParentRect(HandleRect());
  Vector2 local;
  if (container == nullptr || !LocalCursor(container, data.position, local)) return;
  local -= *offset_;
  const Rect r = container->GetRect();
  const int axis = Axis();
  const float track = r.Size()[axis] * (1 - size_);
  // A handle as long as the track cannot move, and the division below would be by zero.
  if (track <= 0) return;
  const float handleHalf = r.Size()[axis] * size_ * 0.5f;
  // The pointer marks the handle's centre, so half a handle is taken off first. On a track 0..200
  // with size 0.2, a pointer at 100 gives (100 - 20) / 160 = 0.5.
  float value = (local[axis] - r.Min()[axis] - handleHalf) / track;
  if (Reversed()) value = 1 - value;
  SetValue(value);
}

void Scrollbar::OnEnable() {
  Selectable::OnEnable();
  UpdateVisuals();
}

void Scrollbar::ReadFields(FieldReader& reader) {
  Selectable::ReadFields(reader);
  reader.Read("handleRect", handleRect_);
  reader.Read("direction", direction_);
  // Clamped while loading, because OnEnable only redraws here and does not correct the value.
  if (reader.Read("value", value_)) value_ = Clamp01(value_);
  if (reader.Read("size", size_)) size_ = Clamp01(size_);
  reader.Read("numberOfSteps", numberOfSteps_);
}

void Scrollbar::VisitReferences(ReferenceVisitor& visitor) {
  Selectable::VisitReferences(visitor);
  visitor(handleRect_);
}

}  // namespace engine
