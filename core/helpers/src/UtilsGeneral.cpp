// Utils' general text and number helpers: number and size texts, text clean-up, the
// player-id display form, query strings, JSON re-indenting and the disk-full test.
#include "core/DebugUtil.h"
#include "core/Format.h"
#include "core/Utils.h"

#include <boost/json.hpp>
#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <system_error>

namespace BrindleCore {
namespace {

// The UTF-16 "other" category as far as it can be told without a Unicode database: C0 and
// C1 controls, the format characters of the BMP, private use, the BMP non-characters.
bool IsOtherInBmp(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c >= 0xE000 && c <= 0xF8FF) return true;
  if ((c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFFFE || c == 0xFFFF) return true;
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kFormat[] = {
      {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
      {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x202A, 0x202E},
      {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB},
  };
  for (const Range& range : kFormat) {
    if (c >= range.first && c <= range.last) return true;
  }
  return false;
}

// Appends `value` at the current position, with no leading indent and no trailing line break; the
// caller supplies both. `depth` is the level of the line on which the value begins: members go one
// level deeper and the closing bracket returns to `depth`. It recurses once for each nesting
// level.
void WriteIndented(std::string& out, const boost::json::value& value, int depth) {
  const auto indent = [&out](int level) { out.append(static_cast<std::size_t>(level) * 4, ' '); };
  switch (value.kind()) {
    case boost::json::kind::object: {
      const boost::json::object& object = value.get_object();
      if (object.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      bool first = true;
      for (const auto& member : object) {
        if (!first) out += ",\n";
        first = false;
        indent(depth + 1);
        // Serializing the key as a JSON string adds the quotes and escapes any quote, backslash or
        // control character in it.
        out += boost::json::serialize(boost::json::string(member.key()));
        out += ": ";
        WriteIndented(out, member.value(), depth + 1);
      }
      out += '\n';
      indent(depth);
      out += '}';
      return;
    }
    case boost::json::kind::array: {
      const boost::json::array& array = value.get_array();
      if (array.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      for (std::size_t i = 0; i < array.size(); ++i) {
        if (i > 0) out += ",\n";
        indent(depth + 1);
        WriteIndented(out, array[i], depth + 1);
      }
      out += '\n';
      indent(depth);
      out += ']';
      return;
    }
    case boost::json::kind::double_: {
      // Shortest round-trip digits; a whole number keeps a ".0" so that it reads back as
      // a floating-point value.
      std::string text = fmt::format("{}", value.get_double());
      // A text that already has a point or an exponent is left alone, and the "n" catches "inf"
      // and "nan". So "3" becomes "3.0", while "1e+30" stays as it is.
      if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
      out += text;
      return;
    }
    default:
      out += boost::json::serialize(value);
      return;
  }
}

}  // namespace

std::string Utils::FormatNumber(std::int64_t num) { return FormatWith("{0:N0}", num); }

std::string Utils::FormatNumber(float num) { return FormatWith("{0:N0}", num); }

std::string Utils::FormatMoney(float num) { return FormatWith("{0:C2}", num); }

// The factors are 1/1024 and 1/1048576, so 1536 gives "1.5K" and 5242880 gives "5.0M". Any
// positive size under a tenth of a kilobyte shows as "0.1K" so that it is not rounded down to
// zero. M is the largest unit, whatever the size.
std::string Utils::FormatSize(float fBytes) {
  if (fBytes <= 0) return "0K";
  if (fBytes < 102.4f) return "0.1K";
  if (fBytes < 1048576.0f) return FormatWith("{0:F1}K", fBytes * 0.0009765625f);
  return FormatWith("{0:F1}M", fBytes * 9.536743e-7f);
}

// Copies the text character by character, leaving out control and format characters (tabs and line
// breaks among them), private use and everything that takes four bytes. Characters that are kept
// are copied as their original bytes.
std::string Utils::Validate(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // Length from the lead byte; 0 marks a byte that cannot begin a sequence, such as a stray
    // continuation byte or the overlong leads 0xC0 and 0xC1. A sequence cut off by the end of the
    // text is dropped too, which keeps the reads below in bounds.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > text.size()) {
      ++i;  // not UTF-8: dropped
      continue;
    }
    // The lead byte gives the top bits and each continuation byte adds six more: E2 82 AC starts
    // as 0x2, becomes 0x82 and ends as 0x20AC.
    char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    bool valid = true;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms and encoded surrogates are not UTF-8 either.
    if (valid && length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
    if (!valid) {
      // Only the lead byte is skipped, so the byte that broke the sequence is looked at again and
      // may start a good character.
      ++i;
      continue;
    }
    // Four-byte sequences are the characters above U+FFFF: surrogate pairs in UTF-16.
    if (length < 4 && !IsOtherInBmp(c)) out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

// Keeps the last two decimal digits without padding: 1205 gives "5" and 1212 gives "12".
std::string Utils::GetLevelDisplay(std::int32_t levelId) { return std::to_string(levelId % 100); }

// The unsigned sum may wrap past 64 bits. That loses nothing, because the subtraction in
// StringToPlayerId wraps back, so the two must keep using the same offset.
std::string Utils::PlayerIdToString(std::uint64_t playerId) {
  return fmt::format("{:x}", playerId + kPlayerIdDisplayOffset);
}

// Inverse of PlayerIdToString; digits of either case are accepted. Empty text, a sign, a space, a
// "0x" prefix or a value too large for 64 bits throws FormatError.
std::uint64_t Utils::StringToPlayerId(std::string_view str) {
  std::uint64_t value = 0;
  const char* end = str.data() + str.size();
  const bool allHex = !str.empty() && str.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
  const auto [stop, error] = allHex ? std::from_chars(str.data(), end, value, 16)
                                    : std::from_chars_result{str.data(), std::errc::invalid_argument};
  if (error != std::errc() || stop != end) {
    throw FormatError(fmt::format("player id \"{}\" is not 1 to 16 hexadecimal digits", str));
  }
  return value - kPlayerIdDisplayOffset;
}

// Blank text is returned unchanged, since the parser would reject it. Other text that is not valid
// JSON makes the parser throw, and that exception reaches the caller.
std::string Utils::ConvertJsonString(const std::string& str) {
  if (str.find_first_not_of(" \t\r\n") == std::string::npos) return str;
  const boost::json::value value = boost::json::parse(str);
  // A top-level null is handed back exactly as given, surrounding whitespace included.
  if (value.is_null()) return str;
  std::string out;
  WriteIndented(out, value, 0);
  return out;
}

// Everything after the first "?" is the query; without one the whole text is. Names and values are
// stored as written, with no percent-decoding. An empty piece is still added, so empty input gives
// one entry with an empty name and value.
NameValueCollection Utils::ParseQueryString(std::string_view s) {
  const std::size_t question = s.find('?');
  if (question != std::string_view::npos) s.remove_prefix(question + 1);
  NameValueCollection collection;
  std::size_t start = 0;
  while (true) {
    const std::size_t amp = s.find('&', start);
    const std::string_view piece = s.substr(start, amp == std::string_view::npos ? s.size() - start : amp - start);
    DebugUtil::Log("{0}", piece);
    const std::size_t eq = piece.find('=');
    // Only a piece with exactly one "=" has a value: "a=1" gives a and 1, while "a" and "a=b=c"
    // both give the name a with an empty value.
    const bool pair = eq != std::string_view::npos && piece.find('=', eq + 1) == std::string_view::npos;
    const std::string_view name = piece.substr(0, eq);
    const std::string_view value = pair ? piece.substr(eq + 1) : std::string_view();
    DebugUtil::Log("{0}", name);
    DebugUtil::Log("{0}", value);
    collection.Add(std::string(name), std::string(value));
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return collection;
}

// An exception_ptr can be examined only by rethrowing it, and rethrowing a null one is undefined,
// hence the early return. Anything not derived from std::system_error counts as not full.
bool Utils::IsDiskFull(const std::exception_ptr& ex) {
  if (!ex) return false;
  try {
    std::rethrow_exception(ex);
  } catch (const std::system_error& error) {
    // EDQUOT has no portable condition, so the system code is looked at as well.
    const std::error_code code = error.code();
    // The default condition translates a category's own code to the portable errno set, so a
    // category that maps its code to ENOSPC is recognized as well.
    const std::error_condition condition = code.default_error_condition();
    const auto diskFull = [](int value) { return value == ENOSPC || value == EDQUOT; };
    return ((code.category() == std::system_category() || code.category() == std::generic_category()) &&
            diskFull(code.value())) ||
           (condition.category() == std::generic_category() && diskFull(condition.value()));
  } catch (...) {
    return false;
  }
}

}  // namespace BrindleCore
