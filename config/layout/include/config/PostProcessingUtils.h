// Adding and removing a camera effect: a component of type T on the camera's node. Main
// thread.
#pragma once

#include "core/ComponentExtensions.h"
#include "engine/Camera.h"
#include "engine/Object.h"
#include "engine/SceneNode.h"

class PostProcessingUtils {
 public:
  PostProcessingUtils() = delete;

  // The T of the camera's node, added when it has none; null for a null camera.
  template <class T>
  static T* AddPostProcessing(engine::Camera* camera) {
    if (!engine::IsAlive(camera)) return nullptr;
    return SceneNode_Behaviour::GetOrCreateComponent<T>(camera->Node());
  }
  // Destroys the camera node's T at the end of the frame when it has a live one.
  template <class T>
  static void RemovePostProcessing(engine::Camera* camera) {
    if (!engine::IsAlive(camera)) return;
    if (T* effect = camera->Node()->GetComponent<T>()) engine::Destroy(effect);
  }
};
