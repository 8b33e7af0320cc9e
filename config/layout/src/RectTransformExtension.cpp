/*
 * Places UI rectangles by nine anchor choices, either through the anchors, insets and sizes of a
 * RectTransform or through a local position computed from the sizes of a node and its parent. A
 * null argument throws before anything changes, and where a node's rectangle is needed, RectOf
 * casts it or throws. Several switches read the anchor choice separately, so a new enumerator
 * needs a place in each. Nothing is kept between calls.
 */
#include "config/RectTransformExtension.h"

#include "config/ConfigErrors.h"
#include "engine/SceneNode.h"
#include "engine/ui/RectTransform.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace {

using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

// The message joins both names: a null node in SetMargin gives "RectTransformExtension.SetMargin:
// no node".
template <class T>
T* Required(T* argument, const char* operation, const char* name) {
  if (argument == nullptr) {
    throw std::invalid_argument(std::string("RectTransformExtension.") + operation + ": no " + name);
  }
  return argument;
}

// Points are fractions of the parent, x from the left and y from the bottom. A value outside the
// enumerators gives nullopt, on which the caller leaves the anchors as they are.
std::optional<Vector2> AnchorPoint(AnchorType type) {
  switch (type) {
    case AnchorType::BOTTOM: return Vector2{0.5f, 0};
    case AnchorType::RIGHT_TOP: return Vector2{1, 1};
    case AnchorType::LEFT: return Vector2{0, 0.5f};
    case AnchorType::LEFT_TOP: return Vector2{0, 1};
    case AnchorType::MIDDLE: return Vector2{0.5f, 0.5f};
    case AnchorType::RIGHT_BOTTOM: return Vector2{1, 0};
    case AnchorType::RIGHT: return Vector2{1, 0.5f};
    case AnchorType::LEFT_BOTTOM: return Vector2{0, 0};
    case AnchorType::TOP: return Vector2{0.5f, 1};
  }
  return std::nullopt;
}

enum class Side { None, Low, High };  // low: left or bottom; high: right or top

// TOP, BOTTOM and MIDDLE name no horizontal side and give None, which SetMargin turns into x = 0.
Side Horizontal(AnchorType type) {
  switch (type) {
    case AnchorType::LEFT:
    case AnchorType::LEFT_TOP:
    case AnchorType::LEFT_BOTTOM: return Side::Low;
    case AnchorType::RIGHT_TOP:
    case AnchorType::RIGHT_BOTTOM:
    case AnchorType::RIGHT: return Side::High;
    default: return Side::None;
  }
}

Side Vertical(AnchorType type) {
  switch (type) {
    case AnchorType::BOTTOM:
    case AnchorType::RIGHT_BOTTOM:
    case AnchorType::LEFT_BOTTOM: return Side::Low;
    case AnchorType::RIGHT_TOP:
    case AnchorType::LEFT_TOP:
    case AnchorType::TOP: return Side::High;
    default: return Side::None;
  }
}

// The node must not be null, since a failed cast reads its name for the message.
RectTransform* RectOf(const engine::SceneNode* node, const char* operation, const char* what) {
  RectTransform* rect = RectTransform::Of(node);
  if (rect == nullptr) {
    throw BrindleCore::Config::InvalidCastError(std::string("RectTransformExtension.") + operation + ": " + what +
                                                " \"" + node->Name() + "\" is not a RectTransform");
  }
  return rect;
}

}  // namespace

void RectTransformExtension::CopyPositionFrom(RectTransform* to, const RectTransform* from) {
  Required(to, "CopyPositionFrom", "target");
  Required(from, "CopyPositionFrom", "source");
  to->SetPivot(from->Pivot());
  to->SetAnchorMax(from->AnchorMax());
  to->SetAnchorMin(from->AnchorMin());
  to->SetOffsetMax(from->OffsetMax());
  to->SetOffsetMin(from->OffsetMin());
  to->SetSizeDelta(from->SizeDelta());
  to->SetAnchoredPosition(from->AnchoredPosition());
  to->SetAnchoredPosition3D(from->AnchoredPosition3D());
}

void RectTransformExtension::MoveOrigin(RectTransform* rectT) {
  Required(rectT, "MoveOrigin", "rectangle");
  SetRectTransformAnchor(rectT, AnchorType::MIDDLE);
  engine::SceneNode* node = rectT->Node();
  node->SetLocalPosition({0, 0, 0});
  node->SetLocalScale({1, 1, 1});
  rectT->SetPivot({0.5f, 0.5f});
}

void RectTransformExtension::SetRectTransformAnchor(RectTransform* rect, AnchorType anchorType) {
  Required(rect, "SetRectTransformAnchor", "rectangle");
  if (const std::optional<Vector2> point = AnchorPoint(anchorType)) {
    // Both anchors share one point, so the rectangle does not stretch with its parent; the pivot
    // is left alone.
    rect->SetAnchorMin(*point);
    rect->SetAnchorMax(*point);
  }
}

void RectTransformExtension::SetFullRect(RectTransform* t) {
  Required(t, "SetFullRect", "rectangle");
  // Anchors at opposite corners with a zero size delta make the rectangle as large as its parent.
  t->SetAnchorMin({0, 0});
  t->SetAnchorMax({1, 1});
  t->SetAnchoredPosition({0, 0});
  t->SetSizeDelta({0, 0});
  t->SetPivot({0.5f, 0.5f});
  // Only z is reset, because x and y follow from the anchored layout set above.
  SetLocalPositionZ(t->Node(), 0);
  t->Node()->SetLocalScale({1, 1, 1});
}

void RectTransformExtension::SetLocalPositionZ(engine::SceneNode* trans, float z) {
  Required(trans, "SetLocalPositionZ", "node");
  Vector3 position = trans->LocalPosition();
  position.z = z;
  trans->SetLocalPosition(position);
}

void RectTransformExtension::SetMargin(engine::SceneNode* trans, AnchorType type, Vector2 margin) {
  Required(trans, "SetMargin", "node");
  engine::SceneNode* parent = trans->Parent();
  // A root node has nothing to keep a margin from; it returns before the casts, so it does not
  // throw even when it is no RectTransform.
  if (parent == nullptr) return;
  const engine::Rect own = RectOf(trans, "SetMargin", "node")->GetRect();
  const engine::Rect outer = RectOf(parent, "SetMargin", "parent")->GetRect();
  const float w = own.width, h = own.height, W = outer.width, H = outer.height;
  float x = 0;
  float y = 0;
  // The offsets run from centre to centre, so the margin is exact when both pivots are centred.
  // With W = 100, w = 20 and margin.x = 5, Low gives 5 + (20 - 100) / 2 = -35: the left edge lies
  // at -45, 5 inside the parent's edge at -50. High gives 40 - 5 = 35.
  switch (Horizontal(type)) {
    case Side::Low: x = margin.x + (w - W) / 2; break;
    case Side::High: x = (W - w) / 2 - margin.x; break;
    case Side::None: break;
  }
  switch (Vertical(type)) {
    case Side::High: y = (H - h) / 2 - margin.y; break;
    case Side::Low: y = margin.y + (h - H) / 2; break;
    case Side::None: break;
  }
  // An axis without a side is centred and its margin ignored; z is overwritten with 0.
  trans->SetLocalPosition({x, y, 0});
}

void RectTransformExtension::SetAnchorWithMarginAndSize(RectTransform* rect, AnchorType type, Vector2 margin,
                                                        Vector2 size) {
  Required(rect, "SetAnchorWithMarginAndSize", "rectangle");
  using Edge = RectTransform::Edge;
  const auto horizontal = [&](Edge edge) { rect->SetInsetAndSizeFromParentEdge(edge, margin.x, size.x); };
  const auto vertical = [&](Edge edge) { rect->SetInsetAndSizeFromParentEdge(edge, margin.y, size.y); };
  // Only the axes that the anchor names are touched: TOP uses margin.y and size.y and ignores both
  // x values, while MIDDLE changes nothing at all. Corners make one call per axis.
  switch (type) {
    case AnchorType::BOTTOM: vertical(Edge::Bottom); break;
    case AnchorType::RIGHT_TOP:
      vertical(Edge::Top);
      horizontal(Edge::Right);
      break;
    case AnchorType::LEFT: horizontal(Edge::Left); break;
    case AnchorType::LEFT_TOP:
      horizontal(Edge::Left);
      vertical(Edge::Top);
      break;
    case AnchorType::MIDDLE: break;
    case AnchorType::RIGHT_BOTTOM:
      horizontal(Edge::Right);
      vertical(Edge::Bottom);
      break;
    case AnchorType::RIGHT: horizontal(Edge::Right); break;
    case AnchorType::LEFT_BOTTOM:
      horizontal(Edge::Left);
      vertical(Edge::Bottom);
      break;
    case AnchorType::TOP: vertical(Edge::Top); break;
  }
}

void RectTransformExtension::SetAnchorWithMargin(RectTransform* rectT, AnchorType type, Vector2 margin) {
  Required(rectT, "SetAnchorWithMargin", "rectangle");
  // The size is read before the insets change the rectangle, so it keeps its present size on the
  // axes that are set.
  const engine::Rect rect = rectT->GetRect();
  SetAnchorWithMarginAndSize(rectT, type, margin, {rect.width, rect.height});
}

void RectTransformExtension::ReSetSize(engine::SceneNode* trans, Vector2 size) {
  Required(trans, "ReSetSize", "node");
  RectTransform* rect = RectOf(trans, "ReSetSize", "node");
  rect->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, size.x);
  rect->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, size.y);
}
