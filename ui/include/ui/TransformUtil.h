// The shared threshold of the framework's vector tests (Constants) and the static
// rotation helpers of the scene-node wrappers (TransformUtil). Any thread, except
// CopyTransform (main thread: it touches scene nodes).
#pragma once

#include "engine/Math.h"
#include "engine/SceneNode.h"

namespace Framework {

class Constants {
 public:
  Constants() = delete;
  // The smallest positive float (bit pattern 1, about 1.4e-45): a squared length above
  // it counts as non-zero.
  static const float DOUBLE_EPSILON;
};

class TransformUtil {
 public:
  TransformUtil() = delete;

  // The heading rotation of `direction`: its y dropped, normalised, looked along with the
  // world up as up. False with the identity when the flat direction is (near) zero.
  static bool ToRotationH(engine::Vector3 direction, engine::Quaternion& rotation);
  // The look rotation along `direction` with `up` as the up hint; false with the
  // identity when either is (near) zero.
  static bool ToRotation(engine::Vector3 direction, engine::Vector3 up, engine::Quaternion& rotation);
  // The rotation's angle in degrees (radians * 57.29578) times its axis's y component:
  // the signed heading of a rotation about the vertical axis.
  static float GetAngleH(engine::Quaternion rotation);
  // Sets on `dst`, in this order, src's parent (world placement kept), position,
  // rotation, local position, local rotation and local scale. Nothing when either is
  // missing.
  static void CopyTransform(engine::SceneNode* src, engine::SceneNode* dst);
};

}  // namespace Framework
