// Sprite atlases: one texture cut into named sprites. An atlas is a JSON file
// (.spriteatlas) naming its texture (loaded from the same source as the atlas, a bundle's
// entry or a resource path) and each sprite's name, rect in pixels and normalised pivot:
//   {"texture": "ui_atlas", "pixelsPerUnit": 100,
//    "sprites": [{"name": "coin", "rect": [0, 0, 32, 32], "pivot": [0.5, 0.5]}, ...]}
// ("pivot" defaults to the centre, "pixelsPerUnit" to 100). Created and read on the main
// thread.
#pragma once

#include "engine/Object.h"
#include "engine/Resources.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SpriteAtlas : public Object {
 public:
  // REQUIRES: the sprites' names are distinct.
  SpriteAtlas(std::string name, std::shared_ptr<Texture> texture, std::vector<std::shared_ptr<Sprite>> sprites);

  // The sprite named `name` (exactly), the same object on every call; null when the atlas
  // has none of that name.
  std::shared_ptr<Sprite> GetSprite(std::string_view name) const;
  std::size_t SpriteCount() const { return sprites_.size(); }
  // The sprites' names, in the file's order.
  std::vector<std::string> GetSpriteNames() const;
  Texture* GetTexture() const { return texture_.get(); }
  const std::shared_ptr<Texture>& SharedTexture() const { return texture_; }

  std::string_view TypeName() const override { return "SpriteAtlas"; }

 private:
  std::shared_ptr<Texture> texture_;
  std::vector<std::shared_ptr<Sprite>> sprites_;  // in the file's order
  std::map<std::string, std::size_t, std::less<>> byName_;
};

// A file that is not such an object, names no loadable texture, or lists a sprite without
// a name, with a name twice or with a malformed rect or pivot is logged naming the file
// and gives no atlas.
template <>
struct ResourceKind<SpriteAtlas> {
  static constexpr std::array<std::string_view, 1> kExtensions = {".spriteatlas"};
  static std::shared_ptr<SpriteAtlas> Build(ResourceFile& file);
};

}  // namespace engine
