/*
 * Holds an image as RGBA bytes and answers pixel lookups. Image files keep their encoded bytes and
 * are decoded on the first call to Pixels(), which GetPixel and Sample go through; JSON textures
 * and SetPixels supply the bytes directly. Once decoded or set, the pixels are reused. A texture
 * can therefore have a size but no pixels, in which case lookups return white.
 */
#include "engine/Texture.h"

#include "engine/Log.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Each side is widened before multiplying: 40000 x 40000 x 4 is 6.4 billion, which a 32-bit int
// cannot hold.
std::size_t ByteCount(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

// The length test comes first because the subtraction would wrap around for a text shorter than
// the suffix.
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// {"width": W, "height": H, "pixels": [...]}.
std::shared_ptr<Texture> TextureFromJson(ResourceFile& file) {
  boost::system::error_code ec;
  const boost::json::value value = boost::json::parse(internal::StripUtf8Bom(file.bytes), ec);
  if (ec || !value.is_object()) {
    internal::LogUnreadable(file, "texture", ec ? ec.message() : "expected an object");
    return nullptr;
  }
  const boost::json::object& object = value.get_object();
  // Returns 0 for a missing, fractional or out-of-range value; 0 can serve as the marker because
  // valid sides start at 1. The range is tested on the 64-bit number, before it is narrowed to
  // int.
  auto dimension = [&](const char* key) -> int {
    const boost::json::value* v = object.if_contains(key);
    if (v == nullptr || !v->is_int64() || v->get_int64() < 1 || v->get_int64() > kMaxImageSide) return 0;
    return static_cast<int>(v->get_int64());
  };
  const int width = dimension("width");
  const int height = dimension("height");
  if (width == 0 || height == 0) {
    internal::LogUnreadable(file, "texture", "width and height must be integers in 1.." + std::to_string(kMaxImageSide));
    return nullptr;
  }
  const boost::json::value* pixels = object.if_contains("pixels");
  // Without "pixels" the texture still gets its size, but Pixels() returns null.
  if (pixels == nullptr) return std::make_shared<Texture>(std::string(file.name), width, height);
  // The count must match exactly, so a 2 x 2 texture needs 16 entries.
  if (!pixels->is_array() || pixels->get_array().size() != ByteCount(width, height)) {
    internal::LogUnreadable(file, "texture", "pixels must be width * height * 4 bytes");
    return nullptr;
  }
  std::vector<std::uint8_t> rgba;
  rgba.reserve(ByteCount(width, height));
  for (const boost::json::value& byte : pixels->get_array()) {
    if (!byte.is_int64() || byte.get_int64() < 0 || byte.get_int64() > 255) {
      internal::LogUnreadable(file, "texture", "pixels must be numbers in 0..255");
      return nullptr;
    }
    rgba.push_back(static_cast<std::uint8_t>(byte.get_int64()));
  }
  return std::make_shared<Texture>(std::string(file.name), width, height, std::move(rgba));
}

}  // namespace

Texture::Texture(std::string name, int width, int height)
    : Object(std::move(name)), width_(std::max(0, width)), height_(std::max(0, height)) {}

// Bytes of the wrong length are dropped without a message, leaving a texture without pixels. The
// comparison uses the clamped members, so negative sides count as 0.
Texture::Texture(std::string name, int width, int height, std::vector<std::uint8_t> rgba)
    : Texture(std::move(name), width, height) {
  if (rgba.size() == ByteCount(width_, height_)) pixels_ = std::move(rgba);
}

// Fails only when the size cannot be read. Damage that shows up during decoding surfaces later, in
// Pixels().
std::shared_ptr<Texture> Texture::FromFile(std::string name, ImageFormat format, std::string bytes, std::string& error) {
  int width = 0, height = 0;
  if (!ReadImageSize(format, bytes, width, height, error)) return nullptr;
  auto texture = std::make_shared<Texture>(std::move(name), width, height);
  texture->format_ = format;
  texture->encoded_ = std::move(bytes);
  return texture;
}

// Returns null when there is nothing to decode or decoding failed. decodeFailed_ remembers a
// failure, so later calls neither decode again nor repeat the warning. The pointer refers to the
// texture's own storage, whose contents SetPixels replaces.
const std::vector<std::uint8_t>* Texture::Pixels() const {
  if (pixels_) return &*pixels_;
  if (encoded_.empty() || decodeFailed_) return nullptr;
  PixelImage image;
  std::string error;
  if (!DecodeImage(format_, encoded_, image, error) || image.width != width_ || image.height != height_) {
    decodeFailed_ = true;
    Log::Warning("texture " + Name() + " has no pixels: " + (error.empty() ? "size differs from its header" : error));
    return nullptr;
  }
  pixels_ = std::move(image.rgba);
  return &*pixels_;
}

Color Texture::GetPixel(int x, int y) const {
  const std::vector<std::uint8_t>* pixels = Pixels();
  // The zero-size test also protects the clamps below, whose upper bound would otherwise be -1,
  // less than the lower.
  if (pixels == nullptr || width_ == 0 || height_ == 0) return Color::White();
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  // y counts up from the bottom while rows are stored from the top. In a 4 x 4 texture, (1, 0) is
  // in row 3 and starts at byte (3 * 4 + 1) * 4 = 52.
  const std::size_t row = static_cast<std::size_t>(height_ - 1 - y);
  const std::uint8_t* p = pixels->data() + (row * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

Color Texture::Sample(Vector2 uv) const {
  // Converting NaN to int is undefined, so non-finite coordinates take the pixel at (0, 0).
  if (!std::isfinite(uv.x) || !std::isfinite(uv.y)) return GetPixel(0, 0);
  // At width 4, 0.5 gives column 2, while 1 gives 4, one past the end, which GetPixel clamps to 3.
  const int x = static_cast<int>(std::floor(Clamp(uv.x, 0, 1) * static_cast<float>(width_)));
  const int y = static_cast<int>(std::floor(Clamp(uv.y, 0, 1) * static_cast<float>(height_)));
  return GetPixel(x, y);
}

// A wrong length changes nothing and returns false. On success the encoded bytes are released and
// an earlier decoding failure is forgotten, so Pixels() serves the new data.
bool Texture::SetPixels(std::vector<std::uint8_t> rgba) {
  if (rgba.size() != ByteCount(width_, height_)) return false;
  pixels_ = std::move(rgba);
  decodeFailed_ = false;
  encoded_.clear();
  return true;
}

std::shared_ptr<Texture> ResourceKind<Texture>::Build(ResourceFile& file) {
  const std::string_view fileName = file.FileName();
  if (EndsWith(fileName, ".json")) return TextureFromJson(file);
  ImageFormat format = SniffImageFormat(file.bytes);
  // TGA files have no leading signature to recognise, so the extension decides, but only when the
  // content matched no other format.
  if (format == ImageFormat::Unknown && EndsWith(fileName, ".tga")) format = ImageFormat::Tga;
  std::string error;
  // The bytes are moved into the texture, so `file` no longer holds them afterwards; the name is
  // copied and stays available for the log.
  std::shared_ptr<Texture> texture = Texture::FromFile(std::string(file.name), format, std::move(file.bytes), error);
  if (texture == nullptr) internal::LogUnreadable(file, "texture", error);
  return texture;
}

}  // namespace engine
