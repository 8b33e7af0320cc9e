// Small operations on UI rectangles for the game logic and the screens: anchoring by an
// anchor type, filling the parent, margins, insets from the parent's edges and sizes.
// Main thread.
#pragma once

#include "engine/Math.h"

#include <cstdint>

namespace engine {
class RectTransform;
class SceneNode;
}  // namespace engine

// Where a rectangle is anchored in its parent; its point in the parent's unit square is
// given per value. Any other value leaves anchors as they are.
enum class AnchorType : std::int32_t {
  BOTTOM = 1,        // (0.5, 0)
  RIGHT_TOP = 2,     // (1, 1)
  LEFT = 3,          // (0, 0.5)
  LEFT_TOP = 4,      // (0, 1)
  MIDDLE = 5,        // (0.5, 0.5)
  RIGHT_BOTTOM = 6,  // (1, 0)
  RIGHT = 7,         // (1, 0.5)
  LEFT_BOTTOM = 8,   // (0, 0)
  TOP = 9,           // (0.5, 1)
};

// Every operation throws std::invalid_argument for a null rectangle or node.
class RectTransformExtension {
 public:
  RectTransformExtension() = delete;

  // Copies, in this order, the pivot, maximum anchor, minimum anchor, maximum offset,
  // minimum offset, size delta, anchored position and 3D anchored position of `from`.
  static void CopyPositionFrom(engine::RectTransform* to, const engine::RectTransform* from);
  // Anchor MIDDLE, local position 0, local scale 1, pivot in the centre.
  static void MoveOrigin(engine::RectTransform* rectT);
  // Both anchors to the type's point.
  static void SetRectTransformAnchor(engine::RectTransform* rect, AnchorType anchorType);
  // The rectangle fills its parent: anchors (0, 0) and (1, 1), anchored position and size
  // delta 0, pivot in the centre, local z 0, local scale 1.
  static void SetFullRect(engine::RectTransform* t);
  // The z of the local position, x and y kept.
  static void SetLocalPositionZ(engine::SceneNode* trans, float z);
  // Centres the rectangle on its parent and moves it by `margin` from the edges the type
  // names; MIDDLE and other values put it at the centre. Nothing without a parent; throws
  // BrindleCore::Config::InvalidCastError when the node or its parent is not a UI rectangle.
  static void SetMargin(engine::SceneNode* trans, AnchorType type, engine::Vector2 margin);
  // Places the rectangle against the parent's edges of the type, `margin` in from them, of
  // `size`; for two edges the vertical one first for RIGHT_TOP, the horizontal one first
  // for the others. MIDDLE and other values change nothing.
  static void SetAnchorWithMarginAndSize(engine::RectTransform* rect, AnchorType type, engine::Vector2 margin,
                                         engine::Vector2 size);
  // The same with the rectangle's current width and height as the size.
  static void SetAnchorWithMargin(engine::RectTransform* rectT, AnchorType type, engine::Vector2 margin);
  // Width then height relative to the current anchors. Throws
  // BrindleCore::Config::InvalidCastError when the node is not a UI rectangle.
  static void ReSetSize(engine::SceneNode* trans, engine::Vector2 size);
};
