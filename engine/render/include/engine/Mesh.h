// A triangle mesh: vertex positions, triangles as indices into them, and one texture
// coordinate per vertex. Plain data for the renderers; main thread.
#pragma once

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Renderer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Mesh : public Object {
 public:
  explicit Mesh(std::string name = "") { SetName(std::move(name)); }

  std::string_view TypeName() const override { return "Mesh"; }

  const std::vector<Vector3>& Vertices() const { return vertices_; }
  void SetVertices(std::vector<Vector3> vertices) { vertices_ = std::move(vertices); }
  // Three indices into Vertices() per triangle.
  const std::vector<std::int32_t>& Triangles() const { return triangles_; }
  // Throws std::invalid_argument when the count is not a multiple of three or an index lies
  // outside Vertices(); the mesh is left as it was.
  void SetTriangles(std::vector<std::int32_t> triangles);
  const std::vector<Vector2>& Uv() const { return uv_; }
  void SetUv(std::vector<Vector2> uv) { uv_ = std::move(uv); }

  // The box around the vertices; empty (a point at the origin) for no vertices.
  Bounds GetBounds() const;

 private:
  std::vector<Vector3> vertices_;
  std::vector<std::int32_t> triangles_;
  std::vector<Vector2> uv_;
};

}  // namespace engine
