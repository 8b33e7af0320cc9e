/*
 * Fetches a node's EngineSubject, logging a warning and returning null when the node is not alive
 * or lacks the component.
 */
#include "core/SceneNode_EngineSubject.h"

#include "core/DebugUtil.h"

namespace BrindleCore {

EngineSubject* SceneNode_EngineSubject::Find(engine::SceneNode* node) {
  // Checked first because the calls below dereference the node.
  if (!engine::IsAlive(node)) {
    DebugUtil::LogWarning("[SceneNode_EngineSubject] The game object is null.");
    return nullptr;
  }
  EngineSubject* subject = node->GetComponent<EngineSubject>();
  if (subject == nullptr) {
    DebugUtil::LogWarning("[SceneNode_EngineSubject] This game object does not have EngineSubject component. {0}",
                          node->ToString());
  }
  return subject;
}

}  // namespace BrindleCore
