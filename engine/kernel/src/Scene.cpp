/*
 * Keeps a scene's name, handle and root nodes; RootNodes returns non-owning pointers in a separate
 * list that later changes don't touch.
 */
#include "engine/Scene.h"

#include "engine/SceneNode.h"

namespace engine {

Scene::Scene(std::string name, int handle) : name_(std::move(name)), handle_(handle) {}

Scene::~Scene() = default;

std::vector<SceneNode*> Scene::RootNodes() const {
  std::vector<SceneNode*> out;
  out.reserve(roots_.size());
  for (const auto& root : roots_) out.push_back(root.get());
  return out;
}

}  // namespace engine
