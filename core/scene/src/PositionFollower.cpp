/*
 * Copies the target's position, while there is one, to its own node.
 */
#include "core/PositionFollower.h"

void PositionFollower::Update() {
  if (engine::SceneNode* target = reference.Get()) Node()->SetPosition(target->Position());
}
