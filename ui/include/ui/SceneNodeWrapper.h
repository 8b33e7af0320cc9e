// A wrapper of one scene node that answers every query with a neutral value when the
// node is missing (null or destroyed), so that callers need not test it at each step.
// The operations that catch (the quaternion SetRotation, the vector SetScale, the full
// AttachChild forms, DetachChild of a wrapper) log a failure through DebugUtil and return.
// Main thread only.
#pragma once

#include "engine/Math.h"
#include "engine/SceneNode.h"

#include <optional>
#include <string>

namespace Framework::Wrapper {

using engine::Space;

class SceneNodeWrapper {
 public:
  // Logs "SceneNodeWrapper: sceneNode is null" through DebugUtil when `sceneNode` is
  // missing; stores it in every case.
  explicit SceneNodeWrapper(engine::SceneNode* sceneNode);
  virtual ~SceneNodeWrapper() = default;

  // The node's name; none when the node is missing.
  std::optional<std::string> Name() const;
  void SetName(std::string name);
  // The stored node (null once destroyed).
  engine::SceneNode* SceneNode() const { return sceneNode_.Get(); }
  // 0 when missing.
  int GetInstanceID() const;
  // The node's name followed by its parent's name; the node's own name without a parent;
  // empty when missing.
  std::string GetNameMark() const;
  // The node's own active flag (not the hierarchy's); false when missing.
  bool GetActive() const;
  bool IsActive() const { return GetActive(); }
  void SetActive(bool active);

  // Missing: zero vector, identity, nothing.
  engine::Vector3 GetPosition(Space space = Space::World) const;
  void SetPosition(engine::Vector3 position, Space space = Space::World);
  engine::Quaternion GetRotation(Space space = Space::World) const;
  void SetRotation(engine::Quaternion rotation, Space space = Space::World);
  // The world rotation of TransformUtil::ToRotationH when it succeeds; else unchanged.
  void SetRotationH(engine::Vector3 direction);
  // The world rotation of TransformUtil::ToRotation when it succeeds; else unchanged.
  void SetRotation(engine::Vector3 direction, engine::Vector3 up);
  engine::Vector3 GetEulerAngles(Space space = Space::World) const;
  void SetEulerAngles(engine::Vector3 eulerAngles, Space space = Space::World);
  engine::Vector3 GetRight() const;
  engine::Vector3 GetForward() const;
  engine::Vector3 GetUp() const;
  // TransformUtil::GetAngleH of the world rotation; 0 when missing.
  float GetAngleH() const;
  // World rotation := `angle` degrees about the world up axis.
  void SetAngleH(float angle);
  // Local scale, or the lossy world scale; (1, 1, 1) when missing.
  engine::Vector3 GetScale(Space space = Space::Self) const;
  // Only for scale > 0: SetScale((scale, scale, scale), Self).
  void SetScale(float scale);
  // Only when every component is > 0. World space divides by the parent's lossy scale,
  // and only when all of it is > 0 (without a parent the scale is taken as it is).
  void SetScale(engine::Vector3 scale, Space space = Space::Self);
  // Identity when missing.
  engine::Matrix4x4 GetLocalToWorldMatrix() const;
  engine::Matrix4x4 GetWorldToLocalMatrix() const;

  engine::SceneNode* GetParent() const;
  // Re-parents the node; with `worldPositionStays` false the local position is then
  // zero and the local rotation the identity.
  void SetParent(engine::SceneNode* parent, bool worldPositionStays = true);
  int GetChildCount() const;
  // Puts a live child under this live node without keeping its world placement and sets
  // its local position, rotation and scale (defaults: zero, identity, one).
  void AttachChild(engine::SceneNode* child);
  void AttachChild(engine::SceneNode* child, engine::Vector3 position);
  void AttachChild(engine::SceneNode* child, engine::Vector3 position, engine::Quaternion rotation);
  void AttachChild(engine::SceneNode* child, engine::Vector3 position, engine::Quaternion rotation, engine::Vector3 scale);
  // The same through the child's wrapper: SetParent(this, false), then SetPosition,
  // SetRotation and SetScale in the child's own space (the scale only when positive). A
  // null child is logged and ends the call.
  void AttachChild(SceneNodeWrapper* child);
  void AttachChild(SceneNodeWrapper* child, engine::Vector3 position);
  void AttachChild(SceneNodeWrapper* child, engine::Vector3 position, engine::Quaternion rotation);
  void AttachChild(SceneNodeWrapper* child, engine::Vector3 position, engine::Quaternion rotation, engine::Vector3 scale);
  // Moves a live child to the top level, world placement kept; a missing child is ignored.
  void DetachChild(engine::SceneNode* child);
  void DetachChild(SceneNodeWrapper* child);
  // This node's layer only, not its children's.
  virtual void SetLayer(int layer);
  int GetLayer() const;

  // The node's conversions; a missing node returns the input unchanged.
  engine::Vector3 TransformPoint(engine::Vector3 point) const;
  engine::Vector3 TransformVector(engine::Vector3 vector) const;
  engine::Vector3 InverseTransformPoint(engine::Vector3 point) const;
  engine::Vector3 InverseTransformVector(engine::Vector3 vector) const;

 protected:
  // The node when it is live, else null.
  engine::SceneNode* Transform() const;

 private:
  engine::Handle<engine::SceneNode> sceneNode_;
};

}  // namespace Framework::Wrapper
