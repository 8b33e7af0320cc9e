/*
 * Reparents, resets, counts and clones scene nodes, checking for dead nodes before each operation.
 * TransformExtension does the basic work and silently ignores a dead node. SceneNode_Hierarchy
 * first demands that node and parent are both alive, logs an error otherwise, and then calls it.
 * SceneNode_Instantiate copies a node through the current runtime and can place the copy.
 */
#include "core/TransformExtension.h"

#include "core/DebugUtil.h"
#include "engine/Object.h"
#include "engine/Runtime.h"

#include <limits>

void TransformExtension::ChangeParent(engine::SceneNode* node, engine::SceneNode* parent, bool resetMat) {
  if (!engine::IsAlive(node)) return;
  // A dead parent is passed on as null, so the node is detached rather than left where it was.
  node->SetParent(engine::IsAlive(parent) ? parent : nullptr, true);
  // Local values are relative to the parent, so the reset has to follow SetParent.
  if (resetMat) {
    node->SetLocalScale(engine::Vector3::One());
    node->SetLocalEulerAngles(engine::Vector3::Zero());
    node->SetLocalPosition(engine::Vector3::Zero());
  }
}

void TransformExtension::Reset(engine::SceneNode* node) {
  if (!engine::IsAlive(node)) return;
  node->SetLocalScale(engine::Vector3::One());
  node->SetLocalRotation(engine::Quaternion::Identity());
  node->SetLocalPosition(engine::Vector3::Zero());
}

// Looks at direct children only; 300 active ones give 255.
std::uint8_t TransformExtension::GetActiveChildCount(engine::SceneNode* node) {
  constexpr std::uint8_t kMax = std::numeric_limits<std::uint8_t>::max();
  if (!engine::IsAlive(node)) return 0;
  std::uint8_t count = 0;
  for (std::size_t i = 0; i < node->ChildCount(); ++i) {
    if (!node->Child(i)->ActiveSelf()) continue;
    if (count == kMax) break;  // saturate: an 8-bit count must not wrap back to small numbers
    ++count;
  }
  return count;
}

namespace {

bool BothPresent(engine::SceneNode* node, engine::SceneNode* parent) {
  if (engine::IsAlive(node) && engine::IsAlive(parent)) return true;
  BrindleCore::DebugUtil::LogError("SceneNode_Hierarchy.ChangeParent needs both scene objects (node: {0}, parent: {1})",
                                   engine::IsAlive(node) ? "present" : "missing",
                                   engine::IsAlive(parent) ? "present" : "missing");
  return false;
}

}  // namespace

void SceneNode_Hierarchy::ChangeParent(engine::SceneNode* node, engine::SceneNode* parent, bool resetMat) {
  if (!BothPresent(node, parent)) return;
  TransformExtension::ChangeParent(node, parent, resetMat);
}

void SceneNode_Hierarchy::ChangeParent(engine::SceneNode* node, engine::SceneNode* parent,
                                       engine::Vector3 localPosition) {
  if (!BothPresent(node, parent)) return;
  // Passing false keeps scale and rotation from being reset; the position goes in last, relative
  // to the new parent.
  TransformExtension::ChangeParent(node, parent, false);
  node->SetLocalPosition(localPosition);
}

engine::SceneNode* SceneNode_Instantiate::Instantiate(engine::SceneNode* node) {
  if (!engine::IsAlive(node)) return nullptr;
  return engine::Runtime::Current()->Instantiate(*node);
}

engine::SceneNode* SceneNode_Instantiate::Instantiate(engine::SceneNode* node, engine::Vector3 position,
                                                      engine::Quaternion rotation) {
  engine::SceneNode* clone = Instantiate(node);
  // Covers a dead source as well as a runtime that returns no clone.
  if (clone == nullptr) return nullptr;
  clone->SetLocalPosition(position);
  clone->SetLocalRotation(rotation);
  return clone;
}
