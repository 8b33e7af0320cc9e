// The mesh of a node (MeshFilter) and the renderer that draws it with its materials. Main
// thread.
#pragma once

#include "engine/Component.h"
#include "engine/Mesh.h"
#include "engine/Renderer.h"

#include <memory>

namespace engine {

class MeshFilter : public Component {
 public:
  std::string_view TypeName() const override { return "MeshFilter"; }

  const std::shared_ptr<Mesh>& SharedMesh() const { return mesh_; }
  void SetSharedMesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh); }

 private:
  std::shared_ptr<Mesh> mesh_;
};

class MeshRenderer : public Renderer {
 public:
  std::string_view TypeName() const override { return "MeshRenderer"; }

 protected:
  // The box of the node's MeshFilter mesh; none without one.
  Bounds LocalBounds() const override;
};

}  // namespace engine
