#include "LowerCase.h"

#include "engine/Text.h"

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <locale.h>

namespace BrindleCore::internal {
namespace {

// The lower-case mapping of one code point: the C library's Unicode simple case mapping
// (the C.UTF-8 locale), which keeps every text's length in code units; ASCII only when
// that locale is missing.
std::uint32_t LowerCodePoint(std::uint32_t cp) {
  if (cp < 0x80) return static_cast<std::uint32_t>(engine::LowerAscii(static_cast<char>(cp)));
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) return cp;
  const auto lower = static_cast<std::uint32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
  // A mapping that would change the number of code units is not taken.
  if ((cp >= 0x10000) != (lower >= 0x10000) || (lower >= 0xD800 && lower <= 0xDFFF)) return cp;
  return lower;
}

}  // namespace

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

}  // namespace BrindleCore::internal
