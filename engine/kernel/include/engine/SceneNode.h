// A node of the scene hierarchy: name, active flag, layer, parent and ordered children,
// the local placement (position, rotation, scale) and the components attached to it.
// Destroying a node destroys its subtree. Main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

class Scene;
class World;

// The coordinate space an operation reads or writes: the world, or the node's own
// (local) frame.
enum class Space { World = 0, Self = 1 };

class SceneNode final : public Object {
 public:
  // Creates a node at the top level of the active scene of the current runtime.
  // REQUIRES: a runtime exists (engine::Runtime::Current()).
  static SceneNode* Create(std::string name = "New Node");

  ~SceneNode() override;

  std::string_view TypeName() const override { return "SceneNode"; }

  // --- activity and flags ---
  bool ActiveSelf() const { return activeSelf_; }
  // Active and every ancestor active.
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  // Runs the wake / enable / disable hooks of the subtree that the change affects.
  void SetActive(bool active);
  int Layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }
  bool HideInHierarchy() const { return hideInHierarchy_; }
  void SetHideInHierarchy(bool hide) { hideInHierarchy_ = hide; }
  // Keeps the node's top-level ancestor, and so the node, alive across scene loads.
  void DontDestroyOnLoad();
  // The scene the node belongs to.
  Scene* GetScene() const;

  // --- hierarchy ---
  SceneNode* Parent() const { return parent_; }
  SceneNode* Root();
  std::size_t ChildCount() const { return children_.size(); }
  // REQUIRES: index < ChildCount().
  SceneNode* Child(std::size_t index) const { return children_[index].get(); }
  int SiblingIndex() const;
  // Moves the node to `index` among its siblings (the top-level nodes of its scene for a
  // top-level node); an index past the end makes it the last, below 0 the first.
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling() { SetSiblingIndex(static_cast<int>(SiblingCount())); }
  // Moves the node under `parent` (null: the top level of its scene), as the last child.
  // With `worldPositionStays` the world placement is kept and the local one recomputed;
  // otherwise the local placement is kept. Refused (logged) when `parent` is the node
  // itself or one of its descendants.
  void SetParent(SceneNode* parent, bool worldPositionStays = true);
  // Finds a descendant by a relative path of child names ("A/B/C"); inactive nodes
  // included; null when there is none.
  SceneNode* Find(std::string_view path) const;
  bool IsChildOf(const SceneNode* ancestor) const;

  // --- placement ---
  Vector3 LocalPosition() const { return localPosition_; }
  void SetLocalPosition(Vector3 position) { localPosition_ = position; }
  Quaternion LocalRotation() const { return localRotation_; }
  void SetLocalRotation(Quaternion rotation) { localRotation_ = rotation.Normalized(); }
  // Euler angles in degrees, each read back in [0, 360).
  Vector3 LocalEulerAngles() const { return localRotation_.EulerAngles(); }
  void SetLocalEulerAngles(Vector3 euler) { localRotation_ = Quaternion::Euler(euler); }
  Vector3 LocalScale() const { return localScale_; }
  void SetLocalScale(Vector3 scale) { localScale_ = scale; }

  Vector3 Position() const;
  void SetPosition(Vector3 position);
  Quaternion Rotation() const;
  void SetRotation(Quaternion rotation);
  Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
  void SetEulerAngles(Vector3 euler) { SetRotation(Quaternion::Euler(euler)); }
  // The product of the scales up the chain (exact for unrotated or uniformly scaled chains).
  Vector3 LossyScale() const;
  // From this node's local space to world space, and back.
  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;
  // A vector (rotated and scaled, not moved) and a direction (rotated only), to world
  // space and back. A zero scale component reads back as 0 on that axis.
  Vector3 TransformVector(Vector3 local) const;
  Vector3 InverseTransformVector(Vector3 world) const;
  Vector3 TransformDirection(Vector3 local) const { return Rotation() * local; }
  Vector3 InverseTransformDirection(Vector3 world) const { return Quaternion::Inverse(Rotation()) * world; }
  // The node's axes in world space (unit length).
  Vector3 Right() const { return Rotation() * Vector3::Right(); }
  Vector3 Up() const { return Rotation() * Vector3::Up(); }
  Vector3 Forward() const { return Rotation() * Vector3::Forward(); }
  // From local to world space as a matrix (the chain of translation * rotation * scale),
  // and its inverse.
  Matrix4x4 LocalToWorldMatrix() const;
  Matrix4x4 WorldToLocalMatrix() const { return LocalToWorldMatrix().Inverse(); }

  // --- components ---
  // Constructs a T on this node. On an active node its Awake (and OnEnable) run before
  // this returns; on an inactive node they run when the node becomes active.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "T must derive from engine::Component");
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    Component::Cloner cloner = nullptr;
    if constexpr (std::is_copy_constructible_v<T>) cloner = &internal::CloneComponent<T>;
    AttachComponent(std::move(component), cloner);
    return raw;
  }
  // Attaches a component built elsewhere (the template loader); `cloner` copies it for
  // Instantiate and may be null for a type that cannot be copied.
  Component* AttachComponent(std::unique_ptr<Component> component, Component::Cloner cloner);

  std::size_t ComponentCount() const { return components_.size(); }
  Component* ComponentAt(std::size_t index) const { return components_[index].get(); }

  // The first live component of type T on this node, or null.
  template <class T>
  T* GetComponent() const {
    for (const auto& component : components_) {
      if (auto* match = Cast<T>(component.get())) return match;
    }
    return nullptr;
  }
  // Every live component of type T on this node, in order.
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& component : components_) {
      if (auto* match = Cast<T>(component.get())) out.push_back(match);
    }
    return out;
  }
  // The first T on this node or its descendants, pre-order; inactive nodes only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    T* found = nullptr;
    Walk(includeInactive, [&](const SceneNode& node) {
      found = node.GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    Walk(includeInactive, [&](const SceneNode& node) {
      for (T* match : node.GetComponents<T>()) out.push_back(match);
      return true;
    });
    return out;
  }
  // The first T on this node or its ancestors; inactive nodes only when asked.
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const {
    for (const SceneNode* node = this; node != nullptr; node = node->parent_) {
      if (!includeInactive && !node->activeInHierarchy_) continue;
      if (T* match = node->GetComponent<T>()) return match;
    }
    return nullptr;
  }

 private:
  friend class Scene;
  friend class World;
  friend class Component;
  friend class Behaviour;

  explicit SceneNode(std::string name);

  template <class T>
  static T* Cast(Component* component) {
    if (component == nullptr || component->IsDestroyed()) return nullptr;
    return dynamic_cast<T*>(component);
  }

  // Pre-order walk; `visit` returns false to stop. Inactive subtrees are skipped unless
  // `includeInactive`.
  template <class Visit>
  bool Walk(bool includeInactive, Visit&& visit) const {
    if (!includeInactive && !activeInHierarchy_) return true;
    if (!visit(*this)) return false;
    for (const auto& child : children_) {
      if (!child->Walk(includeInactive, visit)) return false;
    }
    return true;
  }

  void DestroyNow() override;
  void RemoveComponent(Component* component);
  std::size_t SiblingCount() const;
  // The hierarchy hooks of the live behaviours of this node.
  void NotifyChildrenChanged();
  void NotifyParentChanged();
  // Wakes a component whose node is active: Awake once, then OnEnable when enabled. With
  // `propagate` exceptions from the hooks reach the caller (AddComponent); otherwise they
  // are logged.
  static void Wake(World& world, Component& component, bool propagate);
  // Ends a leaving component's routines and runs its OnDisable.
  static void Retire(World& world, Component& component);
  // Brings the subtree's active-in-hierarchy flags in line with the parent and runs the
  // hooks that the change calls for.
  void RefreshActivity();
  std::unique_ptr<SceneNode> DetachFromOwner();
  void AdoptAsLastChild(std::unique_ptr<SceneNode> child);
  void SetScene(Scene* scene);

  Scene* scene_ = nullptr;  // set on top-level nodes; children ask their root
  SceneNode* parent_ = nullptr;
  std::vector<std::unique_ptr<SceneNode>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_ = Vector3::One();
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool hideInHierarchy_ = false;
};

template <class T>
T* Component::GetComponent() const {
  return node_ != nullptr ? node_->GetComponent<T>() : nullptr;
}

}  // namespace engine
