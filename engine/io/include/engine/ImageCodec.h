// Image files as the textures and the snapshots use them: the size read from the header of
// a PNG, JPEG or TGA file, PNG and TGA decoded to RGBA8 (libpng; TGA by hand), and RGBA8
// encoded as PNG. JPEG pixels are not decoded (its size is). Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class ImageFormat { Unknown, Png, Jpeg, Tga };

// RGBA8 pixels, rows from the top, 4 bytes a pixel.
struct PixelImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  bool Valid() const { return width > 0 && height > 0 && rgba.size() == static_cast<std::size_t>(width) * height * 4; }
};

// Images are at most this many pixels wide and high (a bound on what a file may ask for).
inline constexpr int kMaxImageSide = 16384;

// The format of a file by its first bytes (PNG and JPEG signatures); TGA has none and is
// recognised by the caller from the file name.
ImageFormat SniffImageFormat(std::string_view bytes);

// Reads width and height from the header. False with `error` set when the header is
// short, malformed, or names a size outside 1..kMaxImageSide.
[[nodiscard]] bool ReadImageSize(ImageFormat format, std::string_view bytes, int& width, int& height,
                                 std::string& error);

// Decodes a PNG or an uncompressed or run-length TGA (8-bit grey, 24- or 32-bit colour).
// False with `error` set for anything else (JPEG included) or a damaged file; `out` is
// then left empty.
[[nodiscard]] bool DecodeImage(ImageFormat format, std::string_view bytes, PixelImage& out, std::string& error);

// Encodes `image` as PNG. False with `error` set when the image is not Valid().
[[nodiscard]] bool EncodePng(const PixelImage& image, std::string& out, std::string& error);

}  // namespace engine
