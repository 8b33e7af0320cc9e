// Text: a graphic that lays out a string with the fixed-advance layout of its font and
// reports the size it needs to layout groups and fitters. The layout, in UI units:
//   advance (per character, every code point alike) = fontSize * font.Advance()
//   line height = fontSize * font.LineHeight() * lineSpacing
//   "\n" ends a line. With horizontal overflow Wrap, words (runs without spaces) that do
//   not fit on the current line start the next one, a word wider than the rect is broken
//   at the rect's width, and the blanks where a line breaks are dropped.
//   preferred width = the widest line without wrapping; preferred height = the number
//   of lines, wrapped at the rect's current width when wrapping, times the line height.
//   Lines are aligned in the rect by the alignment; with vertical overflow Truncate only
//   the lines that fit wholly are shown.
// The vertex fill is one quad per shown character (its cell). Main thread only.
#pragma once

#include "engine/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"

#include <string>
#include <vector>

namespace engine {

class Text : public MaskableGraphic, public ContentLayoutElement {
 public:
  enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
  enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

  // One laid-out line: its characters (code points as UTF-8) and its top left corner in
  // the rect's local space.
  struct Line {
    std::string text;
    int characters = 0;
    Vector2 topLeft;
  };

  const std::string& GetText() const { return text_; }
  void SetText(std::string text);
  // The font, or the default font when none is set.
  Font* GetFont() const;
  void SetFont(std::shared_ptr<Font> font);
  int FontSize() const { return fontSize_; }
  void SetFontSize(int size);
  float LineSpacing() const { return lineSpacing_; }
  void SetLineSpacing(float spacing);
  TextAnchor Alignment() const { return alignment_; }
  void SetAlignment(TextAnchor alignment);
  HorizontalWrapMode HorizontalOverflow() const { return horizontalOverflow_; }
  void SetHorizontalOverflow(HorizontalWrapMode mode);
  VerticalWrapMode VerticalOverflow() const { return verticalOverflow_; }
  void SetVerticalOverflow(VerticalWrapMode mode);

  float CharacterAdvance() const;
  float LineHeight() const;
  // The lines as laid out in the current rect (the shown ones only).
  std::vector<Line> LayoutLines() const;
  // The lines of `text` wrapped to `width` (no wrapping when width < 0), as the layout
  // makes them, without positions.
  std::vector<Line> BreakLines(float width) const;

  // ILayoutElement (ContentLayoutElement): preferred from the layout above.
  float PreferredWidth() const override;
  float PreferredHeight() const override;

  // Template fields: MaskableGraphic's, "text", "font" (a font resource), "fontSize",
  // "lineSpacing", "alignment", "horizontalOverflow", "verticalOverflow".
  void ReadFields(FieldReader& reader);
  void VisitReferences(ReferenceVisitor& visitor) override;
  std::string_view TypeName() const override { return "Text"; }

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;

 private:
  void Changed();

  std::string text_;
  AssetRef<Font> font_;
  int fontSize_ = 14;
  float lineSpacing_ = 1;
  TextAnchor alignment_ = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow_ = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow_ = VerticalWrapMode::Truncate;
};

// The number of code points in UTF-8 text (a stray byte counts as one).
int CountCodePoints(std::string_view text);

}  // namespace engine
