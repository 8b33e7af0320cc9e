/*
 * Builds sprites from resource files and works out their quad geometry. A ".json" file names a
 * texture and may set the rect, pivot, border and scale; other files are loaded as a texture and
 * shown whole. Both routes end in the Sprite constructor, which computes vertices, triangles and
 * texture coordinates once.
 */
#include "engine/Sprite.h"

#include "JsonNumbers.h"
#include "engine/Log.h"

#include <boost/json.hpp>

namespace engine {
namespace {

using internal::ReadNumberArray;

std::shared_ptr<Sprite> SpriteFromJson(ResourceFile& file) {
  boost::system::error_code ec;
  const boost::json::value value = boost::json::parse(internal::StripUtf8Bom(file.bytes), ec);
  if (ec || !value.is_object()) {
    internal::LogUnreadable(file, "sprite", ec ? ec.message() : "expected an object");
    return nullptr;
  }
  const boost::json::object& object = value.get_object();
  const boost::json::value* texturePath = object.if_contains("texture");
  if (texturePath == nullptr || !texturePath->is_string()) {
    internal::LogUnreadable(file, "sprite", "texture must name a texture resource");
    return nullptr;
  }
  // An unset loader is treated like a texture that was not found.
  std::shared_ptr<Texture> texture = file.loadTexture ? file.loadTexture(std::string_view(texturePath->get_string())) : nullptr;
  if (texture == nullptr) {
    internal::LogUnreadable(file, "sprite", "no texture at '" + std::string(texturePath->get_string()) + "'");
    return nullptr;
  }
  float rect[4] = {0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
  float pivot[2] = {0.5f, 0.5f};
  float border[4] = {0, 0, 0, 0};
  float pixelsPerUnit = 100;
  // A null pointer here means the key is absent, which keeps the 100 set above; a key that is
  // present but not a number refuses the file.
  const boost::json::value* ppu = object.if_contains("pixelsPerUnit");
  if (!ReadNumberArray(object, "rect", rect, 4) || !ReadNumberArray(object, "pivot", pivot, 2) ||
      !ReadNumberArray(object, "border", border, 4) || (ppu != nullptr && !ppu->is_number())) {
    internal::LogUnreadable(file, "sprite", "rect, pivot, border and pixelsPerUnit must be numbers");
    return nullptr;
  }
  if (ppu != nullptr) pixelsPerUnit = static_cast<float>(ppu->to_number<double>());
  return std::make_shared<Sprite>(std::string(file.name), std::move(texture), Rect{rect[0], rect[1], rect[2], rect[3]},
                                  Vector2{pivot[0], pivot[1]}, pixelsPerUnit,
                                  Vector4{border[0], border[1], border[2], border[3]});
}

}  // namespace

// A scale that is zero, negative or NaN becomes 100, so the divisions below never divide by zero.
// The body reads the members and not the parameters, which keeps that correction in effect.
Sprite::Sprite(std::string name, std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot, float pixelsPerUnit,
               Vector4 border)
    : Object(std::move(name)),
      texture_(std::move(texture)),
      rect_(rect),
      pivot_(pivot),
      pixelsPerUnit_(pixelsPerUnit > 0 ? pixelsPerUnit : 100),
      border_(border) {
  // Corners are measured from the pivot and divided by the scale: with an origin of (32, 32), a 64
  // x 64 rect and 100 pixels per unit they run from -0.32 to 0.32.
  const Vector2 origin = Pivot();
  auto corner = [&](float px, float py) { return Vector2{(px - origin.x) / pixelsPerUnit_, (py - origin.y) / pixelsPerUnit_}; };
  vertices_ = {corner(0, 0), corner(0, rect_.height), corner(rect_.width, rect_.height), corner(rect_.width, 0)};
  // Two triangles share the diagonal from corner 0 to corner 2.
  triangles_ = {0, 1, 2, 2, 3, 0};
  const Rect uv = UvRect();
  // Must list the corners in the same order as vertices_, since the triangle indices address both.
  uv_ = {{uv.XMin(), uv.YMin()}, {uv.XMin(), uv.YMax()}, {uv.XMax(), uv.YMax()}, {uv.XMax(), uv.YMin()}};
}

// Scales the pixel rect to the 0..1 range: {64, 0, 64, 32} on a 256 x 128 texture gives {0.25, 0,
// 0.25, 0.25}. Without a texture, or with an empty one, it returns the full range and avoids
// dividing by zero.
Rect Sprite::UvRect() const {
  if (texture_ == nullptr || texture_->Width() == 0 || texture_->Height() == 0) return {0, 0, 1, 1};
  const float w = static_cast<float>(texture_->Width());
  const float h = static_cast<float>(texture_->Height());
  return {rect_.x / w, rect_.y / h, rect_.width / w, rect_.height / h};
}

std::shared_ptr<Sprite> ResourceKind<Sprite>::Build(ResourceFile& file) {
  const std::string_view fileName = file.FileName();
  if (fileName.size() > 5 && fileName.ends_with(".json")) return SpriteFromJson(file);
  // The texture builder moves an image's bytes out of `file`, so they must not be read after this
  // call. It also logs its own failures, hence the silent return below.
  std::shared_ptr<Texture> texture = ResourceKind<Texture>::Build(file);
  if (texture == nullptr) return nullptr;
  // Computed in its own statement because the call below moves `texture` away, and arguments have
  // no fixed order of evaluation.
  const Rect whole{0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
  return std::make_shared<Sprite>(std::string(file.name), std::move(texture), whole);
}

}  // namespace engine
