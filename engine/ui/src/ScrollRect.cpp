/*
 * Moves a content rectangle inside a viewport in response to drags, wheel input and two
 * scrollbars, and keeps those bars in step with the result. The drag and wheel handlers write the
 * content's anchored position at once, using CalculateOffset to learn how far it has left the
 * permitted range. LateUpdate then springs back, glides or clamps, measures velocity during a
 * drag, and notifies listeners when position or bounds differ from the stored previous ones.
 * Bounds are compared in the viewport's local space. Bar values return through listeners that
 * ListenToScrollbars moves whenever a bar is replaced or the component is enabled or disabled.
 */
#include "engine/ui/ScrollRect.h"

#include "engine/Application.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {
namespace {

float RubberDelta(float overStretching, float viewSize) {
  if (viewSize <= 0) return 0;
  return (1 - (1 / ((std::fabs(overStretching) * 0.55f / viewSize) + 1))) * viewSize * (overStretching < 0 ? -1.0f : 1.0f);
}

}  // namespace

// Without an assigned viewport the component's own rectangle serves as the view.
RectTransform* ScrollRect::Viewport() const {
  if (RectTransform* viewport = viewport_.Get()) return viewport;
  return GetRectTransform();
}

void ScrollRect::SetHorizontalScrollbar(Scrollbar* scrollbar) {
  horizontalScrollbar_.Set(scrollbar);
  // The listener has to move to the new bar; otherwise the replaced one would go on scrolling the
  // content.
  ListenToScrollbars();
}

void ScrollRect::SetVerticalScrollbar(Scrollbar* scrollbar) {
  verticalScrollbar_.Set(scrollbar);
  ListenToScrollbars();
}

ScrollRect::Bounds ScrollRect::ViewBounds() const {
  const RectTransform* view = Viewport();
  if (view == nullptr) return {};
  const Rect r = view->GetRect();
  return {r.Min(), r.Max()};
}

// Transforms the content's world corners into the view's local space and takes their axis-aligned
// box, so scale or rotation between the two is accounted for.
ScrollRect::Bounds ScrollRect::ContentBounds() const {
  const RectTransform* content = Content();
  const RectTransform* view = Viewport();
  if (content == nullptr || view == nullptr || view->Node() == nullptr) return {};
  // Starts inverted, so the first corner replaces both limits.
  Vector2 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
  Vector2 max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  for (const Vector3& corner : content->GetWorldCorners()) {
    const Vector2 local = view->Node()->InverseTransformPoint(corner).XY();
    min = {std::min(min.x, local.x), std::min(min.y, local.y)};
    max = {std::max(max.x, local.x), std::max(max.y, local.y)};
  }
  // Content smaller than the view counts as the view's size, placed by the content's pivot.
  const Bounds viewBounds = ViewBounds();
  Vector2 size = max - min;
  Vector2 center = (min + max) * 0.5f;
  const Vector2 pivot = content->Pivot();
  for (int axis = 0; axis < 2; ++axis) {
    // With a view 200 high, content 120 high and pivot y 1, the excess is 80: the centre moves
    // down by 40 and the size becomes 200, which leaves the top edge where it was.
    const float excess = viewBounds.Size()[axis] - size[axis];
    if (excess > 0) {
      center[axis] -= excess * (pivot[axis] - 0.5f);
      size[axis] = viewBounds.Size()[axis];
    }
  }
  return {center - size * 0.5f, center + size * 0.5f};
}

// Returns the correction that brings the content back against the view's edge after a proposed
// move by delta; disabled axes get no correction. With view x 0..100, content x 0..300 and delta
// 20, the content would start at 20, so the offset is -20. The 0.001 margins keep rounding noise
// from counting as an overshoot.
Vector2 ScrollRect::CalculateOffset(const Bounds& view, const Bounds& content, Vector2 delta) const {
  Vector2 offset;
  if (movementType_ == MovementType::Unrestricted) return offset;
  Vector2 min = content.min;
  Vector2 max = content.max;
  if (horizontal_) {
    min.x += delta.x;
    max.x += delta.x;
    const float maxOffset = view.max.x - max.x;
    const float minOffset = view.min.x - min.x;
    // A gap on the left is closed before one on the right.
    if (minOffset < -0.001f) {
      offset.x = minOffset;
    } else if (maxOffset > 0.001f) {
      offset.x = maxOffset;
    }
  }
  if (vertical_) {
    min.y += delta.y;
    max.y += delta.y;
    const float maxOffset = view.max.y - max.y;
    const float minOffset = view.min.y - min.y;
    // Vertical content hangs from the top: a gap above it goes first.
    if (maxOffset > 0.001f) {
      offset.y = maxOffset;
    } else if (minOffset < -0.001f) {
      offset.y = minOffset;
    }
  }
  return offset;
}

float ScrollRect::HorizontalNormalizedPosition() const {
  const Bounds view = ViewBounds();
  const Bounds content = ContentBounds();
  // With nothing hidden the division below would be by zero or nearly so, hence the answer is just
  // one end or the other.
  if (content.Size().x <= view.Size().x || Approximately(content.Size().x, view.Size().x)) {
    return view.min.x > content.min.x ? 1.0f : 0.0f;
  }
  return (view.min.x - content.min.x) / (content.Size().x - view.Size().x);
}

// Same ratio as the horizontal one, measured from the bottom: 0 shows the bottom of the content, 1
// its top.
float ScrollRect::VerticalNormalizedPosition() const {
  const Bounds view = ViewBounds();
  const Bounds content = ContentBounds();
  if (content.Size().y <= view.Size().y || Approximately(content.Size().y, view.Size().y)) {
    return view.min.y > content.min.y ? 1.0f : 0.0f;
  }
  return (view.min.y - content.min.y) / (content.Size().y - view.Size().y);
}

// Each axis measures the bounds afresh, so the second call already sees the move made by the
// first.
void ScrollRect::SetNormalizedPosition(Vector2 value) {
  SetNormalizedPositionOnAxis(value.x, 0);
  SetNormalizedPositionOnAxis(value.y, 1);
}

// Inverse of the normalized getters: finds where the content's lower edge must lie and shifts the
// anchored position by the difference. With view.min 0, 200 hidden and value 0.25 the edge belongs
// at -50. A value that is not finite is ignored, as it would spoil the position for good.
void ScrollRect::SetNormalizedPositionOnAxis(float value, int axis) {
  RectTransform* content = Content();
  if (content == nullptr || !std::isfinite(value)) return;
  const Bounds view = ViewBounds();
  const Bounds bounds = ContentBounds();
  const float hiddenLength = bounds.Size()[axis] - view.Size()[axis];
  const float contentBoundsMin = view.min[axis] - value * hiddenLength;
  Vector2 anchored = content->AnchoredPosition();
  const float target = anchored[axis] + contentBoundsMin - bounds.min[axis];
  // Differences up to 0.01 are not worth a move. A real move also clears this axis's velocity, so
  // leftover inertia cannot carry the content away from the requested place.
  if (std::fabs(anchored[axis] - target) > 0.01f) {
    anchored[axis] = target;
    content->SetAnchoredPosition(anchored);
    (*velocity_)[axis] = 0;
  }
}

// Drag, wheel and inertia all write through here, so a disabled axis keeps its current coordinate
// whatever they computed.
void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
  RectTransform* content = Content();
  if (content == nullptr) return;
  const Vector2 current = content->AnchoredPosition();
  if (!horizontal_) position.x = current.x;
  if (!vertical_) position.y = current.y;
  if (position != current) content->SetAnchoredPosition(position);
}

// Stops content that is still gliding; otherwise LateUpdate would keep moving it under a pointer
// that has not begun to drag.
void ScrollRect::OnInitializePotentialDrag(PointerEventData& data) {
  if (data.button != InputButton::Left) return;
  *velocity_ = {};
}

void ScrollRect::OnBeginDrag(PointerEventData& data) {
  if (data.button != InputButton::Left || !IsActive() || Content() == nullptr) return;
  Vector2 local;
  // The pointer is measured in the space of the content's parent, which stays put while the
  // content moves. Measured in the content itself, each move would feed back into the next delta.
  const RectTransform* space = RectTransform::Of(Content()->Node()->Parent());
  if (space == nullptr || !RectTransform::ScreenPointToLocalPointInRectangle(space, data.position, local)) return;
  state_->pointerStartLocalCursor = local;
  state_->contentStartPosition = Content()->AnchoredPosition();
  *dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& data) {
  if (!*dragging_ || data.button != InputButton::Left || !IsActive() || Content() == nullptr) return;
  Vector2 local;
  const RectTransform* space = RectTransform::Of(Content()->Node()->Parent());
  if (space == nullptr || !RectTransform::ScreenPointToLocalPointInRectangle(space, data.position, local)) return;
  const Vector2 pointerDelta = local - state_->pointerStartLocalCursor;
  // Computed from the start of the drag rather than step by step, so clamping and rounding do not
  // add up and the grabbed point returns under the pointer.
  Vector2 position = state_->contentStartPosition + pointerDelta;
  const Bounds view = ViewBounds();
  // The bounds describe the content where it is now, so the delta passed is the step from there to
  // the wanted position.
  const Vector2 offset = CalculateOffset(view, ContentBounds(), position - Content()->AnchoredPosition());
  position += offset;
  // Adding the offset put the content exactly at the edge; elastic movement now gives part of the
  // overshoot back. Pulled 100 too far in a view of 200, the content ends about 43 past the edge.
  if (movementType_ == MovementType::Elastic) {
    if (offset.x != 0) position.x -= RubberDelta(offset.x, view.Size().x);
    if (offset.y != 0) position.y -= RubberDelta(offset.y, view.Size().y);
  }
  SetContentAnchoredPosition(position);
}

// Velocity is left alone, because LateUpdate uses it for the glide after release.
void ScrollRect::OnEndDrag(PointerEventData& data) {
  if (data.button != InputButton::Left) return;
  *dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& data) {
  if (!IsActive() || Content() == nullptr) return;
  Vector2 delta = data.scrollDelta;
  delta.y *= -1;  // wheel up scrolls the content down
  // With one axis enabled, the stronger wheel component drives it, so a sideways wheel still
  // scrolls a vertical list: (3, -1) becomes (0, 3).
  if (vertical_ && !horizontal_) {
    if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
    delta.x = 0;
  }
  if (horizontal_ && !vertical_) {
    if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
    delta.y = 0;
  }
  // Makes LateUpdate spring back three times more slowly in this frame; it clears the flag when
  // done.
  if (data.IsScrolling()) state_->scrolling = true;
  Vector2 position = Content()->AnchoredPosition() + delta * scrollSensitivity_;
  // Only clamped movement is limited here. An elastic overshoot is left for LateUpdate to pull
  // back.
  if (movementType_ == MovementType::Clamped) {
    position += CalculateOffset(ViewBounds(), ContentBounds(), position - Content()->AnchoredPosition());
  }
  SetContentAnchoredPosition(position);
}

// Runs the motion of one frame in unscaled time, then compares the outcome with the previous frame
// and updates bars and listeners if anything changed.
void ScrollRect::LateUpdate() {
  RectTransform* content = Content();
  if (content == nullptr) return;
  const float deltaTime = Time::UnscaledDeltaTime();
  Bounds view = ViewBounds();
  Bounds bounds = ContentBounds();
  Vector2 offset = CalculateOffset(view, bounds, {});
  Vector2& velocity = *velocity_;
  // Guards the division by deltaTime below; a frame without elapsed time moves nothing.
  if (deltaTime > 0) {
    if (!*dragging_ && (offset != Vector2{} || velocity != Vector2{})) {
      Vector2 position = content->AnchoredPosition();
      for (int axis = 0; axis < 2; ++axis) {
        // The choice is made per axis, so one axis can spring back while the other still glides.
        if (movementType_ == MovementType::Elastic && offset[axis] != 0) {
          float speed = velocity[axis];
          const float smoothTime = state_->scrolling ? elasticity_ * 3 : elasticity_;
          position[axis] = SmoothDamp(content->AnchoredPosition()[axis], content->AnchoredPosition()[axis] + offset[axis],
                                      speed, smoothTime, std::numeric_limits<float>::infinity(), deltaTime);
          // Speeds below 1 unit per second are cut to zero, so the motion comes to an end instead
          // of creeping on.
          if (std::fabs(speed) < 1) speed = 0;
          velocity[axis] = speed;
        } else if (inertia_) {
          // The rate is the share of velocity left after one second, which makes the decay
          // independent of frame rate: at 0.25, a speed of 400 falls to 200 after half a second.
          velocity[axis] *= std::pow(decelerationRate_, deltaTime);
          if (std::fabs(velocity[axis]) < 1) velocity[axis] = 0;
          position[axis] += velocity[axis] * deltaTime;
        } else {
          velocity[axis] = 0;
        }
      }
      if (movementType_ == MovementType::Clamped) {
        // The offset is taken again for the new position, and it is this one that UpdateScrollbars
        // receives below.
        offset = CalculateOffset(view, bounds, position - content->AnchoredPosition());
        position += offset;
      }
      SetContentAnchoredPosition(position);
    }
    if (*dragging_ && inertia_) {
      const Vector2 newVelocity = (content->AnchoredPosition() - state_->prevPosition) / deltaTime;
      // Blends towards the latest speed, with weight 0.2 for a frame of 0.02 s, so one jerky frame
      // does not decide the speed at release.
      velocity = Vector2::Lerp(velocity, newVelocity, deltaTime * 10);
    }
  }
  // Measured again because the content may have moved above.
  view = ViewBounds();
  bounds = ContentBounds();
  if (!state_->hasPrev || view != state_->prevViewBounds || bounds != state_->prevContentBounds ||
      content->AnchoredPosition() != state_->prevPosition) {
    // Bars are set before listeners run, so these find them up to date. The previous data is
    // stored last and so includes what the listeners changed, which does not cause another
    // notification in the next frame.
    UpdateScrollbars(offset);
    onValueChanged.Invoke(NormalizedPosition());
    UpdatePrevData();
  }
  // Done on every frame, outside the change test. If it resizes the viewport, the next frame sees
  // different view bounds and notifies.
  UpdateScrollbarVisibility();
  state_->scrolling = false;
}

void ScrollRect::UpdatePrevData() {
  State& state = *state_;
  state.hasPrev = true;
  state.prevPosition = Content() != nullptr ? Content()->AnchoredPosition() : Vector2{};
  state.prevViewBounds = ViewBounds();
  state.prevContentBounds = ContentBounds();
}

// A bar's size is the visible share of the content, reduced by the overshoot: view 200, content
// 800 and offset 40 give 160 / 800 = 0.2 instead of 0.25.
void ScrollRect::UpdateScrollbars(Vector2 offset) {
  const Bounds view = ViewBounds();
  const Bounds content = ContentBounds();
  if (Scrollbar* bar = HorizontalScrollbar()) {
    bar->SetSize(content.Size().x > 0 ? Clamp01((view.Size().x - std::fabs(offset.x)) / content.Size().x) : 1);
    // Set without notifying; otherwise the value would come back through OnScrollbarValue, which
    // can move the content and clear its velocity.
    bar->SetValueWithoutNotify(HorizontalNormalizedPosition());
  }
  if (Scrollbar* bar = VerticalScrollbar()) {
    bar->SetSize(content.Size().y > 0 ? Clamp01((view.Size().y - std::fabs(offset.y)) / content.Size().y) : 1);
    bar->SetValueWithoutNotify(VerticalNormalizedPosition());
  }
}

void ScrollRect::UpdateScrollbarVisibility() {
  const Bounds view = ViewBounds();
  const Bounds content = ContentBounds();
  auto apply = [&](Scrollbar* bar, ScrollbarVisibility visibility, int axis, float spacing) {
    if (bar == nullptr || visibility == ScrollbarVisibility::Permanent || bar->Node() == nullptr) return;
    // The small margin keeps a bar from appearing through rounding when content and view are
    // equally large.
    const bool needed = content.Size()[axis] > view.Size()[axis] + 0.01f;
    bar->Node()->SetActive(needed);
    RectTransform* viewport = viewport_.Get();
    const RectTransform* barRect = bar->GetRectTransform();
    // Only an explicitly assigned viewport is resized; the fallback of Viewport() would be this
    // component's own rectangle.
    if (visibility != ScrollbarVisibility::AutoHideAndExpandViewport || viewport == nullptr || barRect == nullptr) return;
    // A vertical bar takes width from the viewport, a horizontal one height.
    const int across = 1 - axis;
    Vector2 sizeDelta = viewport->SizeDelta();
    // A bar 20 wide with spacing 3 gives -23, which narrows the viewport by that much relative to
    // its anchors; a hidden bar gives the room back.
    sizeDelta[across] = needed ? -(barRect->GetRect().Size()[across] + spacing) : 0;
    viewport->SetSizeDelta(sizeDelta);
  };
  apply(HorizontalScrollbar(), horizontalVisibility_, 0, horizontalSpacing_);
  apply(VerticalScrollbar(), verticalVisibility_, 1, verticalSpacing_);
}

void ScrollRect::OnScrollbarValue(int axis, float value) { SetNormalizedPositionOnAxis(value, axis); }

// Detaches from the bars it last listened to, then attaches to the present ones if active. The old
// bars are remembered in the state because the setters have already overwritten the references by
// the time this runs.
void ScrollRect::ListenToScrollbars() {
  State& state = *state_;
  if (Scrollbar* old = state.listenedHorizontal.Get()) old->onValueChanged.RemoveListener(state.horizontalToken);
  if (Scrollbar* old = state.listenedVertical.Get()) old->onValueChanged.RemoveListener(state.verticalToken);
  state.listenedHorizontal.Reset();
  state.listenedVertical.Reset();
  if (!IsActive()) return;
  if (Scrollbar* bar = HorizontalScrollbar()) {
    // The listener captures this as a raw pointer, so it has to be removed before this object goes
    // away.
    state.horizontalToken = bar->onValueChanged.AddListener([this](float v) { OnScrollbarValue(0, v); });
    state.listenedHorizontal = bar;
  }
  if (Scrollbar* bar = VerticalScrollbar()) {
    state.verticalToken = bar->onValueChanged.AddListener([this](float v) { OnScrollbarValue(1, v); });
    state.listenedVertical = bar;
  }
}

void ScrollRect::OnEnable() {
  ListenToScrollbars();
  // Takes the present state as the baseline, so enabling alone does not count as a change in
  // LateUpdate.
  UpdatePrevData();
}

// Drops the drag and all motion, so that enabling again does not resume them.
void ScrollRect::OnDisable() {
  *dragging_ = false;
  state_->scrolling = false;
  *velocity_ = {};
  ListenToScrollbars();
}

// Fields are stored directly, past the setters, so the bars read here get their listeners when
// ListenToScrollbars next runs, as in OnEnable.
void ScrollRect::ReadFields(FieldReader& reader) {
  reader.Read("content", content_);
  reader.Read("viewport", viewport_);
  reader.Read("horizontalScrollbar", horizontalScrollbar_);
  reader.Read("verticalScrollbar", verticalScrollbar_);
  reader.Read("horizontal", horizontal_);
  reader.Read("vertical", vertical_);
  reader.Read("movementType", movementType_);
  reader.Read("elasticity", elasticity_);
  reader.Read("inertia", inertia_);
  reader.Read("decelerationRate", decelerationRate_);
  reader.Read("scrollSensitivity", scrollSensitivity_);
  reader.Read("horizontalScrollbarVisibility", horizontalVisibility_);
  reader.Read("verticalScrollbarVisibility", verticalVisibility_);
  reader.Read("horizontalScrollbarSpacing", horizontalSpacing_);
  reader.Read("verticalScrollbarSpacing", verticalSpacing_);
}

// Reports the four references that ReadFields loads; the bars remembered for listening are not
// among them.
void ScrollRect::VisitReferences(ReferenceVisitor& visitor) {
  visitor(content_, viewport_, horizontalScrollbar_, verticalScrollbar_);
}

}  // namespace engine
