/*
 * Draws the UI in software into an RGBA image and can write it as a PNG file. RenderSnapshot lets
 * the registered layers paint first, then collects the graphics of the active root canvases, sorts
 * them and paints each as text or as filled, textured and outlined boxes, clipped by the masks
 * above it. Shapes are reduced to screen-aligned boxes, so a rotated graphic appears as its
 * bounding box. Painter coordinates have y pointing up from the bottom, while image rows are
 * stored from the top.
 */
#include "engine/ui/Snapshot.h"

#include "BitmapFont.h"
#include "engine/Runtime.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>

namespace engine {
namespace {

// Clamping first keeps the result within a byte, and rounding to nearest turns 0.5 into 128.
std::uint8_t ToByte(float value) { return static_cast<std::uint8_t>(std::lround(Clamp01(value) * 255.0f)); }

// No first rectangle means no clip yet. Rectangles that do not meet give an empty one rather than
// an inverted one: x ranges 0..10 and 20..30 give 20..20.
std::optional<Rect> Intersect(const std::optional<Rect>& a, const Rect& b) {
  if (!a) return b;
  const float x0 = std::max(a->XMin(), b.XMin());
  const float y0 = std::max(a->YMin(), b.YMin());
  const float x1 = std::min(a->XMax(), b.XMax());
  const float y1 = std::min(a->YMax(), b.YMax());
  return Rect::MinMaxRect(x0, y0, std::max(x0, x1), std::max(y0, y1));
}

// The screen-space box of a node-local rect.
Rect ScreenBox(const SceneNode& node, const Rect& local) {
  const Vector3 corners[4] = {node.TransformPoint({local.XMin(), local.YMin(), 0}), node.TransformPoint({local.XMin(), local.YMax(), 0}),
                              node.TransformPoint({local.XMax(), local.YMax(), 0}), node.TransformPoint({local.XMax(), local.YMin(), 0})};
  // Looks at all four corners, since rotation or a negative scale can make a different one the
  // outermost.
  float x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
  for (const Vector3& c : corners) {
    x0 = std::min(x0, c.x);
    x1 = std::max(x1, c.x);
    y0 = std::min(y0, c.y);
    y1 = std::max(y1, c.y);
  }
  return Rect::MinMaxRect(x0, y0, x1, y1);
}

// The clip the masks above (and, for RectMask2D, on) a maskable graphic put on it.
std::optional<Rect> MaskClip(const Graphic& graphic) {
  const auto* maskable = dynamic_cast<const MaskableGraphic*>(&graphic);
  // A graphic that is not maskable is drawn without any clip, even under a mask.
  if (maskable == nullptr || !maskable->Maskable()) return std::nullopt;
  std::optional<Rect> clip;
  // Walks up to the root, so nested masks narrow the clip one after the other.
  for (const SceneNode* node = graphic.Node(); node != nullptr; node = node->Parent()) {
    const RectTransform* rect = RectTransform::Of(node);
    if (rect == nullptr) continue;
    const auto* mask = node->GetComponent<Mask>();
    const auto* rectMask = node->GetComponent<RectMask2D>();
    const bool masks = (mask != nullptr && mask->MaskEnabled() && node != graphic.Node()) ||
                       (rectMask != nullptr && rectMask->IsActive() && node != graphic.Node());
    if (masks) clip = Intersect(clip, ScreenBox(*node, rect->GetRect()));
  }
  return clip;
}

// Used for outlines. Alpha is raised to at least 0.5, so even a fully transparent box leaves a
// visible frame.
Color Darker(Color c) { return {c.r * 0.6f, c.g * 0.6f, c.b * 0.6f, std::max(c.a, 0.5f)}; }

void DrawText(SnapshotPainter& painter, const Text& text, const std::optional<Rect>& clip) {
  const SceneNode& node = *text.Node();
  const Vector3 scale = node.LossyScale();
  // Absolute scale keeps the cells positive for mirrored nodes, as the painter skips cells that
  // are not. Only the start of a line follows the node's rotation; its characters run
  // horizontally.
  const Vector2 cell{text.CharacterAdvance() * std::fabs(scale.x), text.LineHeight() * std::fabs(scale.y)};
  for (const Text::Line& line : text.LayoutLines()) {
    const Vector2 topLeft = node.TransformPoint({line.topLeft.x, line.topLeft.y, 0}).XY();
    painter.DrawText(topLeft, line.text, cell, text.DrawColor(), clip);
  }
}

void DrawGraphic(SnapshotPainter& painter, Graphic& graphic) {
  const RectTransform* rect = graphic.GetRectTransform();
  if (rect == nullptr) return;
  // A mask told to hide its graphic is not painted, yet MaskClip still applies it to the graphics
  // below it.
  if (const auto* mask = graphic.Node()->GetComponent<Mask>(); mask != nullptr && mask->MaskEnabled() && !mask->ShowMaskGraphic()) {
    return;
  }
  const std::optional<Rect> clip = MaskClip(graphic);
  // Text is laid out and painted in character cells, so its mesh is not needed.
  if (auto* text = dynamic_cast<Text*>(&graphic)) {
    DrawText(painter, *text, clip);
    return;
  }
  VertexHelper mesh;
  graphic.FillMesh(mesh);
  const std::vector<UIVertex>& vertices = mesh.Vertices();
  if (vertices.empty()) return;  // an invisible hit area
  const Texture* texture = graphic.MainTexture();
  // Vertices are taken four at a time as one quad; an incomplete group at the end is ignored.
  for (std::size_t q = 0; q + 3 < vertices.size(); q += 4) {
    float x0 = vertices[q].position.x, x1 = x0, y0 = vertices[q].position.y, y1 = y0;
    float u0 = vertices[q].uv0.x, u1 = u0, v0 = vertices[q].uv0.y, v1 = v0;
    // Position and texture coordinates are both reduced to their extremes, so it does not matter
    // at which corner a quad starts.
    for (std::size_t k = q; k < q + 4; ++k) {
      x0 = std::min(x0, vertices[k].position.x);
      x1 = std::max(x1, vertices[k].position.x);
      y0 = std::min(y0, vertices[k].position.y);
      y1 = std::max(y1, vertices[k].position.y);
      u0 = std::min(u0, vertices[k].uv0.x);
      u1 = std::max(u1, vertices[k].uv0.x);
      v0 = std::min(v0, vertices[k].uv0.y);
      v1 = std::max(v1, vertices[k].uv0.y);
    }
    const Rect box = ScreenBox(*graphic.Node(), Rect::MinMaxRect(x0, y0, x1, y1));
    // The first vertex's colour stands for the whole quad, so a gradient across its corners is not
    // shown.
    const Color color = vertices[q].color;
    if (texture != nullptr && texture->HasPixels()) {
      painter.DrawTexture(box, *texture, Rect::MinMaxRect(u0, v0, u1, v1), color, clip);
    } else {
      painter.FillRect(box, color, clip);
    }
    // Comes after the fill so that the outline lies on top of it.
    painter.StrokeRect(box, Darker(color), clip);
  }
}

// Sort record for one graphic: canvasIndex is the position among the active canvases and depth the
// position in the list of graphics under that canvas.
struct Drawn {
  int sortingOrder;
  std::size_t canvasIndex;
  std::size_t depth;
  Graphic* graphic;
};

}  // namespace

// --- SnapshotPainter ---

SnapshotPainter::SnapshotPainter(int width, int height, Color background) {
  // Both sides are at least 1, so there is always an image, and the upper limit bounds the memory.
  image_.width = std::clamp(width, 1, kMaxImageSide);
  image_.height = std::clamp(height, 1, kMaxImageSide);
  // Widened before multiplying, so the product is not computed in int.
  image_.rgba.resize(static_cast<std::size_t>(image_.width) * static_cast<std::size_t>(image_.height) * 4);
  const std::uint8_t pixel[4] = {ToByte(background.r), ToByte(background.g), ToByte(background.b), ToByte(background.a)};
  for (std::size_t i = 0; i < image_.rgba.size(); i += 4) std::copy(pixel, pixel + 4, image_.rgba.begin() + static_cast<std::ptrdiff_t>(i));
}

bool SnapshotPainter::Span(Rect rect, const std::optional<Rect>& clip, int& x0, int& y0, int& x1, int& y1) const {
  // Intersect returns a rectangle whenever its second argument is one, so the dereference holds.
  if (clip) rect = *Intersect(clip, rect);
  // NaN would pass through the clamp, and converting it to int is undefined.
  if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height)) {
    return false;
  }
  // Pixel (x, y) covers [x, x + 1) x [y, y + 1); it is drawn when its centre is inside.
  auto clampTo = [](float v, int max) { return static_cast<int>(std::clamp(v, 0.0f, static_cast<float>(max))); };
  // Subtracting a half and rounding up finds the first pixel whose centre is not left of the edge.
  // For 2.4 to 5.5 the result is 2 and 5, so pixels 2, 3 and 4 are drawn. Boxes that share an edge
  // therefore never draw the same pixel twice. The upper bounds are exclusive.
  x0 = clampTo(std::ceil(rect.XMin() - 0.5f), image_.width);
  x1 = clampTo(std::ceil(rect.XMax() - 0.5f), image_.width);
  y0 = clampTo(std::ceil(rect.YMin() - 0.5f), image_.height);
  y1 = clampTo(std::ceil(rect.YMax() - 0.5f), image_.height);
  return x0 < x1 && y0 < y1;
}

// Puts the colour over the existing pixel in proportion to its alpha: white at 0.5 over opaque
// black stores 128. The coordinates are not checked here; FillRect and DrawTexture pass only those
// that Span has limited to the image.
void SnapshotPainter::Blend(int x, int y, Color color) {
  // Flips y, because row 0 of the buffer is the top of the image.
  std::uint8_t* p = &image_.rgba[(static_cast<std::size_t>(image_.height - 1 - y) * static_cast<std::size_t>(image_.width) +
                                  static_cast<std::size_t>(x)) * 4];
  const float a = Clamp01(color.a);
  const float keep = 1 - a;
  p[0] = ToByte(color.r * a + p[0] / 255.0f * keep);
  p[1] = ToByte(color.g * a + p[1] / 255.0f * keep);
  p[2] = ToByte(color.b * a + p[2] / 255.0f * keep);
  p[3] = ToByte(a + p[3] / 255.0f * keep);
}

void SnapshotPainter::FillRect(Rect rect, Color color, const std::optional<Rect>& clip) {
  int x0, y0, x1, y1;
  if (!Span(rect, clip, x0, y0, x1, y1)) return;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) Blend(x, y, color);
  }
}

void SnapshotPainter::StrokeRect(Rect rect, Color color, const std::optional<Rect>& clip) {
  // Too thin for two separate edges, so the whole box is filled.
  if (rect.width < 2 || rect.height < 2) {
    FillRect(rect, color, clip);
    return;
  }
  FillRect({rect.x, rect.y, rect.width, 1}, color, clip);
  FillRect({rect.x, rect.YMax() - 1, rect.width, 1}, color, clip);
  // The side edges leave out the corners already drawn, which a translucent colour would otherwise
  // darken by blending twice.
  FillRect({rect.x, rect.y + 1, 1, rect.height - 2}, color, clip);
  FillRect({rect.XMax() - 1, rect.y + 1, 1, rect.height - 2}, color, clip);
}

void SnapshotPainter::DrawTexture(Rect rect, const Texture& texture, Rect uv, Color tint, const std::optional<Rect>& clip) {
  if (!texture.HasPixels()) {
    FillRect(rect, tint, clip);
    return;
  }
  int x0, y0, x1, y1;
  // The size test prevents a division by zero below. Only the pixel range is clipped; texture
  // coordinates still come from the full rectangle, so a clip cuts the picture and does not
  // squeeze it.
  if (!Span(rect, clip, x0, y0, x1, y1) || rect.width <= 0 || rect.height <= 0) return;
  for (int y = y0; y < y1; ++y) {
    // Samples at the pixel's centre: in a box from y 10 with height 4, pixel row 10 lies at 0.5 /
    // 4 = 0.125 of the uv height.
    const float v = uv.y + (static_cast<float>(y) + 0.5f - rect.y) / rect.height * uv.height;
    for (int x = x0; x < x1; ++x) {
      const float u = uv.x + (static_cast<float>(x) + 0.5f - rect.x) / rect.width * uv.width;
      Blend(x, y, texture.Sample({u, v}) * tint);
    }
  }
}

void SnapshotPainter::DrawText(Vector2 topLeft, std::string_view text, Vector2 cellSize, Color color,
                               const std::optional<Rect>& clip) {
  // Written as a negated test so that NaN is rejected too.
  if (!(cellSize.x > 0) || !(cellSize.y > 0)) return;
  // A glyph takes 5 x 7 of a 6 x 8 grid over its cell, one empty column and row around.
  const float dotW = cellSize.x / 6;
  const float dotH = cellSize.y / 8;
  float x = topLeft.x;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;  // UTF-8 continuation: one cell a code point
    const std::uint8_t* glyph = nullptr;
    static constexpr std::uint8_t kBox[internal::kGlyphColumns] = {0x7F, 0x41, 0x41, 0x41, 0x7F};
    // Characters outside the glyph range get a box in their place, and still take up one cell.
    if (c >= internal::kFirstGlyph && c <= internal::kLastGlyph) {
      glyph = internal::kGlyphs[c - internal::kFirstGlyph];
    } else {
      glyph = kBox;
    }
    for (int column = 0; column < internal::kGlyphColumns; ++column) {
      for (int row = 0; row < internal::kGlyphRows; ++row) {
        if ((glyph[column] >> row) & 1) {
          // Row 0 is the topmost. A rectangle starts at its lower edge, hence row + 1 when going
          // down from topLeft.
          FillRect({x + dotW * static_cast<float>(column), topLeft.y - dotH * static_cast<float>(row + 1), dotW, dotH}, color, clip);
        }
      }
    }
    x += cellSize.x;
  }
}

// Reads with the same flipped rows as Blend; positions outside the image give the clear colour.
Color SnapshotPainter::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return Color::Clear();
  const std::uint8_t* p = &image_.rgba[(static_cast<std::size_t>(image_.height - 1 - y) * static_cast<std::size_t>(image_.width) +
                                        static_cast<std::size_t>(x)) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// --- layers and rendering ---

SnapshotLayers& SnapshotLayers::Instance() { return World::Current()->Extension<SnapshotLayers>(); }

void SnapshotLayers::Add(SnapshotLayer* layer) {
  // Null and repeated layers are ignored. Layers are kept as plain pointers and not owned, so each
  // must be removed before it is destroyed, or the next snapshot would call into it.
  if (layer != nullptr && std::find(layers_.begin(), layers_.end(), layer) == layers_.end()) layers_.push_back(layer);
}

void SnapshotLayers::Remove(SnapshotLayer* layer) { std::erase(layers_, layer); }

PixelImage RenderSnapshot(Color background) {
  const ScreenInfo& screen = Runtime::Current()->Screen();
  return RenderSnapshot(screen.width, screen.height, background);
}

PixelImage RenderSnapshot(int width, int height, Color background) {
  SnapshotPainter painter(width, height, background);
  // Layers paint before any graphic and so end up beneath the UI.
  for (SnapshotLayer* layer : SnapshotLayers::Instance().Layers()) layer->Draw(painter);
  // Every graphic of every root canvas, by its canvas's sorting order, then by canvas,
  // then in draw order.
  std::vector<Drawn> drawn;
  const std::vector<Canvas*> canvases = Canvas::ActiveCanvases();
  for (std::size_t c = 0; c < canvases.size(); ++c) {
    Canvas* canvas = canvases[c];
    // Nested canvases are not collected on their own; a graphic's own canvas still supplies its
    // sorting order below.
    if (!canvas->IsRootCanvas()) continue;
    const std::vector<Graphic*> graphics = Graphic::GraphicsUnder(canvas->Node());
    for (std::size_t d = 0; d < graphics.size(); ++d) {
      Canvas* own = graphics[d]->GetCanvas();
      drawn.push_back({own != nullptr ? own->EffectiveSortingOrder() : 0, c, d, graphics[d]});
    }
  }
  // Later entries cover earlier ones, so the lowest sorting order goes first.
  std::stable_sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) {
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
    if (a.canvasIndex != b.canvasIndex) return a.canvasIndex < b.canvasIndex;
    return a.depth < b.depth;
  });
  for (const Drawn& entry : drawn) DrawGraphic(painter, *entry.graphic);
  return painter.Image();
}

// Writes to a temporary file beside the target and renames it at the end, so a failed write leaves
// an existing file untouched. On failure the temporary file is removed as far as possible, error
// tells the reason and the result is false.
bool WritePngFile(const std::filesystem::path& file, const PixelImage& image, std::string& error) {
  std::string png;
  if (!EncodePng(image, png, error)) return false;
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    // Forces buffered data out, so that a write error shows in the stream's state before it is
    // tested. The enclosing block then closes the file before the rename.
    out.flush();
    if (!out) {
      error = "cannot write '" + temporary.string() + "'";
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, file, ec);
  if (ec) {
    // The message is built before the cleanup below reuses ec and overwrites the reason.
    error = "cannot rename '" + temporary.string() + "' to '" + file.string() + "': " + ec.message();
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

bool WriteSnapshotPng(const std::filesystem::path& file, std::string& error) {
  return WritePngFile(file, RenderSnapshot(), error);
}

}  // namespace engine
