// A tile of a tile map: the sprite it draws, by handle. Created and read on the main thread.
#pragma once

#include "engine/Object.h"
#include "engine/Sprite.h"

#include <string>
#include <utility>

namespace engine {

class Tile : public Object {
 public:
  explicit Tile(std::string name, Handle<Sprite> sprite = {}) : Object(std::move(name)), sprite_(sprite) {}

  Handle<Sprite> GetSprite() const { return sprite_; }
  void SetSprite(Handle<Sprite> sprite) { sprite_ = sprite; }

 private:
  Handle<Sprite> sprite_;
};

}  // namespace engine
