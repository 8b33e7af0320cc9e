/*
 * Converts between directions, rotations and headings, and copies one node's placement to another.
 * The two ToRotation methods return false and write identity when a direction has no usable
 * length, so the output is set either way.
 */
#include "ui/TransformUtil.h"

#include <cmath>
#include <limits>

namespace Framework {

// The smallest positive float, so the comparisons below reject little more than an exact zero.
const float Constants::DOUBLE_EPSILON = std::numeric_limits<float>::denorm_min();

bool TransformUtil::ToRotationH(engine::Vector3 direction, engine::Quaternion& rotation) {
  engine::Vector3 flat{direction.x, 0, direction.z};
  if (flat.SqrMagnitude() > Constants::DOUBLE_EPSILON) {
    const float length = flat.Magnitude();
    flat = flat / length;
    rotation = engine::Quaternion::LookRotation(flat, engine::Vector3::Up());
    return true;
  }
  rotation = engine::Quaternion::Identity();
  return false;
}

bool TransformUtil::ToRotation(engine::Vector3 direction, engine::Vector3 up, engine::Quaternion& rotation) {
  if (direction.SqrMagnitude() > Constants::DOUBLE_EPSILON && up.SqrMagnitude() > Constants::DOUBLE_EPSILON) {
    rotation = engine::Quaternion::LookRotation(direction, up);
    return true;
  }
  rotation = engine::Quaternion::Identity();
  return false;
}

float TransformUtil::GetAngleH(engine::Quaternion rotation) {
  // Angle and axis from the normalised quaternion, the angle in 0..360 degrees.
  engine::Quaternion q = rotation.Normalized();
  // q and -q are the same rotation. With w not negative the angle is at most 180, so a 270 degree
  // turn about up reads as -90.
  if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
  const float sinHalf = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  if (sinHalf < 1e-6f) return 0;  // no rotation: angle 0 (about the x axis)
  const float radians = 2.0f * std::atan2(sinHalf, q.w);
  return radians * 57.29578f * (q.y / sinHalf);
}

void TransformUtil::CopyTransform(engine::SceneNode* src, engine::SceneNode* dst) {
  if (!engine::IsAlive(src) || !engine::IsAlive(dst)) return;
  // The parent comes first because the local values below are relative to it.
  dst->SetParent(src->Parent(), true);
  dst->SetPosition(src->Position());
  dst->SetRotation(src->Rotation());
  dst->SetLocalPosition(src->LocalPosition());
  dst->SetLocalRotation(src->LocalRotation());
  dst->SetLocalScale(src->LocalScale());
}

}  // namespace Framework
