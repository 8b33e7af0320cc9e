/*
 * Takes a mesh renderer's local box from the mesh of the MeshFilter on the same node.
 */
#include "engine/MeshRenderer.h"

#include "engine/SceneNode.h"

namespace engine {

Bounds MeshRenderer::LocalBounds() const {
  const MeshFilter* filter = Node() != nullptr ? Node()->GetComponent<MeshFilter>() : nullptr;
  if (filter == nullptr || filter->SharedMesh() == nullptr) return {};
  return filter->SharedMesh()->GetBounds();
}

}  // namespace engine
