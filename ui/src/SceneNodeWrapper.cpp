/*
 * Gives access to one scene node held through a handle, tolerating that the node is missing. The
 * methods on the wrapped node fetch it through Transform() on each call and test it for null.
 * Without a node, setters do nothing and getters return a neutral value such as zero, identity or
 * a scale of one. The shorter AttachChild overloads fill in defaults and forward to the full ones,
 * which set the parent before the local placement.
 */
#include "ui/SceneNodeWrapper.h"

#include "core/DebugUtil.h"
#include "ui/TransformUtil.h"

#include <exception>

namespace Framework::Wrapper {

using engine::Quaternion;
using engine::Vector3;

// A null or dead node is logged but construction still completes, so the wrapper can exist without
// a node and its methods then take their fallbacks.
SceneNodeWrapper::SceneNodeWrapper(engine::SceneNode* sceneNode) : sceneNode_(sceneNode) {
  if (!engine::IsAlive(sceneNode)) BrindleCore::DebugUtil::LogError("SceneNodeWrapper: sceneNode is null");
}

engine::SceneNode* SceneNodeWrapper::Transform() const { return sceneNode_.Get(); }

// An empty optional means there is no node, which keeps that case apart from a node whose name is
// empty.
std::optional<std::string> SceneNodeWrapper::Name() const {
  if (const engine::SceneNode* node = Transform()) return node->Name();
  return std::nullopt;
}

void SceneNodeWrapper::SetName(std::string name) {
  if (engine::SceneNode* node = Transform()) node->SetName(std::move(name));
}

int SceneNodeWrapper::GetInstanceID() const {
  const engine::SceneNode* node = Transform();
  return node != nullptr ? node->GetInstanceID() : 0;
}

// The node's name followed directly by its parent's, with no separator: "Icon" under "Row" gives
// "IconRow". Without a parent it is the name alone, and without a node it is empty.
std::string SceneNodeWrapper::GetNameMark() const {
  const engine::SceneNode* node = Transform();
  if (node == nullptr) return {};
  const engine::SceneNode* parent = node->Parent();
  return parent != nullptr ? node->Name() + parent->Name() : node->Name();
}

bool SceneNodeWrapper::GetActive() const {
  const engine::SceneNode* node = Transform();
  return node != nullptr && node->ActiveSelf();
}

void SceneNodeWrapper::SetActive(bool active) {
  if (engine::SceneNode* node = Transform()) node->SetActive(active);
}

// Zero is also a valid position, so the result alone does not tell a missing node from one at the
// origin.
Vector3 SceneNodeWrapper::GetPosition(Space space) const {
  const engine::SceneNode* node = Transform();
  if (node == nullptr) return Vector3::Zero();
  return space == Space::World ? node->Position() : node->LocalPosition();
}

void SceneNodeWrapper::SetPosition(Vector3 position, Space space) {
  engine::SceneNode* node = Transform();
  if (node == nullptr) return;
  if (space == Space::World) {
    node->SetPosition(position);
  } else {
    node->SetLocalPosition(position);
  }
}

Quaternion SceneNodeWrapper::GetRotation(Space space) const {
  const engine::SceneNode* node = Transform();
  if (node == nullptr) return Quaternion::Identity();
  return space == Space::World ? node->Rotation() : node->LocalRotation();
}

void SceneNodeWrapper::SetRotation(Quaternion rotation, Space space) {
  try {
    engine::SceneNode* node = Transform();
    if (node == nullptr) return;
    if (space == Space::World) {
      node->SetRotation(rotation);
    } else {
      node->SetLocalRotation(rotation);
    }
  } catch (const std::exception& error) {
    BrindleCore::DebugUtil::LogError(error);
  }
}

// Sets the world rotation only when ToRotationH reports success; otherwise the node keeps the
// rotation it had.
void SceneNodeWrapper::SetRotationH(Vector3 direction) {
  engine::SceneNode* node = Transform();
  Quaternion rotation;
  if (node != nullptr && TransformUtil::ToRotationH(direction, rotation)) node->SetRotation(rotation);
}

void SceneNodeWrapper::SetRotation(Vector3 direction, Vector3 up) {
  engine::SceneNode* node = Transform();
  Quaternion rotation;
  if (node != nullptr && TransformUtil::ToRotation(direction, up, rotation)) node->SetRotation(rotation);
}

Vector3 SceneNodeWrapper::GetEulerAngles(Space space) const {
  if (Transform() == nullptr) return Vector3::Zero();
  return GetRotation(space).EulerAngles();
}

// Hands the converted angles to SetRotation, which picks world or local from the space.
void SceneNodeWrapper::SetEulerAngles(Vector3 eulerAngles, Space space) {
  if (Transform() == nullptr) return;
  SetRotation(Quaternion::Euler(eulerAngles), space);
}

Vector3 SceneNodeWrapper::GetRight() const {
  const engine::SceneNode* node = Transform();
  return node != nullptr ? node->Right() : Vector3::Zero();
}

Vector3 SceneNodeWrapper::GetForward() const {
  const engine::SceneNode* node = Transform();
  return node != nullptr ? node->Forward() : Vector3::Zero();
}

Vector3 SceneNodeWrapper::GetUp() const {
  const engine::SceneNode* node = Transform();
  return node != nullptr ? node->Up() : Vector3::Zero();
}

float SceneNodeWrapper::GetAngleH() const {
  const engine::SceneNode* node = Transform();
  return node != nullptr ? TransformUtil::GetAngleH(node->Rotation()) : 0.0f;
}

// Replaces the whole world rotation with a turn about the up axis, so any tilt the node had is
// lost.
void SceneNodeWrapper::SetAngleH(float angle) {
  if (engine::SceneNode* node = Transform()) node->SetRotation(Quaternion::AngleAxis(angle, Vector3::Up()));
}

// The fallback is one rather than zero because one is the neutral scale.
Vector3 SceneNodeWrapper::GetScale(Space space) const {
  const engine::SceneNode* node = Transform();
  if (node == nullptr) return Vector3::One();
  return space == Space::Self ? node->LocalScale() : node->LossyScale();
}

// Zero, negative and NaN values are ignored, so a node cannot be hidden by scaling it to 0 here;
// SetActive does that.
void SceneNodeWrapper::SetScale(float scale) {
  if (scale > 0) SetScale(Vector3{scale, scale, scale}, Space::Self);
}

void SceneNodeWrapper::SetScale(Vector3 scale, Space space) {
  try {
    engine::SceneNode* node = Transform();
    // The negated comparisons also reject NaN, which a test such as scale.x <= 0 would let
    // through. One bad axis rejects the whole scale.
    if (node == nullptr || !(scale.x > 0) || !(scale.y > 0) || !(scale.z > 0)) return;
    // Without a parent the local scale is already the world scale, so no conversion is needed.
    if (space == Space::Self || node->Parent() == nullptr) {
      node->SetLocalScale(scale);
      return;
    }
    // Dividing by the parent's world scale makes the product come out as requested: a world scale
    // of 3 under a parent scaled 2 is stored as 1.5 locally. If the parent has an axis at zero or
    // below, the node's scale is left as it was, which also avoids dividing by zero.
    const Vector3 parent = node->Parent()->LossyScale();
    if (parent.x > 0 && parent.y > 0 && parent.z > 0) {
      node->SetLocalScale({scale.x / parent.x, scale.y / parent.y, scale.z / parent.z});
    }
  } catch (const std::exception& error) {
    BrindleCore::DebugUtil::LogError(error);
  }
}

engine::Matrix4x4 SceneNodeWrapper::GetLocalToWorldMatrix() const {
  const engine::SceneNode* node = Transform();
  return node != nullptr ? node->LocalToWorldMatrix() : engine::Matrix4x4::Identity();
}

engine::Matrix4x4 SceneNodeWrapper::GetWorldToLocalMatrix() const {
  const engine::SceneNode* node = Transform();
  return node != nullptr ? node->WorldToLocalMatrix() : engine::Matrix4x4::Identity();
}

// Null stands both for a missing node and for a node that has no parent.
engine::SceneNode* SceneNodeWrapper::GetParent() const {
  const engine::SceneNode* node = Transform();
  return node != nullptr ? node->Parent() : nullptr;
}

void SceneNodeWrapper::SetParent(engine::SceneNode* parent, bool worldPositionStays) {
  engine::SceneNode* node = Transform();
  if (node == nullptr) return;
  // A dead parent is treated as null, so the node ends up without a parent rather than keeping its
  // old one.
  node->SetParent(engine::IsAlive(parent) ? parent : nullptr, worldPositionStays);
  // Without world placement kept, the node is put at its new parent's origin and orientation. The
  // scale is not reset here, so callers needing a given scale set it afterwards, as AttachChild
  // does.
  if (!worldPositionStays) {
    node->SetLocalPosition(Vector3::Zero());
    node->SetLocalRotation(Quaternion::Identity());
  }
}

int SceneNodeWrapper::GetChildCount() const {
  const engine::SceneNode* node = Transform();
  return node != nullptr ? static_cast<int>(node->ChildCount()) : 0;
}

void SceneNodeWrapper::AttachChild(engine::SceneNode* child) {
  AttachChild(child, Vector3::Zero(), Quaternion::Identity(), Vector3::One());
}

void SceneNodeWrapper::AttachChild(engine::SceneNode* child, Vector3 position) {
  AttachChild(child, position, Quaternion::Identity(), Vector3::One());
}

void SceneNodeWrapper::AttachChild(engine::SceneNode* child, Vector3 position, Quaternion rotation) {
  AttachChild(child, position, rotation, Vector3::One());
}

// The parent is set first because the position, rotation and scale that follow are relative to it.
// The scale goes straight to the node, without the check for positive values that SetScale makes.
void SceneNodeWrapper::AttachChild(engine::SceneNode* child, Vector3 position, Quaternion rotation, Vector3 scale) {
  try {
    engine::SceneNode* node = Transform();
    if (node == nullptr || !engine::IsAlive(child)) return;
    child->SetParent(node, false);
    child->SetLocalPosition(position);
    child->SetLocalRotation(rotation);
    child->SetLocalScale(scale);
  } catch (const std::exception& error) {
    BrindleCore::DebugUtil::LogError(error);
  }
}

void SceneNodeWrapper::AttachChild(SceneNodeWrapper* child) {
  AttachChild(child, Vector3::Zero(), Quaternion::Identity(), Vector3::One());
}

void SceneNodeWrapper::AttachChild(SceneNodeWrapper* child, Vector3 position) {
  AttachChild(child, position, Quaternion::Identity(), Vector3::One());
}

void SceneNodeWrapper::AttachChild(SceneNodeWrapper* child, Vector3 position, Quaternion rotation) {
  AttachChild(child, position, rotation, Vector3::One());
}

// Works through the child's own setters, so their rules apply: a scale with an axis at zero or
// below leaves the child's scale unchanged, and a child wrapper without a node is passed over
// silently. A null wrapper is logged.
void SceneNodeWrapper::AttachChild(SceneNodeWrapper* child, Vector3 position, Quaternion rotation, Vector3 scale) {
  try {
    engine::SceneNode* node = Transform();
    if (node == nullptr) return;
    if (child == nullptr) {
      BrindleCore::DebugUtil::LogError("SceneNodeWrapper.AttachChild: the child wrapper is null");
      return;
    }
    // This call resets the child's local position and rotation, so the requested ones must be
    // applied after it.
    child->SetParent(node, false);
    child->SetPosition(position, Space::Self);
    child->SetRotation(rotation, Space::Self);
    child->SetScale(scale, Space::Self);
  } catch (const std::exception& error) {
    BrindleCore::DebugUtil::LogError(error);
  }
}

// Does not consult the wrapped node: a live child loses whatever parent it has and keeps its world
// placement.
void SceneNodeWrapper::DetachChild(engine::SceneNode* child) {
  if (engine::IsAlive(child)) child->SetParent(nullptr, true);
}

void SceneNodeWrapper::DetachChild(SceneNodeWrapper* child) {
  try {
    if (child == nullptr) return;
    DetachChild(child->Transform());
  } catch (const std::exception& error) {
    BrindleCore::DebugUtil::LogError(error);
  }
}

void SceneNodeWrapper::SetLayer(int layer) {
  if (engine::SceneNode* node = Transform()) node->SetLayer(layer);
}

// A missing node reads as 0, the same as a node on layer 0.
int SceneNodeWrapper::GetLayer() const {
  const engine::SceneNode* node = Transform();
  return node != nullptr ? node->Layer() : 0;
}

// Without a node the point comes back unchanged, matching the identity matrix that
// GetLocalToWorldMatrix returns in that case.
Vector3 SceneNodeWrapper::TransformPoint(Vector3 point) const {
  const engine::SceneNode* node = Transform();
  return node != nullptr ? node->TransformPoint(point) : point;
}

Vector3 SceneNodeWrapper::TransformVector(Vector3 vector) const {
  const engine::SceneNode* node = Transform();
  return node != nullptr ? node->TransformVector(vector) : vector;
}

Vector3 SceneNodeWrapper::InverseTransformPoint(Vector3 point) const {
  const engine::SceneNode* node = Transform();
  return node != nullptr ? node->InverseTransformPoint(point) : point;
}

Vector3 SceneNodeWrapper::InverseTransformVector(Vector3 vector) const {
  const engine::SceneNode* node = Transform();
  return node != nullptr ? node->InverseTransformVector(vector) : vector;
}

}  // namespace Framework::Wrapper
