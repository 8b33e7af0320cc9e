/*
 * Loads a sprite atlas from JSON and looks its sprites up by name. Build loads one texture, then
 * makes a Sprite for each entry of "sprites", all sharing that texture and one scale. The finished
 * list goes to the SpriteAtlas constructor, which indexes it by name for GetSprite. One bad entry
 * refuses the whole atlas.
 */
#include "engine/SpriteAtlas.h"

#include "JsonNumbers.h"

#include <boost/json.hpp>


namespace engine {
namespace {

// Atlas coordinates beyond this are a broken file, not a picture.
constexpr double kMaxCoordinate = 1e7;

}  // namespace

// byName_ stores positions in sprites_, so the list must not be reordered afterwards. emplace
// keeps the first of two equal names; the later sprite would still be listed by GetSpriteNames but
// not found by name. The pointers must not be null, as each is dereferenced here.
SpriteAtlas::SpriteAtlas(std::string name, std::shared_ptr<Texture> texture, std::vector<std::shared_ptr<Sprite>> sprites)
    : Object(std::move(name)), texture_(std::move(texture)), sprites_(std::move(sprites)) {
  for (std::size_t i = 0; i < sprites_.size(); ++i) byName_.emplace(sprites_[i]->Name(), i);
}

std::shared_ptr<Sprite> SpriteAtlas::GetSprite(std::string_view name) const {
  const auto found = byName_.find(name);
  return found == byName_.end() ? nullptr : sprites_[found->second];
}

// Names come in the order of the list, not sorted.
std::vector<std::string> SpriteAtlas::GetSpriteNames() const {
  std::vector<std::string> names;
  names.reserve(sprites_.size());
  for (const auto& sprite : sprites_) names.push_back(sprite->Name());
  return names;
}

std::shared_ptr<SpriteAtlas> ResourceKind<SpriteAtlas>::Build(ResourceFile& file) {
  // Logs the reason and yields a null pointer, so every refusal below is a single return
  // statement.
  const auto fail = [&](std::string_view reason) {
    internal::LogUnreadable(file, "sprite atlas", reason);
    return nullptr;
  };
  boost::system::error_code ec;
  const boost::json::value value = boost::json::parse(internal::StripUtf8Bom(file.bytes), ec);
  if (ec) return fail(ec.message());
  if (!value.is_object()) return fail("expected an object");
  const boost::json::object& object = value.get_object();
  const boost::json::value* texturePath = object.if_contains("texture");
  if (texturePath == nullptr || !texturePath->is_string()) return fail("\"texture\" must name a texture");
  std::shared_ptr<Texture> texture =
      file.loadTexture ? file.loadTexture(std::string_view(texturePath->get_string())) : nullptr;
  if (texture == nullptr) return fail("no texture at '" + std::string(texturePath->get_string()) + "'");
  float pixelsPerUnit = 100;
  if (const boost::json::value* ppu = object.if_contains("pixelsPerUnit")) {
    if (!ppu->is_number()) return fail("\"pixelsPerUnit\" must be a number");
    pixelsPerUnit = static_cast<float>(ppu->to_number<double>());
  }
  // A missing "sprites" member is allowed and gives an atlas with no sprites; one of the wrong
  // type is refused.
  const boost::json::value* list = object.if_contains("sprites");
  if (list != nullptr && !list->is_array()) return fail("\"sprites\" must be an array");
  std::vector<std::shared_ptr<Sprite>> sprites;
  std::map<std::string, std::size_t, std::less<>> seen;
  if (list != nullptr) {
    for (const boost::json::value& item : list->get_array()) {
      // Each earlier entry added exactly one sprite, so the current count is also this entry's
      // position in the list.
      const std::string where = "sprites[" + std::to_string(sprites.size()) + "]";
      if (!item.is_object()) return fail(where + ": expected an object");
      const boost::json::object& entry = item.get_object();
      const boost::json::value* name = entry.if_contains("name");
      if (name == nullptr || !name->is_string() || name->get_string().empty())
        return fail(where + ": \"name\" must be a non-empty string");
      std::string spriteName(name->get_string());
      // The set of names is checked before the sprite is made: a second "coin" at position 1 fails
      // as "sprites[1]: sprite 'coin' is listed twice". The name is copied into `seen`, which
      // leaves spriteName intact to be moved into the sprite below.
      if (!seen.emplace(spriteName, sprites.size()).second) return fail(where + ": sprite '" + spriteName + "' is listed twice");
      float rect[4] = {0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
      float pivot[2] = {0.5f, 0.5f};
      // The sign tests run only after the array was read successfully. A width or height of zero
      // passes.
      if (!internal::ReadNumberArray(entry, "rect", rect, 4, kMaxCoordinate) || rect[2] < 0 || rect[3] < 0)
        return fail(where + ": \"rect\" must be 4 numbers, width and height not negative");
      if (!internal::ReadNumberArray(entry, "pivot", pivot, 2, kMaxCoordinate)) return fail(where + ": \"pivot\" must be 2 numbers");
      // The texture is passed by copy because later entries and the atlas itself still need it; it
      // is moved only in the final return.
      sprites.push_back(std::make_shared<Sprite>(std::move(spriteName), texture, Rect{rect[0], rect[1], rect[2], rect[3]},
                                                 Vector2{pivot[0], pivot[1]}, pixelsPerUnit));
    }
  }
  return std::make_shared<SpriteAtlas>(std::string(file.name), std::move(texture), std::move(sprites));
}

}  // namespace engine
