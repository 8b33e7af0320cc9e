/*
 * Derives a UI node's rect from its parent's rect, its anchors, pivot and size delta. The rect is
 * computed on demand up the parent chain, ending at a root canvas that supplies its own size. The
 * node's local position is what is stored, and anchored position is calculated from it. A change
 * to anchors or pivot therefore saves the anchored position and old rect, writes the field,
 * restores the position, shifts the children and only then reports new dimensions.
 */
#include "engine/ui/RectTransform.h"

#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasUpdateRegistry.h"

#include <cmath>

namespace engine {

RectTransform* RectTransform::Of(const SceneNode* node) {
  return IsAlive(node) ? node->GetComponent<RectTransform>() : nullptr;
}

RectTransform* UIBehaviour::GetRectTransform() const { return RectTransform::Of(Node()); }

Rect RectTransform::ParentRect() const {
  const SceneNode* node = Node();
  const RectTransform* parent = node != nullptr ? Of(node->Parent()) : nullptr;
  return parent != nullptr ? parent->GetRect() : Rect{};
}

Rect RectTransform::RectFor(const Rect& parent) const {
  const Vector2 size = Vector2::Scale(anchorMax_ - anchorMin_, parent.Size()) + sizeDelta_;
  return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

Rect RectTransform::GetRect() const {
  // A root canvas takes its size from the canvas, so its anchors and size delta have no effect
  // here.
  if (const Canvas* canvas = rootCanvas_->Get(); canvas != nullptr && canvas->IsRootCanvas()) {
    const Vector2 size = canvas->RootSize();
    return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
  }
  return RectFor(ParentRect());
}

void RectTransform::ReanchorChildren(const Rect& before, const Rect& after) {
  SceneNode* node = Node();
  if (node == nullptr || before == after) return;
  for (std::size_t i = 0; i < node->ChildCount(); ++i) {
    SceneNode* child = node->Child(i);
    RectTransform* rect = child->IsDestroyed() ? nullptr : child->GetComponent<RectTransform>();
    if (rect == nullptr) continue;
    // Moving the local position along with the anchor point keeps the anchored position unchanged.
    // If a parent with pivot 0.5 grows from 100 to 200 wide, a child anchored at its right edge
    // has its reference go from 50 to 100 and moves by 50.
    const Vector2 move = rect->AnchorReference(after) - rect->AnchorReference(before);
    if (move != Vector2{}) {
      const Vector3 local = child->LocalPosition();
      child->SetLocalPosition({local.x + move.x, local.y + move.y, local.z});
    }
    const Rect childBefore = rect->RectFor(before);
    const Rect childAfter = rect->RectFor(after);
    if (childBefore != childAfter) {
      // The old and new rects are passed down because GetRect can now give only the new one.
      // Deeper nodes are settled before this child notifies its behaviours, and a child whose rect
      // did not change ends the descent.
      rect->ReanchorChildren(childBefore, childAfter);
      rect->DimensionsChanged();
    }
  }
}

// The point that anchored position is measured from, in the parent's space: the pivot's fraction
// of the way between the two anchor points.
Vector2 RectTransform::AnchorReference(const Rect& parent) const {
  const Vector2 minA = parent.Min() + Vector2::Scale(anchorMin_, parent.Size());
  const Vector2 maxA = parent.Min() + Vector2::Scale(anchorMax_, parent.Size());
  return Vector2::LerpPerAxis(minA, maxA, pivot_);
}

Vector2 RectTransform::AnchoredPosition() const {
  if (Node() == nullptr) return {};
  return Node()->LocalPosition().XY() - AnchorReference(ParentRect());
}

void RectTransform::SetAnchoredPosition(Vector2 value) {
  SceneNode* node = Node();
  if (node == nullptr) return;
  const Vector2 local = AnchorReference(ParentRect()) + value;
  const Vector3 current = node->LocalPosition();
  node->SetLocalPosition({local.x, local.y, current.z});
}

Vector3 RectTransform::AnchoredPosition3D() const {
  const Vector2 anchored = AnchoredPosition();
  return {anchored.x, anchored.y, Node() != nullptr ? Node()->LocalPosition().z : 0.0f};
}

void RectTransform::SetAnchoredPosition3D(Vector3 value) {
  SetAnchoredPosition(value.XY());
  if (SceneNode* node = Node()) {
    const Vector3 local = node->LocalPosition();
    node->SetLocalPosition({local.x, local.y, value.z});
  }
}

void RectTransform::SetAnchorMin(Vector2 value) {
  if (value == anchorMin_) return;
  // Both values must be read before the anchor changes, since afterwards they would be computed
  // from the new one. SetAnchorMax and SetPivot depend on the same order.
  const Vector2 anchored = AnchoredPosition();
  const Rect before = GetRect();
  anchorMin_ = value;
  SetAnchoredPosition(anchored);
  ReanchorChildren(before, GetRect());
  DimensionsChanged();
}

void RectTransform::SetAnchorMax(Vector2 value) {
  if (value == anchorMax_) return;
  const Vector2 anchored = AnchoredPosition();
  const Rect before = GetRect();
  anchorMax_ = value;
  SetAnchoredPosition(anchored);
  ReanchorChildren(before, GetRect());
  DimensionsChanged();
}

void RectTransform::SetPivot(Vector2 value) {
  if (value == pivot_) return;
  const Vector2 anchored = AnchoredPosition();
  const Rect before = GetRect();
  pivot_ = value;
  SetAnchoredPosition(anchored);
  ReanchorChildren(before, GetRect());
  DimensionsChanged();
}

void RectTransform::SetSizeDelta(Vector2 value) {
  if (value == sizeDelta_) return;
  // No position needs restoring here, because AnchorReference does not depend on the size delta.
  const Rect before = GetRect();
  sizeDelta_ = value;
  ReanchorChildren(before, GetRect());
  DimensionsChanged();
}

Vector2 RectTransform::OffsetMin() const { return AnchoredPosition() - Vector2::Scale(sizeDelta_, pivot_); }

Vector2 RectTransform::OffsetMax() const {
  return AnchoredPosition() + Vector2::Scale(sizeDelta_, Vector2::One() - pivot_);
}

void RectTransform::SetOffsetMin(Vector2 value) {
  const Vector2 offset = value - OffsetMin();
  // Moves the lower left corner and leaves the upper right one in place. With an offset of 10 and
  // pivot 0.5 the width drops by 10 and the position moves by 5, so OffsetMax changes by 5 - 5 =
  // 0.
  SetSizeDelta(sizeDelta_ - offset);
  SetAnchoredPosition(AnchoredPosition() + Vector2::Scale(offset, Vector2::One() - pivot_));
}

void RectTransform::SetOffsetMax(Vector2 value) {
  const Vector2 offset = value - OffsetMax();
  SetSizeDelta(sizeDelta_ + offset);
  SetAnchoredPosition(AnchoredPosition() + Vector2::Scale(offset, pivot_));
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  const int i = static_cast<int>(axis);
  const Rect parent = ParentRect();
  Vector2 sizeDelta = sizeDelta_;
  // Inverts RectFor for one axis: for a size of 300 in a parent 400 wide with anchors 0 and 1, the
  // size delta is -100.
  sizeDelta[i] = size - parent.Size()[i] * (anchorMax_[i] - anchorMin_[i]);
  SetSizeDelta(sizeDelta);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
  const int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
  const bool end = edge == Edge::Top || edge == Edge::Right;
  const float anchorValue = end ? 1.0f : 0.0f;
  const Vector2 anchored = AnchoredPosition();
  const Rect before = GetRect();
  Vector2 anchorMin = anchorMin_;
  Vector2 anchorMax = anchorMax_;
  anchorMin[axis] = anchorValue;
  anchorMax[axis] = anchorValue;
  // Both anchors are written together, so the children are shifted once and never see a
  // half-changed pair.
  anchorMin_ = anchorMin;
  anchorMax_ = anchorMax;
  SetAnchoredPosition(anchored);
  ReanchorChildren(before, GetRect());
  Vector2 sizeDelta = sizeDelta_;
  sizeDelta[axis] = size;
  SetSizeDelta(sizeDelta);
  Vector2 position = AnchoredPosition();
  // Positive insets point into the parent. From the right edge, inset 10 with size 100 and pivot
  // 0.5 gives -60, which puts the rect's right side at -10.
  position[axis] = end ? -inset - size * (1 - pivot_[axis]) : inset + size * pivot_[axis];
  SetAnchoredPosition(position);
  // SetSizeDelta returns early when the size delta is unchanged, so the anchor change needs its
  // own report.
  DimensionsChanged();
}

// Corners run from lower left through upper left and upper right to lower right; callers that
// index the array depend on this order.
std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
  const Rect r = GetRect();
  return {Vector3{r.XMin(), r.YMin(), 0}, Vector3{r.XMin(), r.YMax(), 0}, Vector3{r.XMax(), r.YMax(), 0},
          Vector3{r.XMax(), r.YMin(), 0}};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
  std::array<Vector3, 4> corners = GetLocalCorners();
  if (const SceneNode* node = Node()) {
    for (Vector3& corner : corners) corner = node->TransformPoint(corner);
  }
  return corners;
}

bool RectTransform::ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint,
                                                        Vector2& localPoint) {
  if (rect == nullptr || rect->Node() == nullptr) return false;
  const SceneNode& node = *rect->Node();
  const Vector3 normal = node.Forward();
  // The line through the screen point along the view axis, cut with the rect's plane.
  const Vector3 origin{screenPoint.x, screenPoint.y, 0};
  const Vector3 direction = Vector3::Forward();
  const float facing = Vector3::Dot(direction, normal);
  // A plane seen almost edge-on has no usable crossing point, and the division below would blow
  // up.
  if (std::fabs(facing) < 1e-6f) return false;
  const float t = Vector3::Dot(node.Position() - origin, normal) / facing;
  localPoint = node.InverseTransformPoint(origin + direction * t).XY();
  return std::isfinite(localPoint.x) && std::isfinite(localPoint.y);
}

bool RectTransform::RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screenPoint) {
  Vector2 local;
  return ScreenPointToLocalPointInRectangle(rect, screenPoint, local) && rect->GetRect().Contains(local);
}

// Notifies the active UI behaviours on this node first, then queues a layout rebuild if the node
// is active in the hierarchy.
void RectTransform::DimensionsChanged() {
  SceneNode* node = Node();
  if (node == nullptr || node->IsDestroyed()) return;
  for (std::size_t i = 0; i < node->ComponentCount(); ++i) {
    if (auto* behaviour = dynamic_cast<UIBehaviour*>(node->ComponentAt(i)); behaviour != nullptr && behaviour->IsActive()) {
      behaviour->OnRectTransformDimensionsChange();
    }
  }
  if (node->ActiveInHierarchy()) LayoutRebuilder::MarkLayoutForRebuild(this);
}

void RectTransform::ReadFields(FieldReader& reader) {
  reader.Read("anchorMin", anchorMin_);
  reader.Read("anchorMax", anchorMax_);
  reader.Read("pivot", pivot_);
  reader.Read("sizeDelta", sizeDelta_);
  // A template places a UI node by its anchored position, (0, 0) unless given; the node's
  // own position gives only its z.
  Vector2 anchored;
  reader.Read("anchoredPosition", anchored);
  pendingAnchoredPosition_ = anchored;
}

void RectTransform::VisitReferences(ReferenceVisitor& visitor) {
  // Turning an anchored position into a local one needs the parent's rect, so the value read
  // earlier waits for the template visit. Resetting it makes sure that a later visit does not move
  // the node back.
  if (visitor.GetReason() == ReferenceVisitor::Reason::Template && pendingAnchoredPosition_) {
    SetAnchoredPosition(*pendingAnchoredPosition_);
    pendingAnchoredPosition_.reset();
  }
}

}  // namespace engine
