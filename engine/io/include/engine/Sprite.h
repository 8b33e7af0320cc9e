// Sprites: a rectangle of a texture with its pivot and scale, and the quad that draws it.
// A sprite is loaded from a JSON file (.sprite.json):
//   {"texture": "Textures/icons", "rect": [0, 0, 64, 64], "pivot": [0.5, 0.5],
//    "pixelsPerUnit": 100, "border": [0, 0, 0, 0]}
// ("rect" defaults to the whole texture; "pivot" is normalised within the rect; "border"
// is left, bottom, right, top in pixels), or straight from an image file, as the whole
// texture with its pivot in the centre. Created and read on the main thread.
#pragma once

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Resources.h"
#include "engine/Texture.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Sprite : public Object {
 public:
  // `rect` in pixels of `texture` (x, y from its bottom left), `pivot` normalised within
  // the rect. A pixelsPerUnit of 0 or below is taken as 100.
  Sprite(std::string name, std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot = {0.5f, 0.5f},
         float pixelsPerUnit = 100, Vector4 border = {});

  Texture* GetTexture() const { return texture_.get(); }
  const std::shared_ptr<Texture>& SharedTexture() const { return texture_; }
  Rect GetRect() const { return rect_; }
  // The pivot in pixels from the rect's bottom left, and normalised.
  Vector2 Pivot() const { return Vector2::Scale(pivot_, rect_.Size()); }
  Vector2 NormalizedPivot() const { return pivot_; }
  float PixelsPerUnit() const { return pixelsPerUnit_; }
  Vector4 Border() const { return border_; }
  // The rect in texture coordinates (0..1); the whole range when the texture is missing.
  Rect UvRect() const;

  // The quad in units, pivot at the origin: bottom left, top left, top right, bottom right.
  const std::vector<Vector2>& Vertices() const { return vertices_; }
  // Two triangles over Vertices(): 0, 1, 2 and 2, 3, 0.
  const std::vector<std::uint16_t>& Triangles() const { return triangles_; }
  // The texture coordinates of Vertices(), in the same order.
  const std::vector<Vector2>& Uv() const { return uv_; }

  std::string_view TypeName() const override { return "Sprite"; }

 private:
  std::shared_ptr<Texture> texture_;
  Rect rect_;
  Vector2 pivot_;
  float pixelsPerUnit_;
  Vector4 border_;
  std::vector<Vector2> vertices_;
  std::vector<std::uint16_t> triangles_;
  std::vector<Vector2> uv_;
};

template <>
struct ResourceKind<Sprite> {
  static constexpr std::array<std::string_view, 5> kExtensions = {".sprite.json", ".png", ".jpg", ".jpeg", ".tga"};
  static std::shared_ptr<Sprite> Build(ResourceFile& file);
};

}  // namespace engine
