// A renderer that draws one sprite, tinted, optionally mirrored. Main thread.
#pragma once

#include "engine/Renderer.h"
#include "engine/Sprite.h"

#include <memory>

namespace engine {

class SpriteRenderer : public Renderer {
 public:
  std::string_view TypeName() const override { return "SpriteRenderer"; }

  const std::shared_ptr<Sprite>& GetSprite() const { return sprite_; }
  void SetSprite(std::shared_ptr<Sprite> sprite) { sprite_ = std::move(sprite); }
  Color GetColor() const { return color_; }
  void SetColor(Color color) { color_ = color; }
  bool FlipX() const { return flipX_; }
  void SetFlipX(bool flip) { flipX_ = flip; }
  bool FlipY() const { return flipY_; }
  void SetFlipY(bool flip) { flipY_ = flip; }

 protected:
  // The sprite's quad in units (its vertices), mirrored as the flips say.
  Bounds LocalBounds() const override;

 private:
  std::shared_ptr<Sprite> sprite_;
  Color color_ = Color::White();
  bool flipX_ = false;
  bool flipY_ = false;
};

}  // namespace engine
