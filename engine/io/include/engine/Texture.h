// Textures: an image's size and, where there are some, its RGBA8 pixels. A texture loaded
// from an image file (.png, .jpg, .jpeg, .tga) knows its size from the header at once and
// decodes its pixels only when they are first asked for (JPEG pixels never); a JSON
// texture (.texture.json) gives its size and optionally its pixels:
//   {"width": 2, "height": 1, "pixels": [255, 0, 0, 255,  0, 0, 255, 128]}
// (RGBA8, rows from the top). Created and read on the main thread.
#pragma once

#include "engine/ImageCodec.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Resources.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Texture : public Object {
 public:
  // A texture of the given size without pixels.
  Texture(std::string name, int width, int height);
  // A texture with pixels. REQUIRES: rgba holds width * height * 4 bytes (else the
  // texture has no pixels).
  Texture(std::string name, int width, int height, std::vector<std::uint8_t> rgba);
  // A texture of an encoded image file; null with `error` set when its header cannot be
  // read.
  static std::shared_ptr<Texture> FromFile(std::string name, ImageFormat format, std::string bytes,
                                           std::string& error);

  int Width() const { return width_; }
  int Height() const { return height_; }
  Vector2 Size() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }

  // Whether pixels are there, decoding them first when the texture came from a file (a
  // file that does not decode is logged once and has none).
  bool HasPixels() const { return Pixels() != nullptr; }
  // The RGBA8 pixels, rows from the top; null when there are none.
  const std::vector<std::uint8_t>* Pixels() const;
  // The pixel at (x, y), x from the left and y from the bottom, clamped into the image;
  // opaque white when there are no pixels.
  Color GetPixel(int x, int y) const;
  // The pixel under texture coordinates (u, v) in 0..1, (0, 0) the bottom left (nearest).
  Color Sample(Vector2 uv) const;
  // Replaces the pixels. REQUIRES: rgba holds Width() * Height() * 4 bytes; otherwise
  // nothing changes and false is returned.
  bool SetPixels(std::vector<std::uint8_t> rgba);
  // Drops the decoded or given pixels (the size stays); a file texture decodes again when
  // asked.
  void ReleasePixels() const { pixels_.reset(); }

  std::string_view TypeName() const override { return "Texture"; }

 private:
  int width_ = 0;
  int height_ = 0;
  ImageFormat format_ = ImageFormat::Unknown;
  std::string encoded_;  // the file's bytes, kept until decoded
  mutable std::optional<std::vector<std::uint8_t>> pixels_;
  mutable bool decodeFailed_ = false;
};

template <>
struct ResourceKind<Texture> {
  static constexpr std::array<std::string_view, 5> kExtensions = {".png", ".jpg", ".jpeg", ".tga", ".texture.json"};
  static std::shared_ptr<Texture> Build(ResourceFile& file);
};

}  // namespace engine
