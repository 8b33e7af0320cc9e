/*
 * Gives access to a renderer's first material and turns the local box supplied by a subclass into
 * an axis-aligned box in the world.
 */
#include "engine/Renderer.h"

#include "engine/SceneNode.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Points on the faces count as inside.
bool Bounds::Contains(Vector3 point) const {
  const Vector3 low = Min();
  const Vector3 high = Max();
  return point.x >= low.x && point.x <= high.x && point.y >= low.y && point.y <= high.y && point.z >= low.z &&
         point.z <= high.z;
}

const std::shared_ptr<Material>& Renderer::SharedMaterial() const {
  // The method returns a reference, so the empty case needs a null pointer that outlives the call.
  static const std::shared_ptr<Material> kNone;
  return materials_.empty() ? kNone : materials_.front();
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
  if (materials_.empty()) {
    materials_.push_back(std::move(material));
  } else {
    materials_.front() = std::move(material);
  }
}

Bounds Renderer::WorldBounds() const {
  const Bounds local = LocalBounds();
  const SceneNode* node = Node();
  if (node == nullptr) return local;
  // The eight corners of the local box, through the node's placement; the world box holds
  // them all.
  const Vector3 low = local.Min();
  const Vector3 high = local.Max();
  Vector3 min{INFINITY, INFINITY, INFINITY};
  Vector3 max{-INFINITY, -INFINITY, -INFINITY};
  // Each bit of the counter picks the low or high side of one axis: corner 5 (binary 101) takes
  // high x, low y and high z. All eight are needed because a rotation can make any of them the
  // outermost.
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 point = node->TransformPoint({(corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y,
                                                (corner & 4) ? high.z : low.z});
    min = {std::min(min.x, point.x), std::min(min.y, point.y), std::min(min.z, point.z)};
    max = {std::max(max.x, point.x), std::max(max.y, point.y), std::max(max.z, point.z)};
  }
  return {(min + max) * 0.5f, (max - min) * 0.5f};
}

}  // namespace engine
