/*
 * Checks triangle indices against the vertices and computes the box around them.
 */
#include "engine/Mesh.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace engine {

void Mesh::SetTriangles(std::vector<std::int32_t> triangles) {
  if (triangles.size() % 3 != 0) {
    throw std::invalid_argument("Mesh " + Name() + ": " + std::to_string(triangles.size()) +
                                " triangle indices are not a multiple of three");
  }
  // Every index is checked before the member is assigned, which is what keeps the old triangles on
  // a throw. Set the vertices first: the check uses those present at this call.
  for (const std::int32_t index : triangles) {
    if (index < 0 || static_cast<std::size_t>(index) >= vertices_.size()) {
      throw std::invalid_argument("Mesh " + Name() + ": triangle index " + std::to_string(index) + " is outside the " +
                                  std::to_string(vertices_.size()) + " vertices");
    }
  }
  triangles_ = std::move(triangles);
}

Bounds Mesh::GetBounds() const {
  if (vertices_.empty()) return {};
  Vector3 min{INFINITY, INFINITY, INFINITY};
  Vector3 max{-INFINITY, -INFINITY, -INFINITY};
  for (const Vector3& v : vertices_) {
    min = {std::min(min.x, v.x), std::min(min.y, v.y), std::min(min.z, v.z)};
    max = {std::max(max.x, v.x), std::max(max.y, v.y), std::max(max.z, v.z)};
  }
  // Vertices with x from 1 to 5 give centre 3 and extent 2.
  return {(min + max) * 0.5f, (max - min) * 0.5f};
}

}  // namespace engine
