#include "engine/World.h"

#include "GuardedHook.h"
#include "RoutineScheduler.h"
#include "engine/ComponentTypes.h"
#include "engine/Resources.h"
#include "engine/SceneNode.h"
#include "engine/SceneTemplate.h"

#include <algorithm>
#include <stdexcept>

namespace engine {

World* World::current_ = nullptr;

World::World(Resources& resources, FrameClock& clock)
    : resources_(resources), routines_(std::make_unique<internal::RoutineScheduler>(clock)) {
  if (current_ != nullptr) throw std::logic_error("only one world may exist at a time");
  current_ = this;
  internal::SetDeferredDestroyer(this);
  scenes_.push_back(std::unique_ptr<Scene>(new Scene("Main", nextSceneHandle_++)));
  survivors_.reset(new Scene("DontDestroyOnLoad", nextSceneHandle_++));
}

World::~World() {
  Shutdown();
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
  batch.swap(pendingStarts_);
  std::vector<Behaviour*> due;
  due.reserve(batch.size());
  for (const Handle<Behaviour>& handle : batch) {
    Behaviour* behaviour = handle.Get();
    if (behaviour != nullptr && behaviour->slot_ >= 0) due.push_back(behaviour);
  }
  std::sort(due.begin(), due.end(), [](const Behaviour* a, const Behaviour* b) { return a->slot_ < b->slot_; });
  due.erase(std::unique(due.begin(), due.end()), due.end());
  std::vector<Handle<Behaviour>> handles(due.begin(), due.end());
  for (const Handle<Behaviour>& handle : handles) {
    Behaviour* behaviour = handle.Get();
    if (behaviour == nullptr || !behaviour->live_ || behaviour->started_) continue;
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
      if (Behaviour* behaviour = behaviours_[i].behaviour) Log::Exception(behaviour->ToString() + " " + hookName + ": " + error.what());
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

void World::Update() {
  ForEachLive([](Behaviour& b) { b.Update(); }, "Update");
  routines_->AfterUpdate();
  ForEachLive([](Behaviour& b) { b.LateUpdate(); }, "LateUpdate");
}

void World::EndOfFrame() {
  routines_->AtEndOfFrame();
  // Destroying may schedule more destruction (OnDestroy hooks); finish it all this frame.
  for (int round = 0; round < 64 && !pendingDestroy_.empty(); ++round) {
    std::vector<Handle<Object>> batch;
    batch.swap(pendingDestroy_);
    for (const Handle<Object>& handle : batch) {
      if (Object* object = handle.Get()) internal::RunDeferredDestroy(*object);
    }
  }
  if (pendingSceneLoad_) {
    std::string name = std::move(*pendingSceneLoad_);
    pendingSceneLoad_.reset();
    LoadScene(name);
  }
  CompactBehaviours();
  graveyard_.clear();
}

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

void World::Bury(std::unique_ptr<Object> object) { graveyard_.push_back(std::move(object)); }

void World::Listen(Behaviour* behaviour) {
  if (behaviour->slot_ >= 0) return;
  behaviour->slot_ = static_cast<std::int32_t>(behaviours_.size());
  behaviours_.push_back({behaviour, false});
}

void World::Unlisten(Behaviour* behaviour) {
  if (behaviour->slot_ < 0) return;
  behaviours_[static_cast<std::size_t>(behaviour->slot_)] = {nullptr, false};
  behaviour->slot_ = -1;
  ++vacantSlots_;
}

void World::Retick(Behaviour& behaviour) {
  if (behaviour.slot_ < 0) return;
  behaviours_[static_cast<std::size_t>(behaviour.slot_)].ticking = behaviour.live_ && behaviour.started_;
  if (behaviour.live_ && !behaviour.started_) pendingStarts_.emplace_back(&behaviour);
}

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

std::vector<Scene*> World::LoadedScenes() const {
  std::vector<Scene*> out;
  for (const auto& scene : scenes_) out.push_back(scene.get());
  return out;
}

void World::LoadScene(const std::string& name) {
  for (auto& scene : scenes_) {
    std::vector<SceneNode*> roots = scene->RootNodes();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) DestroyImmediate(*it);
  }
  graveyard_.clear();
  scenes_.clear();
  scenes_.push_back(std::unique_ptr<Scene>(new Scene(name, nextSceneHandle_++)));
  Scene& scene = *scenes_.front();
  if (auto content = resources_.Load<SceneTemplate>("Scenes/" + name)) {
    // A scene template's top level node holds the scene's top-level nodes as children.
    std::unique_ptr<SceneNode> holder = BuildNode(content->Root());
    while (holder->ChildCount() > 0) {
      std::unique_ptr<SceneNode> root = std::move(holder->children_.front());
      holder->children_.erase(holder->children_.begin());
      root->parent_ = nullptr;
      Place(std::move(root), nullptr);
    }
  }
  sceneLoaded.Invoke(scene, LoadSceneMode::Single);
}

void World::DestroyAllNodes() {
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

std::unique_ptr<SceneNode> World::CopyTree(const SceneNode& original) {
  std::unique_ptr<SceneNode> copy(new SceneNode(original.Name()));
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
    clone->node_ = copy.get();
    clone->cloner_ = component->cloner_;
    copy->components_.push_back(std::move(clone));
  }
  for (const auto& child : original.children_) {
    if (child->IsDestroyed()) continue;
    std::unique_ptr<SceneNode> childCopy = CopyTree(*child);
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
      component = std::make_unique<MissingComponent>(entry.type, entry.fieldsJson);
    } else {
      component = type->create();
      component->cloner_ = type->cloner;
      if (type->readFields) {
        const std::string error = type->readFields(entry.fieldsJson, *component);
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

SceneNode* World::Place(std::unique_ptr<SceneNode> node, SceneNode* parent,
                        const std::optional<std::pair<Vector3, Quaternion>>& pose) {
  SceneNode* raw = node.get();
  if (parent != nullptr && !parent->IsDestroyed()) {
    parent->AdoptAsLastChild(std::move(node));
  } else {
    raw->scene_ = &ActiveScene();
    ActiveScene().roots_.push_back(std::move(node));
  }
  if (pose) {
    raw->SetPosition(pose->first);
    raw->SetRotation(pose->second);
  }
  raw->RefreshActivity();
  return raw;
}

SceneNode* World::Instantiate(const SceneNode& original, SceneNode* parent) {
  std::unique_ptr<SceneNode> copy = CopyTree(original);
  copy->SetName(original.Name() + "(Clone)");
  return Place(std::move(copy), parent);
}

SceneNode* World::Instantiate(const SceneNode& original, Vector3 position, Quaternion rotation, SceneNode* parent) {
  std::unique_ptr<SceneNode> copy = CopyTree(original);
  copy->SetName(original.Name() + "(Clone)");
  return Place(std::move(copy), parent, std::pair{position, rotation});
}

SceneNode* World::Instantiate(const SceneTemplate& tmpl, SceneNode* parent) {
  std::unique_ptr<SceneNode> built = BuildNode(tmpl.Root());
  built->SetName(tmpl.Root().name + "(Clone)");
  return Place(std::move(built), parent);
}

SceneNode* World::Instantiate(const SceneTemplate& tmpl, Vector3 position, Quaternion rotation, SceneNode* parent) {
  std::unique_ptr<SceneNode> built = BuildNode(tmpl.Root());
  built->SetName(tmpl.Root().name + "(Clone)");
  return Place(std::move(built), parent, std::pair{position, rotation});
}

}  // namespace engine
