/*
 * Implements the node tree: ownership, placement, activity and the lifetime of components. A node
 * is owned by its parent's child list or, as a root, by its scene's root list, and moving it means
 * passing that ownership on. Placement is stored relative to the parent and world values are
 * computed up the chain on demand. Activity changes and destruction first collect the affected
 * components as handles and then run hooks, since a hook may change the tree or destroy what is
 * still to come. Removed nodes and components are marked destroyed and handed to the world.
 */
#include "engine/SceneNode.h"

#include "GuardedHook.h"
#include "RoutineScheduler.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "engine/Scene.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace engine {
namespace {

World& TheWorld() {
  World* world = World::Current();
  if (world == nullptr) throw std::logic_error("scene nodes need a runtime");
  return *world;
}

// An axis divided by zero gives 0 instead of infinity: (6, 4, 5) by (2, 0, 1) is (3, 0, 5). The
// inverse transforms rely on this for flattened nodes.
Vector3 SafeDivide(Vector3 a, Vector3 b) {
  return {b.x != 0 ? a.x / b.x : 0, b.y != 0 ? a.y / b.y : 0, b.z != 0 ? a.z / b.z : 0};
}

// Lists a node before its descendants, which sets the order in which DestroyNow runs hooks.
void CollectSubtree(SceneNode& node, std::vector<SceneNode*>& out) {
  out.push_back(&node);
  for (std::size_t i = 0; i < node.ChildCount(); ++i) CollectSubtree(*node.Child(i), out);
}

}  // namespace

SceneNode::SceneNode(std::string name) : Object(std::move(name)) {}

SceneNode::~SceneNode() = default;

// The new node becomes the last root of the active scene, which owns it; the returned pointer does
// not.
SceneNode* SceneNode::Create(std::string name) {
  World& world = TheWorld();
  std::unique_ptr<SceneNode> node(new SceneNode(std::move(name)));
  SceneNode* raw = node.get();
  Scene& scene = world.ActiveScene();
  raw->scene_ = &scene;
  scene.roots_.push_back(std::move(node));
  return raw;
}

SceneNode* SceneNode::Root() {
  SceneNode* node = this;
  while (node->parent_ != nullptr) node = node->parent_;
  return node;
}

// Only roots carry scene_; it is null in children, so the answer comes from the top of the chain.
Scene* SceneNode::GetScene() const {
  const SceneNode* node = this;
  while (node->parent_ != nullptr) node = node->parent_;
  return node->scene_;
}

// Searches the owning list. A node in no list also gets 0, the same answer as a first sibling.
int SceneNode::SiblingIndex() const {
  if (parent_ != nullptr) {
    for (std::size_t i = 0; i < parent_->children_.size(); ++i) {
      if (parent_->children_[i].get() == this) return static_cast<int>(i);
    }
  } else if (scene_ != nullptr) {
    for (std::size_t i = 0; i < scene_->roots_.size(); ++i) {
      if (scene_->roots_[i].get() == this) return static_cast<int>(i);
    }
  }
  return 0;
}

std::size_t SceneNode::SiblingCount() const {
  if (parent_ != nullptr) return parent_->children_.size();
  return scene_ != nullptr ? scene_->roots_.size() : 0;
}

// The index is clamped and means the final position: in A, B, C, D, moving A to 2 leaves B, C, D
// after the erase and gives B, C, A, D.
void SceneNode::SetSiblingIndex(int index) {
  std::vector<std::unique_ptr<SceneNode>>* list =
      parent_ != nullptr ? &parent_->children_ : (scene_ != nullptr ? &scene_->roots_ : nullptr);
  if (list == nullptr || list->empty()) return;
  const int current = SiblingIndex();
  const int last = static_cast<int>(list->size()) - 1;
  const int target = std::clamp(index, 0, last);
  if (target == current) return;
  // Moved out first, so the erase drops an empty pointer and not the node.
  std::unique_ptr<SceneNode> self = std::move((*list)[static_cast<std::size_t>(current)]);
  list->erase(list->begin() + current);
  list->insert(list->begin() + target, std::move(self));
  if (parent_ != nullptr) parent_->NotifyChildrenChanged();
}

void SceneNode::NotifyChildrenChanged() {
  if (IsDestroyed() || !activeInHierarchy_) return;
  // Walked by index with the size read each time, because a hook may add components and move the
  // list's storage.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    auto* behaviour = dynamic_cast<Behaviour*>(components_[i].get());
    if (behaviour == nullptr || !behaviour->live_) continue;
    internal::GuardedHook(*behaviour, "OnTransformChildrenChanged", [&] { behaviour->OnTransformChildrenChanged(); });
  }
}

// Tells only this node's own live behaviours; descendants are not told.
void SceneNode::NotifyParentChanged() {
  if (IsDestroyed() || !activeInHierarchy_) return;
  for (std::size_t i = 0; i < components_.size(); ++i) {
    auto* behaviour = dynamic_cast<Behaviour*>(components_[i].get());
    if (behaviour == nullptr || !behaviour->live_) continue;
    internal::GuardedHook(*behaviour, "OnTransformParentChanged", [&] { behaviour->OnTransformParentChanged(); });
  }
}

// A node counts as its own child here. SetParent depends on that to refuse a node as its own
// parent, along with any of its descendants.
bool SceneNode::IsChildOf(const SceneNode* ancestor) const {
  for (const SceneNode* node = this; node != nullptr; node = node->parent_) {
    if (node == ancestor) return true;
  }
  return false;
}

// Each part of the path picks the first child of that name, inactive ones included, without
// backtracking: if two children are called "a" and only the second has a "b", "a/b" finds nothing.
// An empty path gives this node, and "a/" gives the same as "a".
SceneNode* SceneNode::Find(std::string_view path) const {
  const SceneNode* node = this;
  while (!path.empty() && node != nullptr) {
    const std::size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    const SceneNode* next = nullptr;
    for (const auto& child : node->children_) {
      if (!child->IsDestroyed() && child->Name() == name) {
        next = child.get();
        break;
      }
    }
    node = next;
  }
  return const_cast<SceneNode*>(node);
}

// --- placement ---

Vector3 SceneNode::TransformPoint(Vector3 local) const {
  // Scale, then rotate, then move, then the same in each ancestor. An unrotated root at (10, 0, 0)
  // with scale 2 takes (1, 0, 0) to (12, 0, 0).
  const Vector3 inParent = localPosition_ + localRotation_ * Vector3::Scale(localScale_, local);
  return parent_ != nullptr ? parent_->TransformPoint(inParent) : inParent;
}

// Undoes the ancestors first, then this node's steps in reverse: in the example of TransformPoint,
// x = 12 becomes (12 - 10) / 2 = 1. An axis with zero scale comes back as 0.
Vector3 SceneNode::InverseTransformPoint(Vector3 world) const {
  const Vector3 inParent = parent_ != nullptr ? parent_->InverseTransformPoint(world) : world;
  return SafeDivide(Quaternion::Inverse(localRotation_) * (inParent - localPosition_), localScale_);
}

// As TransformPoint but without the positions, for directions and offsets.
Vector3 SceneNode::TransformVector(Vector3 local) const {
  const Vector3 inParent = localRotation_ * Vector3::Scale(localScale_, local);
  return parent_ != nullptr ? parent_->TransformVector(inParent) : inParent;
}

Vector3 SceneNode::InverseTransformVector(Vector3 world) const {
  const Vector3 inParent = parent_ != nullptr ? parent_->InverseTransformVector(world) : world;
  return SafeDivide(Quaternion::Inverse(localRotation_) * inParent, localScale_);
}

Matrix4x4 SceneNode::LocalToWorldMatrix() const {
  const Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
  return parent_ != nullptr ? parent_->LocalToWorldMatrix() * local : local;
}

// localPosition_ is already in the parent's space, so the conversion starts at the parent; this
// node's own scale and rotation play no part.
Vector3 SceneNode::Position() const {
  return parent_ != nullptr ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void SceneNode::SetPosition(Vector3 position) {
  localPosition_ = parent_ != nullptr ? parent_->InverseTransformPoint(position) : position;
}

Quaternion SceneNode::Rotation() const {
  return parent_ != nullptr ? parent_->Rotation() * localRotation_ : localRotation_;
}

void SceneNode::SetRotation(Quaternion rotation) {
  rotation = rotation.Normalized();
  // Removes the parent's world rotation, so that Rotation(), which multiplies it back in, returns
  // the requested one. Normalizing again keeps rounding from building up.
  localRotation_ =
      parent_ != nullptr ? (Quaternion::Inverse(parent_->Rotation()) * rotation).Normalized() : rotation;
}

// A product per axis that ignores rotation, so it is only approximate below a rotated node whose
// parent is scaled unevenly.
Vector3 SceneNode::LossyScale() const {
  return parent_ != nullptr ? Vector3::Scale(parent_->LossyScale(), localScale_) : localScale_;
}

// --- hierarchy ---

std::unique_ptr<SceneNode> SceneNode::DetachFromOwner() {
  // From the back: nodes are mostly detached newest first (teardown, pools).
  auto take = [this](std::vector<std::unique_ptr<SceneNode>>& list) -> std::unique_ptr<SceneNode> {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (it->get() == this) {
        std::unique_ptr<SceneNode> self = std::move(*it);
        // A reverse iterator's base() lies one element past the one it refers to; stepping on once
        // first makes base() point at the element just emptied. For the last of three, that is
        // index 2.
        list.erase(std::next(it).base());
        return self;
      }
    }
    return nullptr;
  };
  std::unique_ptr<SceneNode> self = parent_ != nullptr ? take(parent_->children_)
                                    : scene_ != nullptr ? take(scene_->roots_)
                                                        : nullptr;
  // Left without parent or scene, the node must be placed by the caller, who now owns it.
  parent_ = nullptr;
  scene_ = nullptr;
  return self;
}

void SceneNode::AdoptAsLastChild(std::unique_ptr<SceneNode> child) {
  child->parent_ = this;
  // Keeps the rule that only roots carry a scene.
  child->scene_ = nullptr;
  children_.push_back(std::move(child));
}

void SceneNode::SetScene(Scene* scene) {
  scene_ = scene;
}

void SceneNode::SetParent(SceneNode* parent, bool worldPositionStays) {
  if (parent != nullptr && (parent->IsDestroyed() || parent->IsChildOf(this))) {
    Log::Error("cannot make " + ToString() + " a child of " + parent->ToString());
    return;
  }
  // Nothing to do under the same parent, or for a node that is already a root and stays one.
  if (parent == parent_ && (parent != nullptr || scene_ != nullptr)) return;
  // World placement and scene are read before detaching, since both come from the old ancestors.
  const Vector3 worldPosition = Position();
  const Quaternion worldRotation = Rotation();
  const Vector3 worldScale = LossyScale();
  Scene* scene = GetScene();
  SceneNode* oldParent = parent_;
  std::unique_ptr<SceneNode> self = DetachFromOwner();
  if (self == nullptr) return;  // not owned by anything (being destroyed)
  if (parent != nullptr) {
    parent->AdoptAsLastChild(std::move(self));
  } else {
    scene_ = scene;
    scene->roots_.push_back(std::move(self));
  }
  if (worldPositionStays) {
    SetPosition(worldPosition);
    SetRotation(worldRotation);
    // Runs once the new parent is set, so it divides by the new parent's scale: a world scale of 3
    // under a parent of scale 2 becomes 1.5 locally.
    localScale_ = SafeDivide(worldScale, parent_ != nullptr ? parent_->LossyScale() : Vector3::One());
  }
  // The calls below run hooks that may destroy this node, so the handle is asked before its own
  // components are told of the new parent.
  const Handle<SceneNode> alive(this);
  RefreshActivity();
  if (oldParent != nullptr) oldParent->NotifyChildrenChanged();
  if (parent_ != nullptr) parent_->NotifyChildrenChanged();
  if (alive) NotifyParentChanged();
}

void SceneNode::DontDestroyOnLoad() {
  // Survival applies to whole trees: called on a child, this moves its root and everything below
  // it. Activity stays as it is and no hooks run.
  SceneNode* root = Root();
  World& world = TheWorld();
  Scene& survivors = world.SurvivorScene();
  if (root->scene_ == &survivors) return;
  std::unique_ptr<SceneNode> self = root->DetachFromOwner();
  if (self == nullptr) return;
  self->scene_ = &survivors;
  survivors.roots_.push_back(std::move(self));
}

// --- activity ---

void SceneNode::SetActive(bool active) {
  // Changes only the node's own switch. Under an inactive parent the node stays inactive until
  // that parent is activated.
  if (activeSelf_ == active || IsDestroyed()) return;
  activeSelf_ = active;
  RefreshActivity();
  if (parent_ != nullptr) parent_->NotifyChildrenChanged();
}

void SceneNode::RefreshActivity() {
  const bool parentActive = parent_ == nullptr || parent_->activeInHierarchy_;
  const bool target = activeSelf_ && parentActive;
  if (target == activeInHierarchy_) return;

  // The nodes whose flag flips: this one and the descendants whose own flags follow it.
  std::vector<SceneNode*> changed;
  auto collect = [&](auto&& self, SceneNode& node) -> void {
    // A node already at the target ends the descent. When activating, so does a descendant that is
    // switched off itself: it and its subtree stay inactive.
    if (node.activeInHierarchy_ == target) return;
    if (target && !node.activeSelf_) return;
    node.activeInHierarchy_ = target;
    changed.push_back(&node);
    for (auto& child : node.children_) self(self, *child);
  };
  collect(collect, *this);

  World& world = TheWorld();
  // All flags are flipped before the first hook runs, so hooks see the subtree in its new state.
  // Handles let components destroyed by earlier hooks be skipped.
  std::vector<Handle<Component>> components;
  for (SceneNode* node : changed) {
    for (auto& component : node->components_) components.emplace_back(component.get());
  }
  for (const Handle<Component>& handle : components) {
    Component* component = handle.Get();
    if (component == nullptr || component->node_ == nullptr) continue;
    if (target) {
      // An earlier hook may have deactivated the node again, in which case its components are not
      // woken.
      if (component->node_->activeInHierarchy_) Wake(world, *component, false);
    } else if (auto* behaviour = dynamic_cast<Behaviour*>(component)) {
      if (component->node_->activeInHierarchy_) continue;  // re-activated by a hook meanwhile
      // Routines stop even for a behaviour that is disabled, and so not live, while its node was
      // active.
      world.Routines().StopAll(*behaviour);
      if (behaviour->live_) {
        // Cleared before the hook, so a nested deactivation or removal does not call OnDisable a
        // second time.
        behaviour->live_ = false;
        world.Retick(*behaviour);
        internal::GuardedHook(*behaviour, "OnDisable", [&] { behaviour->OnDisable(); });
      }
    }
  }
}

// Runs Awake once in a component's life and OnEnable whenever a behaviour becomes live. With
// `propagate` an exception from a hook reaches the caller, as when attaching; otherwise it is
// logged and the other components go on.
void SceneNode::Wake(World& world, Component& component, bool propagate) {
  auto run = [&](const char* name, auto&& hook) {
    if (propagate) {
      hook();
    } else {
      internal::GuardedHook(component, name, hook);
    }
  };
  const Handle<Component> alive(&component);
  if (!component.awakened_) {
    // Set before the hook, so that toggling the node inside Awake does not run Awake again.
    component.awakened_ = true;
    auto* behaviour = dynamic_cast<Behaviour*>(&component);
    if (behaviour != nullptr) world.Listen(behaviour);
    run("Awake", [&] { component.Awake(); });
  }
  // Awake may have destroyed the component or deactivated its node; OnEnable is then left out.
  // Whether the behaviour is enabled is also read only now, so Awake can still decide it.
  if (!alive || component.node_ == nullptr || !component.node_->activeInHierarchy_) return;
  if (auto* behaviour = dynamic_cast<Behaviour*>(&component)) {
    if (behaviour->enabled_ && !behaviour->live_) {
      behaviour->live_ = true;
      world.Retick(*behaviour);
      run("OnEnable", [&] { behaviour->OnEnable(); });
    }
  }
}

// --- components ---

Component* SceneNode::AttachComponent(std::unique_ptr<Component> component, Component::Cloner cloner) {
  Component* raw = component.get();
  raw->node_ = this;
  raw->cloner_ = cloner;
  components_.push_back(std::move(component));
  // On an inactive node Awake waits until RefreshActivity activates it. The component is already
  // in the list here, so its Awake can find it on the node.
  if (activeInHierarchy_ && !IsDestroyed()) Wake(TheWorld(), *raw, true);
  return raw;
}

// Stops a behaviour's routines and takes it out of service. A repeated call finds live_ cleared
// and skips OnDisable; components that are not behaviours have nothing to retire.
void SceneNode::Retire(World& world, Component& component) {
  if (auto* behaviour = dynamic_cast<Behaviour*>(&component)) {
    world.Routines().StopAll(*behaviour);
    if (behaviour->live_) {
      behaviour->live_ = false;
      world.Retick(*behaviour);
      internal::GuardedHook(*behaviour, "OnDisable", [&] { behaviour->OnDisable(); });
    }
  }
}

void SceneNode::RemoveComponent(Component* component) {
  World& world = TheWorld();
  Retire(world, *component);
  // Only a component that had its Awake gets OnDestroy.
  if (component->awakened_) internal::GuardedHook(*component, "OnDestroy", [&] { component->OnDestroy(); });
  if (auto* behaviour = dynamic_cast<Behaviour*>(component)) world.Unlisten(behaviour);
  component->MarkDestroyed();
  // Searched after the hooks have run, since they may have added or removed components and shifted
  // positions.
  for (auto it = components_.begin(); it != components_.end(); ++it) {
    if (it->get() == component) {
      std::unique_ptr<Component> owned = std::move(*it);
      components_.erase(it);
      // The world takes ownership, so erasing the entry does not delete a component whose own
      // method may be the caller.
      world.Bury(std::move(owned));
      return;
    }
  }
}

void SceneNode::DestroyNow() {
  if (IsDestroyed()) return;
  World& world = TheWorld();
  std::vector<SceneNode*> nodes;
  CollectSubtree(*this, nodes);
  // Covers the components present before any hook runs; the handles skip those that a hook
  // destroys on the way.
  std::vector<Handle<Component>> components;
  for (SceneNode* node : nodes) {
    for (auto& component : node->components_) components.emplace_back(component.get());
  }
  // Every OnDisable of the subtree first, then every OnDestroy, while the tree is whole.
  for (const auto& handle : components) {
    if (Component* component = handle.Get()) Retire(world, *component);
  }
  for (const auto& handle : components) {
    Component* component = handle.Get();
    if (component != nullptr && component->awakened_) {
      internal::GuardedHook(*component, "OnDestroy", [&] { component->OnDestroy(); });
    }
  }
  // Hooks may have changed the tree; mark what is there now.
  nodes.clear();
  // Collected afresh: nodes that hooks added below this one are marked too, and nodes they moved
  // elsewhere are spared.
  CollectSubtree(*this, nodes);
  for (SceneNode* node : nodes) {
    for (auto& component : node->components_) {
      if (auto* behaviour = dynamic_cast<Behaviour*>(component.get())) {
        // Repeated after Retire, because OnDisable and OnDestroy may have started routines.
        world.Routines().StopAll(*behaviour);
        world.Unlisten(behaviour);
      }
      component->MarkDestroyed();
    }
    node->MarkDestroyed();
  }
  // Remembered because detaching clears parent_. The parent is told last, when the node has left
  // its list.
  SceneNode* parent = parent_;
  if (std::unique_ptr<SceneNode> self = DetachFromOwner()) world.Bury(std::move(self));
  if (parent != nullptr) parent->NotifyChildrenChanged();
}

}  // namespace engine
