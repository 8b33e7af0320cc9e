/*
 * Runs the one world: it owns the scenes, decides when behaviours start, tick and die, and builds
 * or copies node trees. Behaviours sit in a slot table that RunStarts, the update passes and the
 * broadcasts walk by index. Retick queues a live behaviour for RunStarts or marks it as ticking.
 * Destruction and scene changes that were put off wait until EndOfFrame, which also closes the
 * gaps in the table. Every new tree is built asleep by BuildNode or CopyTree, and Place then
 * attaches it, sets its pose and wakes it.
 */
#include "engine/World.h"

#include "GuardedHook.h"
#include "RoutineScheduler.h"
#include "engine/ComponentTypes.h"
#include "engine/References.h"
#include "engine/Resources.h"
#include "engine/SceneNode.h"
#include "engine/SceneTemplate.h"

#include <algorithm>
#include <stdexcept>

namespace engine {

World* World::current_ = nullptr;

World::World(Resources& resources, FrameClock& clock)
    : resources_(resources), routines_(std::make_unique<internal::RoutineScheduler>(clock)) {
  // Checked before current_ and the deferred destroyer are set, so a refused second world leaves
  // the first one registered.
  if (current_ != nullptr) throw std::logic_error("only one world may exist at a time");
  current_ = this;
  internal::SetDeferredDestroyer(this);
  scenes_.push_back(std::unique_ptr<Scene>(new Scene("Main", nextSceneHandle_++)));
  // Kept outside scenes_, so LoadSceneFrom can empty that list without touching the nodes held
  // here.
  survivors_.reset(new Scene("DontDestroyOnLoad", nextSceneHandle_++));
}

World::~World() {
  // Nodes go first, while extensions, scenes and the world pointer still exist for the hooks that
  // their destruction runs. The pointer is cleared last.
  Shutdown();
  extensions_.clear();
  graveyard_.clear();
  scenes_.clear();
  survivors_.reset();
  internal::SetDeferredDestroyer(nullptr);
  current_ = nullptr;
}

void World::Shutdown() {
  DestroyAllNodes();
  routines_->Clear();
}

// --- the frame's passes ---

void World::RunStarts() {
  if (pendingStarts_.empty()) return;
  // In wake order, as a pass over every behaviour would meet them; behaviours that become
  // live during the pass start at the next one.
  std::vector<Handle<Behaviour>> batch;
  // Taking the whole queue leaves an empty one for whatever Retick adds during the pass, so the
  // batch never grows while it is walked.
  batch.swap(pendingStarts_);
  std::vector<Behaviour*> due;
  due.reserve(batch.size());
  for (const Handle<Behaviour>& handle : batch) {
    Behaviour* behaviour = handle.Get();
    if (behaviour != nullptr && behaviour->slot_ >= 0) due.push_back(behaviour);
  }
  // Slot order also puts repeated entries side by side, as unique needs: a behaviour queued twice
  // at slot 5 and one at slot 2 come out as 2, 5.
  std::sort(due.begin(), due.end(), [](const Behaviour* a, const Behaviour* b) { return a->slot_ < b->slot_; });
  due.erase(std::unique(due.begin(), due.end()), due.end());
  // Back to handles, because one Start may destroy a behaviour that comes later in the batch; its
  // handle then gives null and the loop skips it.
  std::vector<Handle<Behaviour>> handles(due.begin(), due.end());
  for (const Handle<Behaviour>& handle : handles) {
    Behaviour* behaviour = handle.Get();
    // One that is no longer live is dropped here without being marked as started, so a later
    // Retick while it is live queues it again.
    if (behaviour == nullptr || !behaviour->live_ || behaviour->started_) continue;
    // Set before Retick, which would otherwise queue the behaviour again instead of marking it as
    // ticking. It also means that a Start that throws is not repeated.
    behaviour->started_ = true;
    Retick(*behaviour);
    internal::GuardedHook(*behaviour, "Start", [&] { behaviour->Start(); });
  }
}

template <class Hook>
void World::ForEachLive(Hook&& hook, const char* hookName) {
  // Behaviours that wake during the pass join from the next pass on. The guard wraps the
  // whole loop, so the common case runs without a handler per call; after an exception
  // the loop goes on with the next behaviour.
  const std::size_t count = behaviours_.size();
  std::size_t i = 0;
  while (i < count) {
    try {
      for (; i < count; ++i) {
        if (behaviours_[i].ticking) hook(*behaviours_[i].behaviour);
      }
    } catch (const std::exception& error) {
      // The entry is null when the hook took its own behaviour off the list before throwing; there
      // is then no name to log.
      if (Behaviour* behaviour = behaviours_[i].behaviour) Log::Exception(behaviour->ToString() + " " + hookName + ": " + error.what());
      // Steps past the behaviour that threw; without this the outer loop would call it again
      // without end.
      ++i;
    } catch (...) {
      if (Behaviour* behaviour = behaviours_[i].behaviour) Log::Exception(behaviour->ToString() + " " + hookName + ": unknown exception");
      ++i;
    }
  }
}

void World::FixedUpdate() {
  ForEachLive([](Behaviour& b) { b.FixedUpdate(); }, "FixedUpdate");
}

// An exception from a phase is logged under the phase's name and goes no further, so the rest of
// the frame still runs.
void World::RunPhase(Delegate<void()>& phase, const char* name) {
  try {
    phase.Invoke();
  } catch (const std::exception& error) {
    Log::Exception(std::string(name) + ": " + error.what());
  } catch (...) {
    Log::Exception(std::string(name) + ": unknown exception");
  }
}

void World::Update() {
  RunPhase(beforeUpdate, "beforeUpdate");
  ForEachLive([](Behaviour& b) { b.Update(); }, "Update");
  // Routines advance between the two passes, so LateUpdate sees what both Update and the routines
  // changed.
  routines_->AfterUpdate();
  ForEachLive([](Behaviour& b) { b.LateUpdate(); }, "LateUpdate");
  RunPhase(afterLateUpdate, "afterLateUpdate");
}

void World::EndOfFrame() {
  routines_->AtEndOfFrame();
  // Destroying may schedule more destruction (OnDestroy hooks); finish it all this frame.
  for (int round = 0; round < 64 && !pendingDestroy_.empty(); ++round) {
    std::vector<Handle<Object>> batch;
    batch.swap(pendingDestroy_);
    for (const Handle<Object>& handle : batch) {
      // An object destroyed earlier in the batch, or scheduled twice, may be gone by now; its
      // handle then gives null.
      if (Object* object = handle.Get()) internal::RunDeferredDestroy(*object);
    }
  }
  if (pendingSceneLoad_) {
    std::string name = std::move(*pendingSceneLoad_);
    std::shared_ptr<const SceneTemplate> content = std::move(pendingSceneContent_);
    // Both fields are emptied before loading, so a load requested by a hook during this one stays
    // pending for the next frame's end instead of being wiped.
    pendingSceneLoad_.reset();
    pendingSceneContent_.reset();
    if (content != nullptr) {
      LoadScene(*content);
    } else {
      LoadScene(name);
    }
  }
  // Runs after the passes and the scene change, when no loop here is still counting on slot
  // numbers.
  CompactBehaviours();
  graveyard_.clear();
}

// Unlike ForEachLive this ignores the ticking flag, so a listed behaviour on an active node is
// reached even before its Start. The guard is per call, so one failing hook does not stop the
// rest.
template <class Hook>
void World::Broadcast(const char* hookName, Hook&& hook) {
  for (std::size_t i = 0, n = behaviours_.size(); i < n; ++i) {
    Behaviour* behaviour = behaviours_[i].behaviour;
    if (behaviour == nullptr || behaviour->Node() == nullptr || !behaviour->Node()->ActiveInHierarchy()) continue;
    internal::GuardedHook(*behaviour, hookName, [&] { hook(*behaviour); });
  }
}

void World::BroadcastPause(bool paused) {
  Broadcast("OnApplicationPause", [paused](Behaviour& b) { b.OnApplicationPause(paused); });
}

void World::BroadcastFocus(bool focused) {
  Broadcast("OnApplicationFocus", [focused](Behaviour& b) { b.OnApplicationFocus(focused); });
}

void World::BroadcastQuit() {
  Broadcast("OnApplicationQuit", [](Behaviour& b) { b.OnApplicationQuit(); });
}

// --- object bookkeeping ---

void World::ScheduleDestroy(Object& object) { pendingDestroy_.emplace_back(&object); }

// Takes ownership and keeps the object's memory until the graveyard is next cleared, so pointers
// still on the call stack do not dangle the moment it is destroyed.
void World::Bury(std::unique_ptr<Object> object) { graveyard_.push_back(std::move(object)); }

// The slot number is the behaviour's index in behaviours_, and -1 means not listed. A new entry
// does not tick until Retick says so.
void World::Listen(Behaviour* behaviour) {
  if (behaviour->slot_ >= 0) return;
  behaviour->slot_ = static_cast<std::int32_t>(behaviours_.size());
  behaviours_.push_back({behaviour, false});
}

void World::Unlisten(Behaviour* behaviour) {
  if (behaviour->slot_ < 0) return;
  // Blanked rather than erased: erasing would shift later behaviours, making their slot numbers
  // wrong and a running pass skip one.
  behaviours_[static_cast<std::size_t>(behaviour->slot_)] = {nullptr, false};
  behaviour->slot_ = -1;
  ++vacantSlots_;
}

// Must follow every change of live_ or started_, since the passes read only the cached ticking
// flag. Repeated calls before Start may queue a behaviour several times; RunStarts removes the
// repeats.
void World::Retick(Behaviour& behaviour) {
  if (behaviour.slot_ < 0) return;
  behaviours_[static_cast<std::size_t>(behaviour.slot_)].ticking = behaviour.live_ && behaviour.started_;
  if (behaviour.live_ && !behaviour.started_) pendingStarts_.emplace_back(&behaviour);
}

// Slides the entries down over the gaps in their old order and renumbers them: slots A, empty, C
// become A, C, and C's slot goes from 2 to 1.
void World::CompactBehaviours() {
  if (vacantSlots_ == 0) return;
  std::size_t out = 0;
  for (const Listed& entry : behaviours_) {
    if (entry.behaviour == nullptr) continue;
    entry.behaviour->slot_ = static_cast<std::int32_t>(out);
    behaviours_[out++] = entry;
  }
  behaviours_.resize(out);
  vacantSlots_ = 0;
}

// --- scenes ---

Component* World::FindFirstComponent(bool (*matches)(Component& component)) const {
  Component* found = nullptr;
  auto search = [&](const Scene& scene) {
    for (const auto& root : scene.roots_) {
      root->Walk(false, [&](const SceneNode& node) {
        for (const auto& component : node.components_) {
          if (component != nullptr && !component->IsDestroyed() && matches(*component)) {
            found = component.get();
            return false;
          }
        }
        return true;
      });
      if (found != nullptr) return true;
    }
    return false;
  };
  for (const auto& scene : scenes_) {
    if (search(*scene)) return found;
  }
  search(*survivors_);
  return found;
}

std::vector<Scene*> World::LoadedScenes() const {
  std::vector<Scene*> out;
  for (const auto& scene : scenes_) out.push_back(scene.get());
  return out;
}

// A second request in the same frame replaces the first. The template is shared, so it stays alive
// until the load.
void World::LoadSceneAtEndOfFrame(std::shared_ptr<const SceneTemplate> content) {
  if (content == nullptr) return;
  pendingSceneLoad_ = content->Name();
  pendingSceneContent_ = std::move(content);
}

void World::LoadScene(const std::string& name) {
  // The name "Level1" is looked up as "Scenes/Level1". When no template comes back, the scene is
  // still replaced, by an empty one of that name.
  std::shared_ptr<SceneTemplate> content = resources_.Load<SceneTemplate>("Scenes/" + name);
  LoadSceneFrom(name, content.get());
}

void World::LoadScene(const SceneTemplate& content) { LoadSceneFrom(content.Name(), &content); }

void World::LoadSceneFrom(const std::string& name, const SceneTemplate* content) {
  for (auto& scene : scenes_) {
    // A list apart from the scene's own, so destroying roots does not disturb the loop; the last
    // root goes first.
    std::vector<SceneNode*> roots = scene->RootNodes();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) DestroyImmediate(*it);
  }
  graveyard_.clear();
  scenes_.clear();
  scenes_.push_back(std::unique_ptr<Scene>(new Scene(name, nextSceneHandle_++)));
  Scene& scene = *scenes_.front();
  if (content != nullptr) {
    // A scene template's top level node holds the scene's top-level nodes as children.
    std::unique_ptr<SceneNode> holder = BuildNode(content->Root());
    // Done while the holder is still the common parent, so a path such as "../Door" can lead from
    // one top-level node to another. Once they are split apart that step up would find nothing.
    ResolveTemplateReferences(*holder);
    while (holder->ChildCount() > 0) {
      std::unique_ptr<SceneNode> root = std::move(holder->children_.front());
      holder->children_.erase(holder->children_.begin());
      root->parent_ = nullptr;
      // Each root wakes as it is placed, in template order, so its hooks run before the later
      // roots have joined the scene.
      Place(std::move(root), nullptr);
    }
  }
  sceneLoaded.Invoke(scene, LoadSceneMode::Single);
}

void World::DestroyAllNodes() {
  // Destroy hooks may create new nodes, so the sweep repeats until a round finds no roots, with 16
  // rounds as the limit.
  for (int round = 0; round < 16; ++round) {
    bool any = false;
    auto clear = [&](Scene& scene) {
      std::vector<SceneNode*> roots = scene.RootNodes();
      for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        DestroyImmediate(*it);
        any = true;
      }
    };
    for (auto& scene : scenes_) clear(*scene);
    clear(*survivors_);
    graveyard_.clear();
    if (!any) break;
  }
}

// --- instantiation ---

namespace {

// Moves references into the copied subtree to the copies.
class CopyRemapper final : public ReferenceVisitor {
 public:
  explicit CopyRemapper(const std::unordered_map<const Object*, Object*>& copies)
      : ReferenceVisitor(Reason::Copy), copies_(copies) {}

  void Visit(NodeRef& reference) override {
    // A target outside the copied subtree is not in the map, so the reference keeps pointing at
    // the original object.
    if (Object* copy = Find(reference.Get())) reference.Set(static_cast<SceneNode*>(copy));
  }
  void Visit(ComponentRefBase& reference) override {
    if (Object* copy = Find(reference.GetComponentBase())) reference.SetComponentBase(static_cast<Component*>(copy));
  }
  void Visit(AssetRefBase&) override {}

 private:
  Object* Find(const Object* original) const {
    if (original == nullptr) return nullptr;
    auto it = copies_.find(original);
    return it != copies_.end() ? it->second : nullptr;
  }
  const std::unordered_map<const Object*, Object*>& copies_;
};

// Resolves the paths of a freshly built template tree.
class TemplateResolver final : public ReferenceVisitor {
 public:
  TemplateResolver(Resources& resources) : ReferenceVisitor(Reason::Template), resources_(resources) {}

  void Resolve(Component& component) {
    // Paths are relative to the node of the component being resolved, so it must be set before the
    // visits begin.
    component_ = &component;
    component.VisitReferences(*this);
  }

  void Visit(NodeRef& reference) override {
    if (reference.Path().empty()) return;
    SceneNode* node = FindRelativeNode(component_->Node(), reference.Path());
    // A path that leads nowhere is logged and the reference becomes null; an empty path leaves the
    // reference as it was.
    if (node == nullptr) Missing(reference.Path());
    reference.Set(node);
  }
  void Visit(ComponentRefBase& reference) override {
    if (reference.Path().empty()) return;
    SceneNode* node = FindRelativeNode(component_->Node(), reference.Path());
    Component* target = node != nullptr ? reference.FindOn(*node) : nullptr;
    if (target == nullptr) Missing(reference.Path());
    reference.SetComponentBase(target);
  }
  void Visit(AssetRefBase& reference) override {
    if (reference.Path().empty()) return;
    if (!reference.Load(resources_)) {
      Log::Error("template node " + component_->Node()->Name() + ", component " + std::string(component_->TypeName()) +
                 ": no asset at '" + reference.Path() + "'");
    }
  }

 private:
  void Missing(const std::string& path) {
    Log::Error("template node " + component_->Node()->Name() + ", component " + std::string(component_->TypeName()) +
               ": nothing at '" + path + "'");
  }
  Resources& resources_;
  Component* component_ = nullptr;
};

void CollectComponents(SceneNode& node, std::vector<Component*>& out) {
  for (std::size_t i = 0; i < node.ComponentCount(); ++i) out.push_back(node.ComponentAt(i));
  for (std::size_t i = 0; i < node.ChildCount(); ++i) CollectComponents(*node.Child(i), out);
}

}  // namespace

// From a node Lamp, "../Door//Handle" goes to the parent, its child Door, then Handle; empty and
// "." steps are skipped. An empty path gives the start itself, and a failed step gives null.
SceneNode* FindRelativeNode(SceneNode* from, std::string_view path) {
  SceneNode* node = from;
  while (node != nullptr && !path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (step.empty() || step == ".") continue;
    node = step == ".." ? node->Parent() : node->Find(step);
  }
  return node;
}

void World::ResolveTemplateReferences(SceneNode& root) {
  std::vector<Component*> components;
  CollectComponents(root, components);
  TemplateResolver resolver(resources_);
  for (Component* component : components) resolver.Resolve(*component);
}

std::unique_ptr<SceneNode> World::CopyWithReferences(const SceneNode& original) {
  std::unordered_map<const Object*, Object*> copies;
  std::unique_ptr<SceneNode> copy = CopyTree(original, copies);
  std::vector<Component*> components;
  CollectComponents(*copy, components);
  CopyRemapper remapper(copies);
  // Runs only after the whole tree is copied, since a reference may point to a node that is copied
  // later than its owner.
  for (Component* component : components) component->VisitReferences(remapper);
  return copy;
}

std::unique_ptr<SceneNode> World::CopyTree(const SceneNode& original,
                                           std::unordered_map<const Object*, Object*>& copies) {
  std::unique_ptr<SceneNode> copy(new SceneNode(original.Name()));
  copies.emplace(&original, copy.get());
  copy->activeSelf_ = original.activeSelf_;
  copy->activeInHierarchy_ = false;  // woken once placed
  copy->layer_ = original.layer_;
  copy->hideInHierarchy_ = original.hideInHierarchy_;
  copy->localPosition_ = original.localPosition_;
  copy->localRotation_ = original.localRotation_;
  copy->localScale_ = original.localScale_;
  for (const auto& component : original.components_) {
    if (component->IsDestroyed()) continue;
    if (component->cloner_ == nullptr) {
      Log::Error("cannot copy " + component->ToString() + ": its type has no copy");
      continue;
    }
    std::unique_ptr<Component> clone = component->cloner_(*component);
    copies.emplace(component.get(), clone.get());
    clone->node_ = copy.get();
    // Without its cloner the copy could not itself be copied.
    clone->cloner_ = component->cloner_;
    copy->components_.push_back(std::move(clone));
  }
  for (const auto& child : original.children_) {
    if (child->IsDestroyed()) continue;
    std::unique_ptr<SceneNode> childCopy = CopyTree(*child, copies);
    childCopy->parent_ = copy.get();
    copy->children_.push_back(std::move(childCopy));
  }
  return copy;
}

std::unique_ptr<SceneNode> World::BuildNode(const TemplateNode& node) {
  std::unique_ptr<SceneNode> built(new SceneNode(node.name));
  built->activeSelf_ = node.active;
  built->activeInHierarchy_ = false;
  built->layer_ = node.layer;
  built->localPosition_ = node.position;
  built->localRotation_ = node.rotation.Normalized();
  built->localScale_ = node.scale;
  for (const TemplateComponent& entry : node.components) {
    std::unique_ptr<Component> component;
    const ComponentType* type = ComponentTypes::Find(entry.type);
    if (type == nullptr) {
      Log::Warning("template node " + node.name + " names the unknown component type " + entry.type);
      // Keeps the type name and the raw fields in a placeholder, so the rest of the tree still
      // builds.
      component = std::make_unique<MissingComponent>(entry.type, entry.fieldsJson);
    } else {
      component = type->create();
      component->cloner_ = type->cloner;
      if (type->readFields) {
        const std::string error = type->readFields(entry.fieldsJson, *component);
        // A field error is only logged; the component stays, with whatever values it has by then.
        if (!error.empty()) Log::Error("template node " + node.name + ", component " + entry.type + ": " + error);
      }
    }
    component->node_ = built.get();
    built->components_.push_back(std::move(component));
  }
  for (const TemplateNode& child : node.children) {
    std::unique_ptr<SceneNode> childNode = BuildNode(child);
    childNode->parent_ = built.get();
    built->children_.push_back(std::move(childNode));
  }
  return built;
}

SceneNode* World::Place(std::unique_ptr<SceneNode> node, SceneNode* parent, const std::optional<Pose>& pose,
                        bool fromTemplate) {
  SceneNode* raw = node.get();
  // A destroyed parent counts as none, and the node then becomes a root of the active scene.
  const bool underParent = parent != nullptr && !parent->IsDestroyed();
  if (underParent) {
    parent->AdoptAsLastChild(std::move(node));
  } else {
    raw->scene_ = &ActiveScene();
    ActiveScene().roots_.push_back(std::move(node));
  }
  if (pose) {
    raw->SetPosition(pose->position);
    raw->SetRotation(pose->rotation);
    if (pose->lossyScale) {
      const Vector3 parentScale = underParent ? parent->LossyScale() : Vector3::One();
      const Vector3 s = *pose->lossyScale;
      // Turns the wanted world scale into a local one, axis by axis: 6 under a parent scaled 2
      // gives 3. An axis where the parent's scale is 0 gets 0, which avoids dividing by zero.
      raw->localScale_ = {parentScale.x != 0 ? s.x / parentScale.x : 0, parentScale.y != 0 ? s.y / parentScale.y : 0,
                          parentScale.z != 0 ? s.z / parentScale.z : 0};
    }
  }
  // A template's references resolve once the tree sits in its place (a rect's anchored
  // position reads its parent) and before anything wakes.
  if (fromTemplate) ResolveTemplateReferences(*raw);
  // Waking runs hooks that may destroy the new node, so the handle is asked before the parent is
  // told of a new child.
  const Handle<SceneNode> alive(raw);
  raw->RefreshActivity();
  if (underParent && alive) parent->NotifyChildrenChanged();
  return raw;
}

SceneNode* World::Instantiate(const SceneNode& original, SceneNode* parent) {
  std::unique_ptr<SceneNode> copy = CopyWithReferences(original);
  copy->SetName(original.Name() + "(Clone)");
  return Place(std::move(copy), parent);
}

SceneNode* World::Instantiate(const SceneNode& original, SceneNode* parent, bool worldPositionStays) {
  // Without worldPositionStays the copied local values are kept and so read relative to the new
  // parent; with it the copy takes the original's world pose and scale.
  if (!worldPositionStays) return Instantiate(original, parent);
  std::unique_ptr<SceneNode> copy = CopyWithReferences(original);
  copy->SetName(original.Name() + "(Clone)");
  return Place(std::move(copy), parent, Pose{original.Position(), original.Rotation(), original.LossyScale()});
}

SceneNode* World::Instantiate(const SceneNode& original, Vector3 position, Quaternion rotation, SceneNode* parent) {
  std::unique_ptr<SceneNode> copy = CopyWithReferences(original);
  copy->SetName(original.Name() + "(Clone)");
  // No scale in the pose, so the copy keeps the original's local scale.
  return Place(std::move(copy), parent, Pose{position, rotation, std::nullopt});
}

SceneNode* World::Instantiate(const SceneTemplate& tmpl, SceneNode* parent) {
  std::unique_ptr<SceneNode> built = BuildNode(tmpl.Root());
  built->SetName(tmpl.Root().name + "(Clone)");
  // The final true makes Place resolve the template's paths; copies need no such step, as
  // CopyWithReferences has already redirected theirs.
  return Place(std::move(built), parent, std::nullopt, true);
}

SceneNode* World::Instantiate(const SceneTemplate& tmpl, Vector3 position, Quaternion rotation, SceneNode* parent) {
  std::unique_ptr<SceneNode> built = BuildNode(tmpl.Root());
  built->SetName(tmpl.Root().name + "(Clone)");
  return Place(std::move(built), parent, Pose{position, rotation, std::nullopt}, true);
}

}  // namespace engine
