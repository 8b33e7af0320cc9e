// Components attach to scene nodes; behaviours are components with an enabled flag, the
// frame-loop hooks and routines. Everything here runs on the main thread.
//
// Lifecycle of a behaviour: Awake when it is added to an active node (or, on an inactive
// node, when the node becomes active: the node is then fully assembled); OnEnable when it
// becomes enabled on an active node; Start once, before its first FixedUpdate / Update;
// Update, LateUpdate and FixedUpdate while it is enabled on an active node; OnDisable when
// either stops; OnDestroy when it or its node is destroyed (only if it woke). There is no
// order between behaviours, but the order is deterministic for a given construction order.
#pragma once

#include "engine/Object.h"
#include "engine/Routine.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace engine {

class ReferenceVisitor;
class SceneNode;
class World;

class Component : public Object {
 public:
  Component() = default;
  // A copy belongs to no node until it is attached; the engine state starts afresh.
  Component(const Component& other) : Object(other) {}
  ~Component() override;

  // The node the component is attached to (null only while it is being built).
  SceneNode* Node() const { return node_; }

  template <class T>
  T* GetComponent() const;

  std::string_view TypeName() const override { return "Component"; }

  // Copies a component of the concrete type (for Instantiate); null for a type that
  // cannot be copied.
  using Cloner = std::unique_ptr<Component> (*)(const Component&);

  // Shows each reference field (NodeRef, ComponentRef, AssetRef; References.h) to the
  // visitor, so that a template's paths are resolved once its tree is built and a copy's
  // references into the copied subtree are moved to the copy. A type with reference
  // fields overrides it (and calls its base's).
  virtual void VisitReferences(ReferenceVisitor& /*visitor*/) {}

 protected:
  // Called once, when the component is first active in the hierarchy.
  virtual void Awake() {}
  // Called when the component or its node is destroyed, if Awake ran.
  virtual void OnDestroy() {}

  void DestroyNow() override;

 private:
  friend class SceneNode;
  friend class World;
  friend class Behaviour;

  SceneNode* node_ = nullptr;
  Cloner cloner_ = nullptr;
  bool awakened_ = false;
};

class Behaviour : public Component {
 public:
  Behaviour() = default;
  Behaviour(const Behaviour& other) : Component(other), enabled_(other.enabled_) {}
  ~Behaviour() override;

  bool Enabled() const { return enabled_; }
  // Calls OnEnable / OnDisable when the change takes effect on an active node.
  void SetEnabled(bool enabled);
  // Enabled, woken, and on a node that is active in the hierarchy.
  bool IsActiveAndEnabled() const { return live_; }

  // Starts a routine owned by this behaviour. Its first step runs before this returns.
  // The routine ends when it finishes, when it is stopped, or when this behaviour or its
  // node is destroyed or deactivated. Starting a routine on a behaviour whose node is not
  // active logs an error and returns an empty handle.
  RoutineHandle StartRoutine(Routine routine);
  // Stops a routine of this behaviour; an empty or finished handle is ignored.
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();

  std::string_view TypeName() const override { return "Behaviour"; }

 protected:
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void FixedUpdate() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}
  virtual void OnApplicationQuit() {}
  // A child of the node was added, removed, moved among its siblings, or switched on or
  // off (its own active flag). Called on live behaviours only.
  virtual void OnTransformChildrenChanged() {}
  // The node was moved under another parent. Called on live behaviours only.
  virtual void OnTransformParentChanged() {}

 private:
  friend class SceneNode;
  friend class World;
  friend class Component;

  bool enabled_ = true;
  bool live_ = false;     // OnEnable ran and OnDisable has not since
  bool started_ = false;
  std::int32_t slot_ = -1;  // index in the runtime's behaviour list, -1 when not listed
};

namespace internal {
// Copies a component of type T (the cloner of AddComponent<T> and the type registry).
template <class T>
std::unique_ptr<Component> CloneComponent(const Component& original) {
  return std::make_unique<T>(static_cast<const T&>(original));
}
}  // namespace internal

// The stand-in for a component whose type is not known to this build (a template naming a
// type that is not registered). It keeps the type name and the stored fields, and reads
// as missing.
class MissingComponent final : public Component {
 public:
  MissingComponent(std::string typeName, std::string fieldsJson)
      : typeName_(std::move(typeName)), fieldsJson_(std::move(fieldsJson)) {}
  const std::string& MissingTypeName() const { return typeName_; }
  const std::string& FieldsJson() const { return fieldsJson_; }
  std::string_view TypeName() const override { return "MissingComponent"; }

 private:
  std::string typeName_;
  std::string fieldsJson_;
};

}  // namespace engine
