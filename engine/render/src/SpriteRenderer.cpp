/*
 * Computes the local box of a sprite from its vertices.
 */
#include "engine/SpriteRenderer.h"

#include <algorithm>
#include <cmath>

namespace engine {

Bounds SpriteRenderer::LocalBounds() const {
  if (sprite_ == nullptr || sprite_->Vertices().empty()) return {};
  Vector2 min{INFINITY, INFINITY};
  Vector2 max{-INFINITY, -INFINITY};
  for (Vector2 vertex : sprite_->Vertices()) {
    // Mirroring comes before the minimum and maximum are taken: a sprite spanning x from -1 to 3
    // covers -3 to 1 when flipped.
    if (flipX_) vertex.x = -vertex.x;
    if (flipY_) vertex.y = -vertex.y;
    min = {std::min(min.x, vertex.x), std::min(min.y, vertex.y)};
    max = {std::max(max.x, vertex.x), std::max(max.y, vertex.y)};
  }
  return {{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, 0}, {(max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, 0}};
}

}  // namespace engine
