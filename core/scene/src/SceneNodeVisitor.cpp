/*
 * Searches and visits the descendants of a node depth first, each parent before its children and
 * siblings in index order. The searches and VisitChildren wrap their work in a callback for
 * WalkDescendants, which ends the whole walk once the callback returns false. The start node
 * itself is not tested, and a dead one gives an empty result. BehaviourVisitor runs the same
 * searches from a behaviour's node.
 */
#include "core/SceneNodeVisitor.h"

#include "engine/Object.h"

namespace {

engine::SceneNode* NodeOf(engine::Behaviour* behaviour) {
  return engine::IsAlive(behaviour) ? behaviour->Node() : nullptr;
}

// Children are read by index on every step, so a callback that adds or removes children
// (destruction is deferred, additions append) never leaves the walk on a stale iterator.
template <class Visit>
bool WalkDescendants(engine::SceneNode& node, Visit& visit) {
  for (std::size_t i = 0; i < node.ChildCount(); ++i) {
    engine::SceneNode* child = node.Child(i);
    if (!engine::IsAlive(child)) continue;
    if (!visit(child)) return false;
    // Checked again because the visit may have destroyed the child, whose subtree is then skipped.
    // A false result passes up through every level of the recursion.
    if (engine::IsAlive(child) && !WalkDescendants(*child, visit)) return false;
  }
  return true;
}

}  // namespace

engine::SceneNode* SceneNodeVisitor::FindChild(engine::SceneNode* node, std::string_view name) {
  return FindChildInCondition(node, [name](engine::SceneNode* candidate) { return candidate->Name() == name; });
}

engine::SceneNode* SceneNodeVisitor::FindChildInCondition(engine::SceneNode* node, const condition& cond) {
  if (!engine::IsAlive(node)) return nullptr;
  engine::SceneNode* found = nullptr;
  auto visit = [&](engine::SceneNode* candidate) {
    if (!cond(candidate)) return true;
    found = candidate;
    return false;
  };
  WalkDescendants(*node, visit);
  // The condition may have destroyed the very node it accepted.
  return engine::IsAlive(found) ? found : nullptr;
}

void SceneNodeVisitor::FindChildren(engine::SceneNode* node, std::string_view name,
                                    std::vector<engine::SceneNode*>& objs) {
  FindChildrenInCondition(node, objs, [name](engine::SceneNode* candidate) { return candidate->Name() == name; });
}

void SceneNodeVisitor::FindChildrenInCondition(engine::SceneNode* node, std::vector<engine::SceneNode*>& objs,
                                               const condition& cond) {
  if (!engine::IsAlive(node)) return;
  auto visit = [&](engine::SceneNode* candidate) {
    // Matches are appended; what objs already holds stays in front of them.
    if (cond(candidate)) objs.push_back(candidate);
    return true;
  };
  WalkDescendants(*node, visit);
}

void SceneNodeVisitor::VisitChildren(engine::SceneNode* node, const std::function<void(engine::SceneNode*)>& fn) {
  if (!engine::IsAlive(node)) return;
  auto visit = [&](engine::SceneNode* candidate) {
    fn(candidate);
    return true;
  };
  WalkDescendants(*node, visit);
}

void SceneNodeVisitor::RemoveAllChildren(engine::SceneNode* node) {
  if (!engine::IsAlive(node)) return;
  // Counting up relies on Destroy being deferred: if children left the list at once, the rest
  // would shift down and every second one would be missed.
  for (std::size_t i = 0; i < node->ChildCount(); ++i) engine::Destroy(node->Child(i));
}

engine::SceneNode* BehaviourVisitor::FindChild(engine::Behaviour* behaviour, std::string_view name) {
  return SceneNodeVisitor::FindChild(NodeOf(behaviour), name);
}

void BehaviourVisitor::FindChildren(engine::Behaviour* behaviour, std::string_view name,
                                    std::vector<engine::SceneNode*>& objs) {
  SceneNodeVisitor::FindChildren(NodeOf(behaviour), name, objs);
}
