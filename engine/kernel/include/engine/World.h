// The world of scene objects: the loaded scenes and the survivors' scene, the list of
// behaviours with their per-frame passes, their routines, deferred destruction, scene
// loads and instantiation. Owned by the runtime; main thread only.
#pragma once

#include "engine/Delegate.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Scene.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {

class Behaviour;
class Component;
class FrameClock;
class Resources;
class SceneNode;
class SceneTemplate;
struct TemplateNode;

namespace internal {
class RoutineScheduler;
}  // namespace internal

// State that a higher room keeps per world (the UI layer's registries); see
// World::Extension.
class WorldExtension {
 public:
  virtual ~WorldExtension() = default;
};

class World final : private internal::DeferredDestroyer {
 public:
  // `resources` holds the scene templates, `clock` the times the routines wait on; both
  // outlive the world.
  World(Resources& resources, FrameClock& clock);
  // Shutdown(), then frees the scenes.
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The live world (the current runtime's), or null.
  static World* Current() { return current_; }

  // Destroys every node (OnDisable / OnDestroy run) and ends every routine. The world
  // stays usable; the runtime calls it before it cancels the last waiting tasks.
  void Shutdown();

  // --- scenes ---
  Scene& ActiveScene() { return *scenes_.front(); }
  // The loaded scenes, the active one first; not the survivors' scene.
  std::vector<Scene*> LoadedScenes() const;
  Scene& SurvivorScene() { return *survivors_; }
  // Loads the scene `name` now: every node not marked to survive is destroyed; the
  // children of the scene template "Scenes/<name>", when there is one, become the new
  // scene's top-level nodes.
  void LoadScene(const std::string& name);
  // The same with `content` as the scene's template (one read from a bundle, say); the
  // scene is named after the template.
  void LoadScene(const SceneTemplate& content);
  // The same at the end of the current frame (the last request wins).
  void LoadSceneAtEndOfFrame(const std::string& name) {
    pendingSceneLoad_ = name;
    pendingSceneContent_.reset();
  }
  // Kept alive until the load.
  void LoadSceneAtEndOfFrame(std::shared_ptr<const SceneTemplate> content);
  Delegate<void(Scene&, LoadSceneMode)> sceneLoaded;

  // The first live component of type T on a node active in the hierarchy, among the loaded
  // scenes and the survivors (top-level nodes in order, each subtree pre-order).
  template <class T>
  T* FindFirstObjectOfType() const;
  // The same for the first live component for which `matches` holds, for code that knows
  // the type only through such a test (the singletons' look-up).
  Component* FindFirstComponent(bool (*matches)(Component& component)) const;

  // --- instantiation ---
  // A copy of `original` with its subtree and components, named "<name>(Clone)", under
  // `parent` (null: the top level of the active scene) with the original's local
  // placement, or at `position` and `rotation` in the world. The copy's components wake
  // once the whole copy is assembled.
  // References of the copy's components that point into the original subtree point to
  // the matching copies (References.h); others are kept.
  SceneNode* Instantiate(const SceneNode& original, SceneNode* parent = nullptr);
  // The same, keeping the original's world placement (position, rotation and scale)
  // under `parent` when `worldPositionStays`, else its local placement.
  SceneNode* Instantiate(const SceneNode& original, SceneNode* parent, bool worldPositionStays);
  SceneNode* Instantiate(const SceneNode& original, Vector3 position, Quaternion rotation,
                         SceneNode* parent = nullptr);
  // A new node tree from a template; components by registered type name (an unknown
  // type becomes a MissingComponent and is logged), their references resolved before
  // anything wakes (a path that finds nothing, or an asset that does not load, is logged
  // and leaves the reference empty). Named after the template's root plus "(Clone)".
  SceneNode* Instantiate(const SceneTemplate& tmpl, SceneNode* parent = nullptr);
  SceneNode* Instantiate(const SceneTemplate& tmpl, Vector3 position, Quaternion rotation,
                         SceneNode* parent = nullptr);

  // --- per-world state of higher rooms ---
  // The world's T, made on first use with T(World&); destroyed with the world, after its
  // nodes. T derives from WorldExtension.
  template <class T>
  T& Extension() {
    std::unique_ptr<WorldExtension>& slot = extensions_[std::type_index(typeid(T))];
    if (slot == nullptr) slot = std::make_unique<T>(*this);
    return static_cast<T&>(*slot);
  }

  // Phases for systems outside the behaviour list, once a frame: before the behaviours'
  // Update (input modules) and after their LateUpdate (canvas updates, tweens). A handler
  // that throws is logged and the others still run.
  Delegate<void()> beforeUpdate;
  Delegate<void()> afterLateUpdate;

  // --- the frame's passes over the behaviours ---
  // Start of the behaviours that became live and have not started, in wake order.
  void RunStarts();
  void FixedUpdate();
  // Update, the routines whose wait is over, LateUpdate.
  void Update();
  // End-of-frame routines, deferred destruction, a pending scene load.
  void EndOfFrame();
  // The application events, to every woken behaviour whose node is active.
  void BroadcastPause(bool paused);
  void BroadcastFocus(bool focused);
  void BroadcastQuit();

  // --- used by nodes, components and behaviours ---
  internal::RoutineScheduler& Routines() { return *routines_; }
  // Keeps a detached object's memory until the end of the frame, so code still running
  // inside it (a hook that destroyed its own node) stays safe.
  void Bury(std::unique_ptr<Object> object);
  void Listen(Behaviour* behaviour);
  void Unlisten(Behaviour* behaviour);
  // Called whenever a behaviour's live or started state changed: queues its first Start
  // and keeps the update list's flag in step.
  void Retick(Behaviour& behaviour);

 private:
  void ScheduleDestroy(Object& object) override;
  template <class Hook>
  void ForEachLive(Hook&& hook, const char* hookName);
  template <class Hook>
  void Broadcast(const char* hookName, Hook&& hook);
  void DestroyAllNodes();
  void CompactBehaviours();
  // Builds a node tree from a template without waking anything.
  std::unique_ptr<SceneNode> BuildNode(const TemplateNode& node);
  // Copies a subtree without waking anything; `copies` maps each original node and
  // component to its copy.
  std::unique_ptr<SceneNode> CopyTree(const SceneNode& original, std::unordered_map<const Object*, Object*>& copies);
  std::unique_ptr<SceneNode> CopyWithReferences(const SceneNode& original);
  // Resolves the template references of every component in a built tree.
  void ResolveTemplateReferences(SceneNode& root);
  struct Pose {
    Vector3 position;
    Quaternion rotation;
    std::optional<Vector3> lossyScale;
  };
  // Puts a built tree under `parent` (null: the top level of the active scene), at the
  // world `pose` when given, resolves a template's references, and wakes it.
  SceneNode* Place(std::unique_ptr<SceneNode> node, SceneNode* parent, const std::optional<Pose>& pose = std::nullopt,
                   bool fromTemplate = false);
  void RunPhase(Delegate<void()>& phase, const char* name);
  // Replaces the loaded scenes by the scene `name` holding `content`'s nodes (none when null).
  void LoadSceneFrom(const std::string& name, const SceneTemplate* content);

  static World* current_;

  Resources& resources_;
  std::vector<std::unique_ptr<Scene>> scenes_;  // loaded scenes, active first
  std::unique_ptr<Scene> survivors_;
  int nextSceneHandle_ = 1;
  std::optional<std::string> pendingSceneLoad_;
  std::shared_ptr<const SceneTemplate> pendingSceneContent_;  // with pendingSceneLoad_

  // The update list, in wake order; `ticking` is live and started. Null where one left.
  struct Listed {
    Behaviour* behaviour;
    bool ticking;
  };
  std::vector<Listed> behaviours_;
  std::size_t vacantSlots_ = 0;
  std::vector<Handle<Behaviour>> pendingStarts_;
  std::vector<Handle<Object>> pendingDestroy_;
  std::vector<std::unique_ptr<Object>> graveyard_;
  std::unique_ptr<internal::RoutineScheduler> routines_;
  std::map<std::type_index, std::unique_ptr<WorldExtension>> extensions_;
};

}  // namespace engine

#include "engine/SceneNode.h"

namespace engine {

template <class T>
T* World::FindFirstObjectOfType() const {
  return dynamic_cast<T*>(FindFirstComponent([](Component& component) { return dynamic_cast<T*>(&component) != nullptr; }));
}

}  // namespace engine
