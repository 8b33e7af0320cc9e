/*
 * Creates, clones and destroys scene nodes, logging a std::exception instead of letting it reach
 * the caller. New nodes go under one shared root, which GetDefaultRoot builds on first need and
 * keeps in root_. Create and Clone answer null on failure, so callers have to test the result.
 */
#include "ui/SceneNodeFactory.h"

#include "core/DebugUtil.h"
#include "engine/Runtime.h"

#include <exception>

namespace Framework {

engine::Handle<engine::SceneNode> SceneNodeFactory::root_;

engine::SceneNode* SceneNodeFactory::Create(bool dontDestroyOnLoad) {
  try {
    engine::SceneNode* node = engine::SceneNode::Create();
    if (dontDestroyOnLoad) node->DontDestroyOnLoad();
    node->SetParent(GetDefaultRoot(), true);
    return node;
  } catch (const std::exception& error) {
    BrindleCore::DebugUtil::LogError(error);
    return nullptr;
  }
}

engine::SceneNode* SceneNodeFactory::GetDefaultRoot() {
  try {
    if (!root_) {
      engine::SceneNode* root = engine::SceneNode::Create("SceneNodeFactoryRoot");
      root->DontDestroyOnLoad();
      // Stored only after DontDestroyOnLoad has succeeded, so a throw before this leaves root_
      // unset and the next call tries again.
      root_ = root;
    }
  } catch (const std::exception& error) {
    BrindleCore::DebugUtil::LogError(error);
  }
  return root_.Get();
}

void SceneNodeFactory::Destroy(engine::Object* object) {
  try {
    engine::Destroy(object);
  } catch (const std::exception& error) {
    BrindleCore::DebugUtil::LogError(error);
  }
}

engine::SceneNode* SceneNodeFactory::Clone(engine::SceneNode* tmpl, engine::SceneNode* parent) {
  try {
    if (!engine::IsAlive(tmpl)) return nullptr;
    // A null or dead parent falls back to the template's own, making the clone its sibling.
    engine::SceneNode* under = engine::IsAlive(parent) ? parent : tmpl->Parent();
    engine::Runtime* runtime = engine::Runtime::Current();
    if (runtime == nullptr) return nullptr;
    return runtime->Instantiate(*tmpl, under, true);
  } catch (const std::exception& error) {
    BrindleCore::DebugUtil::LogError(error);
    return nullptr;
  }
}

}  // namespace Framework
