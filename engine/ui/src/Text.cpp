/*
 * Turns a UTF-8 string into lines of equal-width characters and draws one rectangle for each
 * character that is not a space. BreakLines splits the text and serves both the preferred sizes
 * and LayoutLines, which drops lines that do not fit and positions the rest; OnPopulateMesh then
 * turns those lines into rectangles. Nothing is cached: each query breaks the text again from the
 * current fields. The setters therefore only mark vertices, and mostly layout too, as dirty.
 */
#include "engine/ui/Text.h"

#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// The byte length of the UTF-8 sequence led by `lead` (1 for a stray byte).
std::size_t SequenceLength(unsigned char lead) {
  // The high bits of the lead byte give the length: 0xE4 >> 4 is 0xE, so three bytes.
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  // Continuation bytes land here as well; a length of at least 1 keeps the callers' loops moving.
  return 1;
}

// The pieces are views into the caller's buffer, which must outlive them. A sequence cut off by
// the end of the text is shortened to the bytes that remain.
std::vector<std::string_view> CodePoints(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = std::min(SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
    out.push_back(text.substr(i, length));
    i += length;
  }
  return out;
}

std::string Join(const std::vector<std::string_view>& points, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) out += points[i];
  return out;
}

}  // namespace

// Steps exactly as CodePoints does but builds no vector, so both agree on malformed input too.
int CountCodePoints(std::string_view text) {
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    i += std::min(SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
  }
  return count;
}

void Text::Changed() {
  SetVerticesDirty();
  SetLayoutDirty();
}

void Text::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  Changed();
}

// The pointer is borrowed; without a font of its own the text uses the shared default.
Font* Text::GetFont() const { return font_ ? font_.Get() : Font::Default().get(); }

void Text::SetFont(std::shared_ptr<Font> font) {
  font_.Set(std::move(font));
  Changed();
}

void Text::SetFontSize(int size) {
  // Clamped before the comparison, so a negative size on a text already at 0 changes nothing.
  size = std::max(0, size);
  if (size == fontSize_) return;
  fontSize_ = size;
  Changed();
}

void Text::SetLineSpacing(float spacing) {
  if (spacing == lineSpacing_) return;
  lineSpacing_ = spacing;
  Changed();
}

void Text::SetAlignment(TextAnchor alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  // Alignment moves finished lines inside the rectangle but changes neither their number nor their
  // length, so the layout stays valid.
  SetVerticesDirty();
}

void Text::SetHorizontalOverflow(HorizontalWrapMode mode) {
  if (mode == horizontalOverflow_) return;
  horizontalOverflow_ = mode;
  Changed();
}

void Text::SetVerticalOverflow(VerticalWrapMode mode) {
  if (mode == verticalOverflow_) return;
  verticalOverflow_ = mode;
  Changed();
}

float Text::CharacterAdvance() const { return static_cast<float>(fontSize_) * GetFont()->Advance(); }

float Text::LineHeight() const { return static_cast<float>(fontSize_) * GetFont()->LineHeight() * lineSpacing_; }

// A negative width turns wrapping off, leaving only newlines to split the text. Empty text gives
// no lines at all, while "a\n" gives two, the second empty.
std::vector<Text::Line> Text::BreakLines(float width) const {
  std::vector<Line> lines;
  if (text_.empty()) return lines;
  const float advance = CharacterAdvance();
  const bool wrap = width >= 0 && advance > 0;
  // The small tolerance absorbs rounding: width 29.9999 with advance 10 still holds 3 characters.
  // The minimum of 1 keeps the loop that cuts long words from running forever in a very narrow
  // rectangle.
  const std::size_t maxChars =
      wrap ? static_cast<std::size_t>(std::max(1.0f, std::floor((width + 1e-3f) / advance))) : SIZE_MAX;
  auto push = [&lines](std::string text, std::size_t characters) {
    lines.push_back({std::move(text), static_cast<int>(characters), {}});
  };
  std::size_t start = 0;
  // The bound is inclusive so that a newline at the very end still yields its empty last line.
  while (start <= text_.size()) {
    std::size_t end = text_.find('\n', start);
    if (end == std::string::npos) end = text_.size();
    const std::vector<std::string_view> points = CodePoints(std::string_view(text_).substr(start, end - start));
    if (!wrap) {
      push(Join(points, 0, points.size()), points.size());
    } else {
      // Words are the runs between blanks; a blank where the line breaks is dropped.
      std::vector<std::string_view> line;
      std::size_t i = 0;
      while (i < points.size()) {
        std::size_t wordEnd = i;
        while (wordEnd < points.size() && points[wordEnd] != " ") ++wordEnd;
        std::size_t wordLength = wordEnd - i;
        // The extra 1 is the blank before the word. With maxChars 5, "cd" joins "ab" (2 + 1 + 2 =
        // 5), but "efg" would then need 9 and starts a new line.
        const std::size_t needed = line.empty() ? wordLength : line.size() + 1 + wordLength;
        if (needed <= maxChars) {
          if (!line.empty()) line.push_back(" ");
          line.insert(line.end(), points.begin() + static_cast<std::ptrdiff_t>(i),
                      points.begin() + static_cast<std::ptrdiff_t>(wordEnd));
        } else {
          if (!line.empty()) {
            push(Join(line, 0, line.size()), line.size());
            line.clear();
          }
          std::size_t from = i;
          // Cuts a word longer than a line into full lines and keeps the rest open for the words
          // after it: 10 characters at maxChars 4 give 4, 4 and an open line of 2.
          while (wordLength > maxChars) {
            push(Join(points, from, from + maxChars), maxChars);
            from += maxChars;
            wordLength -= maxChars;
          }
          line.assign(points.begin() + static_cast<std::ptrdiff_t>(from),
                      points.begin() + static_cast<std::ptrdiff_t>(wordEnd));
        }
        i = wordEnd < points.size() ? wordEnd + 1 : wordEnd;  // past the blank
      }
      // Also runs for an empty paragraph, so a blank line keeps its height.
      push(Join(line, 0, line.size()), line.size());
    }
    if (end == text_.size()) break;
    start = end + 1;
  }
  return lines;
}

float Text::PreferredWidth() const {
  float widest = 0;
  for (const Line& line : BreakLines(-1)) widest = std::max(widest, static_cast<float>(line.characters) * CharacterAdvance());
  return widest;
}

// When wrapping, the height follows from the rectangle's current width, so the width must be
// settled before this is asked.
float Text::PreferredHeight() const {
  const RectTransform* rect = GetRectTransform();
  const float width = horizontalOverflow_ == HorizontalWrapMode::Wrap && rect != nullptr ? rect->GetRect().width : -1;
  return static_cast<float>(BreakLines(width).size()) * LineHeight();
}

std::vector<Text::Line> Text::LayoutLines() const {
  const RectTransform* rect = GetRectTransform();
  if (rect == nullptr) return {};
  const Rect r = rect->GetRect();
  std::vector<Line> lines = BreakLines(horizontalOverflow_ == HorizontalWrapMode::Wrap ? r.width : -1);
  const float lineHeight = LineHeight();
  if (verticalOverflow_ == VerticalWrapMode::Truncate && lineHeight > 0) {
    // Only whole lines count: height 50 with line height 20 keeps 2. A negative height keeps none.
    const auto fits = static_cast<std::size_t>(std::max(0.0f, std::floor((r.height + 1e-3f) / lineHeight)));
    if (lines.size() > fits) lines.resize(fits);
  }
  // The enum value is read as a cell of a 3 by 3 grid, row by row: 5 is column 2, row 1, giving
  // alignX 1 and alignY 0.5.
  const int alignment = static_cast<int>(alignment_);
  const float alignX = static_cast<float>(alignment % 3) * 0.5f;
  const float alignY = static_cast<float>(alignment / 3) * 0.5f;
  const float height = static_cast<float>(lines.size()) * lineHeight;
  // y grows upwards. With height 100, 40 of text and alignY 0.5, the first line starts 30 below
  // the top edge.
  const float top = r.YMax() - (r.height - height) * alignY;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const float width = static_cast<float>(lines[i].characters) * CharacterAdvance();
    lines[i].topLeft = {r.x + (r.width - width) * alignX, top - static_cast<float>(i) * lineHeight};
  }
  return lines;
}

void Text::OnPopulateMesh(VertexHelper& vh) {
  const float advance = CharacterAdvance();
  const float lineHeight = LineHeight();
  for (const Line& line : LayoutLines()) {
    const std::vector<std::string_view> points = CodePoints(line.text);
    for (std::size_t k = 0; k < points.size(); ++k) {
      // A space draws nothing, but k still counts it, so later characters keep their place.
      if (points[k] == " ") continue;
      vh.AddRect({line.topLeft.x + static_cast<float>(k) * advance, line.topLeft.y - lineHeight, advance, lineHeight},
                 DrawColor());
    }
  }
}

void Text::ReadFields(FieldReader& reader) {
  MaskableGraphic::ReadFields(reader);
  reader.Read("text", text_);
  reader.Read("font", font_);
  // Reading writes the members directly, past the setters, so the lower bound of SetFontSize is
  // applied again here.
  if (reader.Read("fontSize", fontSize_)) fontSize_ = std::max(0, fontSize_);
  reader.Read("lineSpacing", lineSpacing_);
  reader.Read("alignment", alignment_);
  reader.Read("horizontalOverflow", horizontalOverflow_);
  reader.Read("verticalOverflow", verticalOverflow_);
}

void Text::VisitReferences(ReferenceVisitor& visitor) {
  MaskableGraphic::VisitReferences(visitor);
  visitor(font_);
}

}  // namespace engine
