// Searches of a scene node's subtree: by name, by predicate, for a component, and a visit
// of every descendant. The node itself is never tested; descendants are visited depth-first
// pre-order (each child before its own subtree, a whole subtree before the next sibling),
// inactive nodes included. Main thread.
#pragma once

#include "engine/Component.h"
#include "engine/SceneNode.h"

#include <functional>
#include <string_view>
#include <vector>

class SceneNodeVisitor {
 public:
  SceneNodeVisitor() = delete;

  // True: this is the node searched for.
  using condition = std::function<bool(engine::SceneNode*)>;

  // The first descendant of `node` named exactly `name`, or null (also for a null or
  // destroyed `node`).
  static engine::SceneNode* FindChild(engine::SceneNode* node, std::string_view name);
  // The first descendant for which `cond` is true, or null; null for a null or destroyed
  // `node`.
  static engine::SceneNode* FindChildInCondition(engine::SceneNode* node, const condition& cond);
  // Appends every descendant named `name` to `objs`, after what it already holds.
  static void FindChildren(engine::SceneNode* node, std::string_view name,
                           std::vector<engine::SceneNode*>& objs);
  // Appends every descendant for which `cond` is true; nothing for a null `node`.
  static void FindChildrenInCondition(engine::SceneNode* node, std::vector<engine::SceneNode*>& objs,
                                      const condition& cond);
  // Calls `fn` on every descendant. Children that `fn` adds to a node not yet visited are
  // visited too.
  static void VisitChildren(engine::SceneNode* node, const std::function<void(engine::SceneNode*)>& fn);
  // Destroys every direct child of `node`; the engine completes the destruction at the end
  // of the frame.
  static void RemoveAllChildren(engine::SceneNode* node);

  // The live component T of the first descendant that has one, or null.
  template <class T>
  static T* FindComponentInChildren(engine::SceneNode* node) {
    T* found = nullptr;
    FindChildInCondition(node, [&found](engine::SceneNode* candidate) {
      found = candidate->GetComponent<T>();
      return found != nullptr;
    });
    return found;
  }
};

// The searches of SceneNodeVisitor, starting from the node of a behaviour; null / nothing
// for a null or destroyed behaviour. Main thread.
class BehaviourVisitor {
 public:
  BehaviourVisitor() = delete;

  static engine::SceneNode* FindChild(engine::Behaviour* behaviour, std::string_view name);
  static void FindChildren(engine::Behaviour* behaviour, std::string_view name,
                           std::vector<engine::SceneNode*>& objs);
};
