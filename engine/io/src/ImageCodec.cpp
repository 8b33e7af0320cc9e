/*
 * Recognises, measures and decodes images held in memory, and encodes PNG. The size readers look
 * only at headers, and the decoders start from them, so a size outside the limit is refused before
 * pixels are allocated. Decoded pixels are RGBA, four bytes each, top row first. PNG goes through
 * libpng, TGA is decoded here, and JPEG can only be measured. Failures return false with a text in
 * error.
 */
#include "engine/ImageCodec.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace engine {
namespace {

std::uint32_t BigEndian32(const unsigned char* p) {
  // Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more would
  // overflow when moved up 24 bits.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Low byte first: C0 03 gives 0xC0 + 3 * 256 = 960.
std::uint16_t LittleEndian16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Works on unsigned values before the callers cast to int, so a huge PNG width cannot turn
// negative and slip through.
bool CheckSize(std::uint32_t width, std::uint32_t height, std::string& error) {
  if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide) {
    error = "image size " + std::to_string(width) + " x " + std::to_string(height) + " outside 1.." +
            std::to_string(kMaxImageSide);
    return false;
  }
  return true;
}

const unsigned char* Bytes(std::string_view bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

bool PngSize(std::string_view bytes, int& width, int& height, std::string& error) {
  // Signature (8), IHDR length (4), "IHDR" (4), width (4), height (4).
  if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
    error = "PNG header is short or lacks IHDR";
    return false;
  }
  // The width starts at 8 + 4 + 4 = 16 and the height ends at byte 23, hence the minimum of 24
  // above.
  const std::uint32_t w = BigEndian32(Bytes(bytes) + 16);
  const std::uint32_t h = BigEndian32(Bytes(bytes) + 20);
  if (!CheckSize(w, h, error)) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// Walks from segment to segment until one starts a frame. The bytes may be just the beginning of a
// file, as long as they reach that header.
bool JpegSize(std::string_view bytes, int& width, int& height, std::string& error) {
  const unsigned char* p = Bytes(bytes);
  // Skips the two-byte start-of-image marker.
  std::size_t i = 2;
  while (i + 4 <= bytes.size()) {
    if (p[i] != 0xFF) {
      error = "JPEG marker expected";
      return false;
    }
    const unsigned char marker = p[i + 1];
    if (marker == 0xFF) {
      ++i;  // fill byte
      continue;
    }
    const std::size_t length = (std::size_t{p[i + 2]} << 8) | p[i + 3];
    // The length counts its own two bytes but not the marker. Less than 2 is therefore malformed,
    // and the next marker lies 2 + length further on: a segment at 2 with length 16 leads to 20.
    if (length < 2) break;
    // C0 to CF start a frame, except C4 (Huffman tables), C8 (reserved) and CC (arithmetic coding
    // conditions).
    const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (startOfFrame) {
      // After marker, length and one precision byte come the height at i + 5 and the width at i +
      // 7, so the header needs nine bytes.
      if (i + 9 > bytes.size()) break;
      const std::uint32_t h = (std::uint32_t{p[i + 5]} << 8) | p[i + 6];
      const std::uint32_t w = (std::uint32_t{p[i + 7]} << 8) | p[i + 8];
      if (!CheckSize(w, h, error)) return false;
      width = static_cast<int>(w);
      height = static_cast<int>(h);
      return true;
    }
    i += 2 + length;
  }
  error = "JPEG has no frame header";
  return false;
}

constexpr std::size_t kTgaHeader = 18;

bool TgaSize(std::string_view bytes, int& width, int& height, std::string& error) {
  if (bytes.size() < kTgaHeader) {
    error = "TGA header is short";
    return false;
  }
  const std::uint32_t w = LittleEndian16(Bytes(bytes) + 12);
  const std::uint32_t h = LittleEndian16(Bytes(bytes) + 14);
  if (!CheckSize(w, h, error)) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

bool DecodeTga(std::string_view bytes, PixelImage& out, std::string& error) {
  int width = 0, height = 0;
  if (!TgaSize(bytes, width, height, error)) return false;
  const unsigned char* p = Bytes(bytes);
  const int idLength = p[0];
  const int colorMapType = p[1];
  const int imageType = p[2];
  const int bitsPerPixel = p[16];
  // Bit 5 of the descriptor byte: set when the top row is stored first.
  const bool topFirst = (p[17] & 0x20) != 0;
  const bool rle = imageType == 10 || imageType == 11;
  const bool grey = imageType == 3 || imageType == 11;
  // Accepts true colour (2, run-length coded 10) with 24 or 32 bits and grey (3, run-length coded
  // 11) with 8 bits. Files with a colour map are refused, which is why no map is skipped below.
  if (colorMapType != 0 || !(imageType == 2 || imageType == 3 || imageType == 10 || imageType == 11) ||
      (grey ? bitsPerPixel != 8 : (bitsPerPixel != 24 && bitsPerPixel != 32))) {
    error = "TGA of type " + std::to_string(imageType) + " with " + std::to_string(bitsPerPixel) +
            " bits a pixel is not supported";
    return false;
  }
  const std::size_t pixelBytes = static_cast<std::size_t>(bitsPerPixel / 8);
  std::size_t at = kTgaHeader + static_cast<std::size_t>(idLength);
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> rgba(count * 4);
  // Writes one pixel without checking bounds; the loop below keeps index under count and makes
  // sure the source bytes exist.
  auto store = [&](std::size_t index, const unsigned char* src) {
    std::uint8_t* dst = &rgba[index * 4];
    if (grey) {
      dst[0] = dst[1] = dst[2] = src[0];
      dst[3] = 255;
    } else {
      // TGA stores blue, green, red, so the outer two change places. Without a fourth byte the
      // pixel is opaque.
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = pixelBytes == 4 ? src[3] : 255;
    }
  };
  std::size_t index = 0;
  while (index < count) {
    if (!rle) {
      // Leaves index below count, which is reported after the loop as short data.
      if (at + pixelBytes > bytes.size()) break;
      store(index++, p + at);
      at += pixelBytes;
      continue;
    }
    if (at >= bytes.size()) break;
    const int header = p[at++];
    // The low seven bits hold the pixel count less one and the top bit marks a repeat: 0x83 is one
    // stored pixel used four times, 0x03 is four pixels stored in full.
    const std::size_t run = static_cast<std::size_t>(header & 0x7F) + 1;
    // Must come before the stores, which would otherwise write past the end of rgba.
    if (index + run > count) {
      error = "TGA run passes the end of the image";
      return false;
    }
    if (header & 0x80) {
      if (at + pixelBytes > bytes.size()) break;
      for (std::size_t k = 0; k < run; ++k) store(index++, p + at);
      at += pixelBytes;
    } else {
      if (at + run * pixelBytes > bytes.size()) break;
      for (std::size_t k = 0; k < run; ++k, at += pixelBytes) store(index++, p + at);
    }
  }
  if (index < count) {
    error = "TGA pixel data is short";
    return false;
  }
  if (!topFirst) {
    // Stored bottom row first: turn into rows from the top.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // Half the height is enough, as each step swaps two rows: with 5 rows, 0 and 4 change places,
    // then 1 and 3, and row 2 stays.
    for (int row = 0; row < height / 2; ++row) {
      std::swap_ranges(rgba.begin() + static_cast<std::ptrdiff_t>(row * rowBytes),
                       rgba.begin() + static_cast<std::ptrdiff_t>((row + 1) * rowBytes),
                       rgba.begin() + static_cast<std::ptrdiff_t>((height - 1 - row) * rowBytes));
    }
  }
  out = {width, height, std::move(rgba)};
  return true;
}

bool DecodePng(std::string_view bytes, PixelImage& out, std::string& error) {
  int width = 0, height = 0;
  // Run for its size check, before libpng reads the data; the final size is taken from libpng.
  if (!PngSize(bytes, width, height, error)) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    error = std::string("PNG: ") + image.message;
    return false;
  }
  // Makes libpng convert whatever the file holds to four bytes a pixel. PNG_IMAGE_SIZE depends on
  // the format, so it has to be set before the buffer is sized.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    error = std::string("PNG: ") + image.message;
    png_image_free(&image);
    return false;
  }
  out = {static_cast<int>(image.width), static_cast<int>(image.height), std::move(rgba)};
  return true;
}

}  // namespace

// Never answers Tga, so a caller has to choose that format by other means.
ImageFormat SniffImageFormat(std::string_view bytes) {
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return ImageFormat::Png;
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xFF\xD8\xFF", 3) == 0) return ImageFormat::Jpeg;
  return ImageFormat::Unknown;
}

bool ReadImageSize(ImageFormat format, std::string_view bytes, int& width, int& height, std::string& error) {
  switch (format) {
    case ImageFormat::Png: return PngSize(bytes, width, height, error);
    case ImageFormat::Jpeg: return JpegSize(bytes, width, height, error);
    case ImageFormat::Tga: return TgaSize(bytes, width, height, error);
    case ImageFormat::Unknown: break;
  }
  error = "unknown image format";
  return false;
}

bool DecodeImage(ImageFormat format, std::string_view bytes, PixelImage& out, std::string& error) {
  // Cleared first; the decoders fill it only on success, so a failure leaves no earlier image
  // behind.
  out = {};
  switch (format) {
    case ImageFormat::Png: return DecodePng(bytes, out, error);
    case ImageFormat::Tga: return DecodeTga(bytes, out, error);
    case ImageFormat::Jpeg: error = "JPEG pixels are not decoded"; return false;
    case ImageFormat::Unknown: break;
  }
  error = "unknown image format";
  return false;
}

bool EncodePng(const PixelImage& image, std::string& out, std::string& error) {
  if (!image.Valid()) {
    error = "image has no pixels or a size that does not match them";
    return false;
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer this call only works out the size in bytes; the second one writes the data.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgba.data(), 0, nullptr)) {
    error = std::string("PNG: ") + png.message;
    return false;
  }
  out.resize(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.rgba.data(), 0, nullptr)) {
    error = std::string("PNG: ") + png.message;
    out.clear();
    return false;
  }
  // The second call sets size to the bytes it wrote, and the string is cut to match.
  out.resize(size);
  return true;
}

}  // namespace engine
