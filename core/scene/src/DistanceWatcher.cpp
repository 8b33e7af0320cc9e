/*
 * Deactivates its own node when the target is gone or nearer than about 1.41 units (squared
 * distance under 2).
 */
#include "core/DistanceWatcher.h"

#include "engine/Math.h"

void DistanceWatcher::Update() {
  constexpr float kMinSquaredDistance = 2.0f;
  engine::SceneNode* target = reference.Get();
  if (target == nullptr) {
    Node()->SetActive(false);
    return;
  }
  const engine::Vector3 offset = target->Position() - Node()->Position();
  if (engine::Vector3::Dot(offset, offset) < kMinSquaredDistance) Node()->SetActive(false);
}
