// The factory through which game code and the UI lists make, clone and destroy scene
// nodes, keeping what it makes under one default root that survives scene loads. A
// scene node is its own transform in this engine, so the root and parents are nodes. No
// exception leaves a call: a failure is logged through DebugUtil and answered with null
// (Create, Clone), the stored root (GetDefaultRoot) or nothing (Destroy). Main thread.
#pragma once

#include "engine/Object.h"
#include "engine/SceneNode.h"

namespace Framework {

class SceneNodeFactory {
 public:
  SceneNodeFactory() = delete;

  // An empty node with the engine's default name, marked to survive scene loads when
  // asked, under the default root with its world placement kept.
  static engine::SceneNode* Create(bool dontDestroyOnLoad);
  // The default root: made when missing (also again after it was destroyed) as a node
  // named "SceneNodeFactoryRoot" that survives scene loads.
  static engine::SceneNode* GetDefaultRoot();
  // Hands the object to the engine's end-of-frame destruction; null is ignored.
  static void Destroy(engine::Object* object);
  // A copy of `tmpl` under `parent` when it is live, else under the template's own
  // parent, keeping its world placement; at the top level when neither is there. Null
  // for a missing template.
  static engine::SceneNode* Clone(engine::SceneNode* tmpl, engine::SceneNode* parent = nullptr);

 private:
  static engine::Handle<engine::SceneNode> root_;
};

}  // namespace Framework
