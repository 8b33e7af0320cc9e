#include "engine/Text.h"

#include <algorithm>
#include <iterator>

namespace engine {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kCut = "...";

// The length of the well-formed UTF-8 sequence at the start of `text` (2 to 4 bytes), with
// its code point in `code`; 0 when the bytes are not one (overlong forms and surrogates
// included).
std::size_t DecodeSequence(std::string_view text, char32_t& code) {
  struct Form {
    unsigned char first, last;  // the lead bytes of this length
    unsigned char bits;         // the code point bits the lead byte holds
    char32_t min;               // the least code point not written shorter
  };
  static constexpr Form kForms[] = {
      {0xC2, 0xDF, 0x1F, 0x80}, {0xE0, 0xEF, 0x0F, 0x800}, {0xF0, 0xF4, 0x07, 0x10000}};
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t min = 0;
  for (std::size_t form = 0; form < std::size(kForms); ++form) {
    if (lead >= kForms[form].first && lead <= kForms[form].last) {
      length = form + 2;
      code = lead & kForms[form].bits;
      min = kForms[form].min;
    }
  }
  if (length == 0 || text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Characters that move or hide text on a terminal or in a log viewer without showing.
bool IsFormatting(char32_t code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// Writes "\uXXXX" for `code` (below 0x10000) to `out` and returns its length.
std::size_t Escape(char32_t code, char* out) {
  out[0] = '\\';
  out[1] = 'u';
  for (int i = 0; i < 4; ++i) out[2 + i] = kHex[(code >> (12 - 4 * i)) & 0xF];
  return 6;
}

}  // namespace

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

std::string PrintableText(std::string_view text, std::size_t maxBytes) {
  std::string out;
  out.reserve(std::min(text.size(), maxBytes) + kCut.size());
  for (std::size_t i = 0; i < text.size();) {
    char piece[8];
    std::size_t length = 1;
    std::size_t used = 1;
    const auto byte = static_cast<unsigned char>(text[i]);
    char32_t code = 0;
    if (byte == '\\') {
      piece[0] = piece[1] = '\\';
      length = 2;
    } else if (byte >= 0x20 && byte < 0x7F) {
      piece[0] = static_cast<char>(byte);
    } else if (byte == '\n' || byte == '\r' || byte == '\t') {
      piece[0] = '\\';
      piece[1] = byte == '\n' ? 'n' : byte == '\r' ? 'r' : 't';
      length = 2;
    } else if (byte < 0x80) {
      length = Escape(byte, piece);
    } else if ((used = DecodeSequence(text.substr(i), code)) == 0) {
      const char bad[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
      std::copy_n(bad, sizeof bad, piece);
      length = sizeof bad;
      used = 1;
    } else if (IsFormatting(code)) {
      length = Escape(code, piece);
    } else {
      std::copy_n(text.data() + i, used, piece);
      length = used;
    }
    if (out.size() + length > maxBytes) {
      out += kCut;
      return out;
    }
    out.append(piece, length);
    i += used;
  }
  return out;
}

}  // namespace engine
