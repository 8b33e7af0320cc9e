#include "core/MaskWord.h"

#include "core/Utf16.h"

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <locale.h>

namespace BrindleCore {
namespace {


// The lower-case mapping of one code point: the C library's Unicode simple case mapping
// (the C.UTF-8 locale), which keeps every text's length in code units; ASCII only when
// that locale is missing.
std::uint32_t LowerCodePoint(std::uint32_t cp) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) return (cp >= 'A' && cp <= 'Z') ? cp + ('a' - 'A') : cp;
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + ('a' - 'A') : cp;
  const auto lower = static_cast<std::uint32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
  // A mapping that would change the number of code units is not taken.
  if ((cp >= 0x10000) != (lower >= 0x10000) || (lower >= 0xD800 && lower <= 0xDFFF)) return cp;
  return lower;
}

// Lower-cases a UTF-16 text code point by code point in place; lone surrogates stay.
// Lower-casing never changes the length, so positions in the result are positions in the
// original text: the scans lower-case the whole text once and look up views into it.
void LowerInPlace(std::u16string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      std::uint32_t cp = 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) +
                         (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00);
      cp = LowerCodePoint(cp) - 0x10000;
      text[i] = static_cast<char16_t>(0xD800 + (cp >> 10));
      text[i + 1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      ++i;
    } else if (unit < 0xD800 || unit > 0xDFFF) {
      text[i] = static_cast<char16_t>(LowerCodePoint(unit));
    }
  }
}

}  // namespace

MaskWord::Map& MaskWord::wordDict() {
  static Map map;
  return map;
}

void MaskWord::SetWord(std::string_view word) {
  std::u16string lower = ToUtf16(word);
  if (lower.empty()) return;
  LowerInPlace(lower);
  Map& map = wordDict();
  const std::u16string_view view(lower);
  for (std::size_t k = 1; k < view.size(); ++k) {
    const std::u16string_view prefix = view.substr(0, k);
    if (map.find(prefix) == map.end()) map.emplace(std::u16string(prefix), false);
  }
  map.insert_or_assign(std::move(lower), true);
}

void MaskWord::SetWords(const std::vector<std::string>& words) {
  for (const std::string& word : words) SetWord(word);
}

bool MaskWord::Check(std::string_view text) {
  std::u16string lower = ToUtf16(text);
  LowerInPlace(lower);
  const Map& map = wordDict();
  if (map.empty()) return true;
  const std::u16string_view view(lower);
  for (std::size_t s = 0; s < view.size(); ++s) {
    for (std::size_t k = 1; s + k <= view.size(); ++k) {
      const auto found = map.find(view.substr(s, k));
      if (found == map.end()) break;
      if (found->second) return false;
    }
  }
  return true;
}

std::string MaskWord::Format(std::string_view text, char16_t mask) {
  std::u16string working = ToUtf16(text);
  std::u16string lower = working;
  LowerInPlace(lower);
  const Map& map = wordDict();
  const std::u16string_view view(lower);
  std::size_t s = 0;
  while (s < view.size()) {
    // The end (exclusive) of the longest word that starts at s, or 0 when none does.
    std::size_t end = 0;
    for (std::size_t k = 1; s + k <= view.size(); ++k) {
      const auto found = map.find(view.substr(s, k));
      if (found == map.end()) break;
      if (found->second) end = s + k;
    }
    if (end == 0) {
      ++s;
      continue;
    }
    for (std::size_t i = s; i < end; ++i) working[i] = mask;
    s = end;
  }
  return ToUtf8(working);
}

}  // namespace BrindleCore
