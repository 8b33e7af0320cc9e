// Scenes: the sets of top-level nodes that the runtime loads and unloads together.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class SceneNode;
class World;

enum class LoadSceneMode { Single = 0, Additive = 1 };

class Scene {
 public:
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& Name() const { return name_; }
  // Distinct for every scene loaded in this process.
  int Handle() const { return handle_; }
  std::size_t RootCount() const { return roots_.size(); }
  std::vector<SceneNode*> RootNodes() const;

 private:
  friend class World;
  friend class SceneNode;

  Scene(std::string name, int handle);

  std::string name_;
  int handle_;
  std::vector<std::unique_ptr<SceneNode>> roots_;
};

}  // namespace engine
