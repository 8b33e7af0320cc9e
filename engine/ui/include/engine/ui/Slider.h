// Slider: a value between a minimum and a maximum, set by pressing or dragging along its
// fill area and shown by the fill's and the handle's anchors. Scrollbar: a value 0..1 and
// a handle size 0..1, dragged by its handle; the scroll view drives it. Main thread only.
#pragma once

#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
 public:
  enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

  RectTransform* FillRect() const { return fillRect_.Get(); }
  void SetFillRect(RectTransform* rect);
  RectTransform* HandleRect() const { return handleRect_.Get(); }
  void SetHandleRect(RectTransform* rect);
  Direction GetDirection() const { return direction_; }
  void SetDirection(Direction direction);
  float MinValue() const { return minValue_; }
  void SetMinValue(float value);
  float MaxValue() const { return maxValue_; }
  void SetMaxValue(float value);
  bool WholeNumbers() const { return wholeNumbers_; }
  void SetWholeNumbers(bool value);
  // Clamped to min..max (rounded with whole numbers). Setting a different value raises
  // onValueChanged; the WithoutNotify form does not.
  float Value() const { return value_; }
  void SetValue(float value) { Set(value, true); }
  void SetValueWithoutNotify(float value) { Set(value, false); }
  // The value as 0..1 of the range (0 when min == max).
  float NormalizedValue() const;
  void SetNormalizedValue(float value) { SetValue(LerpUnclamped(minValue_, maxValue_, Clamp01(value))); }

  UIEvent<float> onValueChanged;

  void OnPointerDown(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnInitializePotentialDrag(PointerEventData& data) override { data.useDragThreshold = false; }

  // Template fields: Selectable's, "fillRect", "handleRect" (paths), "direction",
  // "minValue", "maxValue", "wholeNumbers", "value".
  void ReadFields(FieldReader& reader);
  void VisitReferences(ReferenceVisitor& visitor) override;
  std::string_view TypeName() const override { return "Slider"; }

 protected:
  void OnEnable() override;

 private:
  void Set(float value, bool notify);
  float ClampValue(float value) const;
  void UpdateVisuals();
  void UpdateDrag(const PointerEventData& data);
  int Axis() const { return direction_ == Direction::LeftToRight || direction_ == Direction::RightToLeft ? 0 : 1; }
  bool Reversed() const { return direction_ == Direction::RightToLeft || direction_ == Direction::TopToBottom; }

  ComponentRef<RectTransform> fillRect_;
  ComponentRef<RectTransform> handleRect_;
  Direction direction_ = Direction::LeftToRight;
  float minValue_ = 0;
  float maxValue_ = 1;
  bool wholeNumbers_ = false;
  float value_ = 0;
  Transient<Vector2> offset_;
};

class Scrollbar : public Selectable, public IBeginDragHandler, public IDragHandler, public IInitializePotentialDragHandler {
 public:
  using Direction = Slider::Direction;

  RectTransform* HandleRect() const { return handleRect_.Get(); }
  void SetHandleRect(RectTransform* rect);
  Direction GetDirection() const { return direction_; }
  void SetDirection(Direction direction);
  // 0..1, snapped to the steps when there are more than one. Setting a different value
  // raises onValueChanged; the WithoutNotify form does not.
  float Value() const;
  void SetValue(float value) { Set(value, true); }
  void SetValueWithoutNotify(float value) { Set(value, false); }
  // The handle's share of the track, 0..1.
  float Size() const { return size_; }
  void SetSize(float size);
  int NumberOfSteps() const { return numberOfSteps_; }
  void SetNumberOfSteps(int steps);

  UIEvent<float> onValueChanged;

  void OnBeginDrag(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnInitializePotentialDrag(PointerEventData& data) override { data.useDragThreshold = false; }

  // Template fields: Selectable's, "handleRect" (a path), "direction", "value", "size",
  // "numberOfSteps".
  void ReadFields(FieldReader& reader);
  void VisitReferences(ReferenceVisitor& visitor) override;
  std::string_view TypeName() const override { return "Scrollbar"; }

 protected:
  void OnEnable() override;

 private:
  void Set(float value, bool notify);
  void UpdateVisuals();
  int Axis() const { return direction_ == Direction::LeftToRight || direction_ == Direction::RightToLeft ? 0 : 1; }
  bool Reversed() const { return direction_ == Direction::RightToLeft || direction_ == Direction::TopToBottom; }

  ComponentRef<RectTransform> handleRect_;
  Direction direction_ = Direction::LeftToRight;
  float value_ = 0;
  float size_ = 0.2f;
  int numberOfSteps_ = 0;
  Transient<Vector2> offset_;
};

}  // namespace engine
