/*
 * Scrolls a scroll rect so that a given item comes to the middle of its viewport, at once or with
 * a tween. Awake caches the scroll rect, content and viewport, and both entry points ask
 * NormalizedPositionFor for the destination. That measures the item's and the viewport's centres
 * in this node's local space, so they can be subtracted, and turns the gap into a normalized
 * position.
 */
#include "ui/ScrollRectNavigation.h"

#include "engine/Log.h"

namespace ADTask {

void ScrollRectNavigation::Awake() {
  engine::ScrollRect* scroll = Node()->GetComponent<engine::ScrollRect>();
  _scrollRect.Set(scroll);
  _contentTrans.Set(scroll != nullptr ? scroll->Content() : nullptr);
  _viewportTrans.Set(scroll != nullptr ? scroll->Viewport() : nullptr);
}

engine::Vector3 ScrollRectNavigation::CenterInScroll(const engine::RectTransform* rect) const {
  const engine::SceneNode* node = rect->Node();
  const engine::Rect r = rect->GetRect();
  const engine::Vector2 pivot = rect->Pivot();
  // A rect's centre lies (0.5 - pivot) of its size away from the pivot: pivot.x 0 and width 200
  // put it 100 to the right.
  const engine::Vector3 local = node->LocalPosition() +
                                engine::Vector3{(0.5f - pivot.x) * r.width, (0.5f - pivot.y) * r.height, 0};
  const engine::Vector3 world = node->Parent() != nullptr ? node->Parent()->TransformPoint(local) : local;
  return Node()->InverseTransformPoint(world);
}

engine::Vector2 ScrollRectNavigation::NormalizedPositionFor(engine::RectTransform* target) const {
  const engine::ScrollRect* scroll = _scrollRect.Get();
  const engine::RectTransform* content = _contentTrans.Get();
  const engine::RectTransform* viewport = _viewportTrans.Get();
  if (scroll == nullptr || content == nullptr || viewport == nullptr || target == nullptr) {
    // Returning the current position makes the callers scroll to where they already are.
    return scroll != nullptr ? scroll->NormalizedPosition() : engine::Vector2{};
  }
  const engine::Vector3 item = CenterInScroll(target);
  const engine::Vector3 view = CenterInScroll(viewport);
  engine::Log::Info("Item Anchor Pos In Scroll: " + engine::ToString(item));
  engine::Log::Info("Target Anchor Pos In Scroll: " + engine::ToString(view));
  engine::Vector2 position = scroll->NormalizedPosition();
  const engine::Vector2 hidden = content->GetRect().Size() - viewport->GetRect().Size();
  for (int axis = 0; axis < 2; ++axis) {
    if (hidden[axis] <= 0) continue;  // nothing to scroll along this axis
    // Only the hidden part of the content can scroll, so the gap is divided by it. With 400
    // hidden, position 0.5, view 0 and item 100, the result is 0.5 + 100 / 400 = 0.75.
    position[axis] = engine::Clamp01(position[axis] - (view[axis] - item[axis]) / hidden[axis]);
  }
  return position;
}

void ScrollRectNavigation::FocusOnItem(engine::RectTransform* target) {
  engine::ScrollRect* scroll = _scrollRect.Get();
  if (scroll == nullptr) return;
  scroll->SetNormalizedPosition(NormalizedPositionFor(target));
}

void ScrollRectNavigation::ScrollToItem(engine::RectTransform* target, float time) {
  engine::ScrollRect* scroll = _scrollRect.Get();
  if (scroll == nullptr) return;
  // Stopped first, or two tweens would drive the same position.
  _moveTween->Kill(false);
  *_moveTween = engine::Tweens::NormalizedPosition(scroll, NormalizedPositionFor(target), time);
}

void ScrollRectNavigation::VisitReferences(engine::ReferenceVisitor& visitor) {
  visitor(_scrollRect, _contentTrans, _viewportTrans);
}

}  // namespace ADTask
