// Fonts as the headless text layout measures them: every character advances by the same
// fraction of the font size and lines are a fixed multiple of it apart. A font is a JSON
// file (.font.json): {"advance": 0.5, "lineHeight": 1.2, "size": 16}, the same in an
// ".asset" file that says it holds a font ({"kind": "font", ...}; other ".asset" files are
// other kinds, BlobAssets.h), or a font file (.ttf, .otf), which keeps its name and the
// default metrics. Main thread.
#pragma once

#include "engine/Object.h"
#include "engine/Resources.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Font : public Object {
 public:
  // Advance and line height as fractions of the font size; values of 0 or below take the
  // defaults (0.5 and 1.2). `size` is the font's own size (the text's size when 0).
  explicit Font(std::string name, float advance = 0.5f, float lineHeight = 1.2f, int size = 0);

  float Advance() const { return advance_; }
  float LineHeight() const { return lineHeight_; }
  int Size() const { return size_; }

  // The font used by texts that name none.
  static const std::shared_ptr<Font>& Default();

  std::string_view TypeName() const override { return "Font"; }

 private:
  float advance_;
  float lineHeight_;
  int size_;
};

template <>
struct ResourceKind<Font> {
  static constexpr std::array<std::string_view, 4> kExtensions = {".font.json", ".ttf", ".otf", ".asset"};
  static std::shared_ptr<Font> Build(ResourceFile& file);
};

}  // namespace engine
