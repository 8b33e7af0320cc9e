// Re-parenting, resetting the local placement, counting active children and cloning scene
// nodes (a node is its own transform in this engine). Main thread; cloning needs a runtime.
#pragma once

#include "engine/Math.h"
#include "engine/SceneNode.h"

#include <cstdint>

class TransformExtension {
 public:
  TransformExtension() = delete;

  // Makes `parent` (null: the top level of the scene) the parent of `node`, keeping its
  // world position, rotation and scale; then, with `resetMat`, sets its local scale to
  // (1, 1, 1), local angles to (0, 0, 0) and local position to (0, 0, 0). Nothing for a
  // null or destroyed `node`.
  static void ChangeParent(engine::SceneNode* node, engine::SceneNode* parent, bool resetMat);
  // Local scale (1, 1, 1), local rotation identity, local position (0, 0, 0); nothing for
  // a null node.
  static void Reset(engine::SceneNode* node);
  // The number of direct children whose own active flag is set, saturating at 255 rather
  // than wrapping; 0 for a null node.
  static std::uint8_t GetActiveChildCount(engine::SceneNode* node);
};

class SceneNode_Hierarchy {
 public:
  SceneNode_Hierarchy() = delete;

  // TransformExtension::ChangeParent(node, parent, resetMat).
  // REQUIRES: both nodes present; otherwise an error is logged and nothing changes.
  static void ChangeParent(engine::SceneNode* node, engine::SceneNode* parent, bool resetMat);
  // The same without a reset, then sets the local position of `node` to `localPosition`.
  // REQUIRES: both nodes present, as above.
  static void ChangeParent(engine::SceneNode* node, engine::SceneNode* parent, engine::Vector3 localPosition);
};

class SceneNode_Instantiate {
 public:
  SceneNode_Instantiate() = delete;

  // A clone of `node` with its subtree and components at the top level of the active
  // scene, or null for a null or destroyed node. The runtime owns the clone.
  static engine::SceneNode* Instantiate(engine::SceneNode* node);
  // A clone whose local position and rotation are then set to `position` and `rotation`.
  static engine::SceneNode* Instantiate(engine::SceneNode* node, engine::Vector3 position,
                                        engine::Quaternion rotation);
};
