// The rectangle of a UI node, placed against its parent's rectangle by anchors, pivot and
// size delta. P is the parent's rect in its local space (the rect of the parent's
// RectTransform; an empty rect at the origin when the parent has none):
//   minA = P.min + anchorMin * P.size,  maxA = P.min + anchorMax * P.size
//   size = (maxA - minA) + sizeDelta,   rect = (-pivot.x * size.x, -pivot.y * size.y, size)
//   local position xy = lerp(minA, maxA, pivot) + anchoredPosition
// The node's local position is the stored state: the anchored position is read from it
// and writing the anchored position rewrites it, so rects are computed from the hierarchy
// whenever they are read, with nothing cached. When a rect changes (its size delta,
// anchors or pivot, or a root canvas's screen rect), the children keep their anchored
// positions: their local positions move with their anchors, and so on down while rects
// change. A node that carries a root canvas has the rect screen size / scale factor
// (Canvas.h). Main thread only.
#pragma once

#include "engine/FieldReader.h"
#include "engine/Math.h"
#include "engine/References.h"
#include "engine/SceneNode.h"
#include "engine/ui/UIBehaviour.h"

#include <array>
#include <optional>

namespace engine {

class Canvas;

class RectTransform final : public Component {
 public:
  enum class Axis { Horizontal = 0, Vertical = 1 };
  enum class Edge { Left = 0, Right = 1, Top = 2, Bottom = 3 };

  // The node's RectTransform, or null (also for a null or destroyed node).
  static RectTransform* Of(const SceneNode* node);

  // Setting anchors or the pivot keeps the anchored position (the local position moves);
  // setting the size delta keeps the local position.
  Vector2 AnchorMin() const { return anchorMin_; }
  void SetAnchorMin(Vector2 value);
  Vector2 AnchorMax() const { return anchorMax_; }
  void SetAnchorMax(Vector2 value);
  Vector2 Pivot() const { return pivot_; }
  void SetPivot(Vector2 value);
  Vector2 SizeDelta() const { return sizeDelta_; }
  void SetSizeDelta(Vector2 value);

  Vector2 AnchoredPosition() const;
  void SetAnchoredPosition(Vector2 value);
  // (anchored position, local z).
  Vector3 AnchoredPosition3D() const;
  void SetAnchoredPosition3D(Vector3 value);
  // offsetMin = anchoredPosition - sizeDelta * pivot; offsetMax = anchoredPosition +
  // sizeDelta * (1 - pivot). Setting one moves the anchored position and the size delta
  // so that the other edge stays.
  Vector2 OffsetMin() const;
  void SetOffsetMin(Vector2 value);
  Vector2 OffsetMax() const;
  void SetOffsetMax(Vector2 value);

  // The rect in the node's local space.
  Rect GetRect() const;
  // P, the parent's rect in the parent's local space.
  Rect ParentRect() const;
  // Sets the size along `axis` to `size` with the anchors as they are.
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Anchors the node to one edge of the parent, `inset` from it, with `size` along the
  // edge's axis (the other axis is left alone).
  void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);
  // The rect's corners in local and in world space: bottom left, top left, top right,
  // bottom right.
  std::array<Vector3, 4> GetLocalCorners() const;
  std::array<Vector3, 4> GetWorldCorners() const;
  // Whether the screen point (in world space of an overlay canvas) falls inside the rect
  // of `rect`'s node, edges included. A null rect holds nothing.
  static bool RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screenPoint);
  // The screen point in `rect`'s local space (on its plane); false when the plane is
  // edge-on to the screen.
  static bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint, Vector2& localPoint);

  // Template fields: "anchorMin", "anchorMax", "pivot", "sizeDelta" ([x, y]) and
  // "anchoredPosition" ([x, y], default (0, 0), applied once the node is in place: in a
  // template a UI node is placed by it, the node's "position" gives only z).
  void ReadFields(FieldReader& reader);
  void VisitReferences(ReferenceVisitor& visitor) override;

  std::string_view TypeName() const override { return "RectTransform"; }

 private:
  friend class Canvas;
  // lerp(minA, maxA, pivot) of the parent rect, the point the anchored position is from.
  Vector2 AnchorReference(const Rect& parent) const;
  // The rect this node has inside a parent rect `parent`.
  Rect RectFor(const Rect& parent) const;
  // The rect went from `before` to `after`: children keep their anchored positions.
  void ReanchorChildren(const Rect& before, const Rect& after);
  void DimensionsChanged();

  Vector2 anchorMin_{0.5f, 0.5f};
  Vector2 anchorMax_{0.5f, 0.5f};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 sizeDelta_{100, 100};
  std::optional<Vector2> pendingAnchoredPosition_;  // from a template, until placed
  Transient<Handle<Canvas>> rootCanvas_;           // set while a root canvas on the node is enabled
};

}  // namespace engine
