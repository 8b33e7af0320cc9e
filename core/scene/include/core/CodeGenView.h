// The base of the game logic's view classes, which hold the scene node they work on, and
// the marker interface of animation-event receivers. Main thread.
#pragma once

#include "engine/Object.h"
#include "engine/SceneNode.h"

class CodeGenView {
 public:
  virtual ~CodeGenView() = 0;

  // The node the view works on, and its transform (the same node in this engine).
  engine::Handle<engine::SceneNode> sceneNode;
  engine::Handle<engine::SceneNode> transform;
};

inline CodeGenView::~CodeGenView() = default;

class CodeGenAnimationEvent {
 public:
  virtual ~CodeGenAnimationEvent() = default;
};
