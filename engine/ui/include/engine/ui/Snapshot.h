// PNG snapshots of the headless scene state, drawn by a small software rasteriser.
// SnapshotPainter is the one drawing interface: rectangles filled and outlined, textures
// and text in a small built-in bitmap font, in screen pixels (origin at the bottom left,
// y up, as world space of overlay canvases), each clipped to an optional rectangle.
// RenderSnapshot draws, over the background, the layers registered with SnapshotLayers
// (a world view), then every canvas's graphics in draw order: canvases by sorting order,
// each graphic as a filled rectangle (its texture's pixels where it has some, tinted by
// its colour) with an outline, text as glyphs, clipped by the masks above it. Main thread.
#pragma once

#include "engine/ImageCodec.h"
#include "engine/Math.h"
#include "engine/Texture.h"
#include "engine/World.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SnapshotPainter {
 public:
  // A width x height image filled with `background`. Sizes are clamped to 1..kMaxImageSide.
  SnapshotPainter(int width, int height, Color background);

  int Width() const { return image_.width; }
  int Height() const { return image_.height; }
  // Every call blends by alpha and draws only inside `clip` (when given) and the image.
  void FillRect(Rect rect, Color color, const std::optional<Rect>& clip = std::nullopt);
  // A one-pixel outline just inside `rect`.
  void StrokeRect(Rect rect, Color color, const std::optional<Rect>& clip = std::nullopt);
  // `rect` filled with `texture` over `uv` (nearest pixel), times `tint`; a texture
  // without pixels fills with `tint`.
  void DrawTexture(Rect rect, const Texture& texture, Rect uv, Color tint, const std::optional<Rect>& clip = std::nullopt);
  // `text` (ASCII; other characters as boxes) from `topLeft`, each character a cell of
  // `cellSize` holding a 5 x 7 glyph.
  void DrawText(Vector2 topLeft, std::string_view text, Vector2 cellSize, Color color,
                const std::optional<Rect>& clip = std::nullopt);

  // The pixel at (x, y) from the bottom left; transparent black outside.
  Color PixelAt(int x, int y) const;
  const PixelImage& Image() const { return image_; }

 private:
  void Blend(int x, int y, Color color);
  // The pixel span of `rect` within the image and the clip: [x0, x1) x [y0, y1).
  bool Span(Rect rect, const std::optional<Rect>& clip, int& x0, int& y0, int& x1, int& y1) const;

  PixelImage image_;
};

// Something drawn below the canvases (a map's world view).
class SnapshotLayer {
 public:
  virtual void Draw(SnapshotPainter& painter) = 0;

 protected:
  ~SnapshotLayer() = default;
};

// The world's snapshot layers, drawn in the order added.
class SnapshotLayers final : public WorldExtension {
 public:
  explicit SnapshotLayers(World&) {}
  static SnapshotLayers& Instance();
  // The layer stays registered until removed; it must outlive its registration.
  void Add(SnapshotLayer* layer);
  void Remove(SnapshotLayer* layer);
  const std::vector<SnapshotLayer*>& Layers() const { return layers_; }

 private:
  std::vector<SnapshotLayer*> layers_;
};

// The current scene as an image of the screen's size (or the given one).
// REQUIRES: a runtime exists.
PixelImage RenderSnapshot(Color background = {0.1f, 0.1f, 0.12f, 1});
PixelImage RenderSnapshot(int width, int height, Color background);
// Renders and writes a PNG; false with `error` set when the file cannot be written. The
// file is written under a temporary name and renamed into place.
[[nodiscard]] bool WriteSnapshotPng(const std::filesystem::path& file, std::string& error);
[[nodiscard]] bool WritePngFile(const std::filesystem::path& file, const PixelImage& image, std::string& error);

}  // namespace engine
