// StringExtension: lenient parsing of texts under the invariant culture.
#include "core/StringExtension.h"

#include "core/Culture.h"
#include "engine/Text.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using BrindleCore::InvariantCulture;

constexpr std::string_view kBlanks = " \t\n\v\f\r";

// The integer form of NumberStyles.Number: a leading or a trailing sign, digits with ","
// between them, an optional "." followed by zeros only. The digits (separators dropped) go
// back with the sign, for ParseInteger.
std::optional<std::string> IntegerOfNumberStyle(std::string_view text) {
  text = engine::Trim(text);
  bool negative = false;
  bool signed_ = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    signed_ = true;
    text.remove_prefix(1);
  }
  // A leading sign is already gone here, so "5-" becomes "-5", "-5-" is refused, and a lone "-"
  // fails below for want of digits.
  if (!text.empty() && (text.back() == '-' || text.back() == '+')) {
    if (signed_) return std::nullopt;
    negative = text.back() == '-';
    text.remove_suffix(1);
  }
  std::string digits;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != '.'; ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      // A comma needs a digit somewhere before it, but group sizes are not checked: "1,2,,3" reads
      // as 123 and ",5" is refused.
      digits += text[i];
    } else if (text[i] != ',' || digits.empty()) {
      return std::nullopt;
    }
  }
  bool fractionDigits = false;
  if (i < text.size()) {
    for (++i; i < text.size(); ++i) {
      if (text[i] != '0') return std::nullopt;
      fractionDigits = true;
    }
  }
  // ".0" has no integer digits but still reads as 0, and "5." reads as 5; "." alone and blank text
  // are refused.
  if (digits.empty() && !fractionDigits) return std::nullopt;
  if (digits.empty()) digits = "0";
  return (negative ? "-" : "") + digits;
}

// Missing text, text outside the number style and digits that ParseInteger gives no value for all
// read as 0, so a caller cannot tell them from a real zero.
template <class T>
T NumberStyleInteger(std::optional<std::string_view> input) {
  if (!input) return 0;
  const std::optional<std::string> integer = IntegerOfNumberStyle(*input);
  if (!integer) return 0;
  return InvariantCulture::ParseInteger<T>(*integer).value_or(T{0});
}

// Leaves out the first letter so that "Infinity" and "infinity" both match; other mixed capitals
// such as "InFinity" do not.
bool NamesInfinity(std::string_view text) {
  return text.find("nfinity") != std::string_view::npos || text.find("NFINITY") != std::string_view::npos ||
         text.find("\u221E") != std::string_view::npos;
}

// A value beyond the range reads as 0 unless the text names infinity.
template <class T>
T FiniteOrZero(std::optional<T> value, std::string_view text) {
  if (!value) return 0;
  if (std::isinf(*value) && !NamesInfinity(text)) return 0;
  return *value;
}

}  // namespace

// The word "none" counts as empty only in exactly this form; "None" and " none" do not.
bool StringExtension::IsEmptyString(std::optional<std::string_view> _this) {
  return !_this || _this->empty() || *_this == "none";
}

bool StringExtension::ToBool(std::optional<std::string_view> input) {
  if (!input) return false;
  const std::string_view text = engine::Trim(*input);
  // Only a text as long as "true" can give true, so everything else, "false" included, ends here
  // without parsing.
  if (text.size() != 4) return false;
  return InvariantCulture::ParseBoolean(text).value_or(false);
}

std::uint8_t StringExtension::ToByte(std::optional<std::string_view> input) {
  if (!input) return 0;
  // Does not pass through IntegerOfNumberStyle, so separators, trailing signs and zero fractions
  // are left to ParseInteger's own rules.
  return InvariantCulture::ParseInteger<std::uint8_t>(*input).value_or(0);
}

std::int8_t StringExtension::ToSbyte(std::optional<std::string_view> input) { return NumberStyleInteger<std::int8_t>(input); }
std::int16_t StringExtension::ToShort(std::optional<std::string_view> input) { return NumberStyleInteger<std::int16_t>(input); }
std::uint16_t StringExtension::ToUShort(std::optional<std::string_view> input) {
  return NumberStyleInteger<std::uint16_t>(input);
}
std::int32_t StringExtension::ToInt(std::optional<std::string_view> input) { return NumberStyleInteger<std::int32_t>(input); }
std::uint32_t StringExtension::ToUInt(std::optional<std::string_view> input) {
  return NumberStyleInteger<std::uint32_t>(input);
}
std::int64_t StringExtension::ToLong(std::optional<std::string_view> input) { return NumberStyleInteger<std::int64_t>(input); }
std::uint64_t StringExtension::ToULong(std::optional<std::string_view> input) {
  return NumberStyleInteger<std::uint64_t>(input);
}

float StringExtension::ToFloat(std::optional<std::string_view> input) {
  // A comma anywhere gives 0 before the parser sees the text.
  if (!input || input->find(',') != std::string_view::npos) return 0;
  return FiniteOrZero(InvariantCulture::ParseSingle(*input), *input);
}

double StringExtension::ToDouble(std::optional<std::string_view> input) {
  if (!input) return 0;
  std::string_view text = engine::Trim(*input);
  bool negative = false;
  // Parentheses mean a negative number: "(5)" gives -5.
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    negative = true;
    text = engine::Trim(text.substr(1, text.size() - 2));
  }
  constexpr std::string_view kCurrency = "\u00A4";
  std::string body(text);
  // Removes one currency sign wherever it stands; a second one stays in the text for ParseDouble.
  if (const std::size_t at = body.find(kCurrency); at != std::string::npos) body.erase(at, kCurrency.size());
  std::string_view rest = engine::Trim(body);
  // The sign in "1e-" belongs to an exponent, since the "e" is next to last, and is left for
  // ParseDouble. For a lone sign, size() - 2 wraps round to npos, which equals the failed search,
  // so it is left as well.
  if (!rest.empty() && (rest.back() == '-' || rest.back() == '+') &&
      rest.find_last_of("eE") != rest.size() - 2) {
    // A trailing sign excludes any other mark of sign: "-5-" and "(5-)" both give 0.
    if (rest.front() == '-' || rest.front() == '+' || negative) return 0;
    negative = rest.back() == '-';
    rest.remove_suffix(1);
  }
  // Refuses a sign inside parentheses, such as "(-5)", which would otherwise be negated twice.
  if (negative && !rest.empty() && (rest.front() == '-' || rest.front() == '+')) return 0;
  const double value = FiniteOrZero(InvariantCulture::ParseDouble(rest), rest);
  return negative ? -value : value;
}

// Reads two hexadecimal digits for each channel, with no leading "#": "FF8000" gives r 1, g
// 128/255 (about 0.502), b 0 and a 1. Throws std::invalid_argument when a channel it reads is cut
// short or not hexadecimal.
engine::Color StringExtension::HexToColor(std::string_view hex) {
  const auto pair = [hex](std::size_t at) {
    if (at + 2 > hex.size()) throw std::invalid_argument("colour text \"" + std::string(hex) + "\" is too short");
    // Trimming lets one digit beside a blank stand for a channel: " F" reads as 15.
    const std::string_view digits = engine::Trim(hex.substr(at, 2));
    int value = 0;
    for (const char c : digits) {
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) throw std::invalid_argument("colour text \"" + std::string(hex) + "\" is not hexadecimal");
      value = value * 16 + d;
    }
    // Two blanks leave no digits, which the loop above would let through as 0.
    if (digits.empty()) throw std::invalid_argument("colour text \"" + std::string(hex) + "\" is not hexadecimal");
    return static_cast<float>(value) / 255.0f;
  };
  // The length in UTF-16 code units: lead bytes count one, four-byte leads two.
  std::size_t units = 0;
  for (const char c : hex) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  engine::Color color;
  color.r = pair(0);
  color.g = pair(2);
  color.b = pair(4);
  // Alpha is read only from eight units on; a lone seventh one is ignored and alpha stays 1.
  color.a = units > 7 ? pair(6) : 1.0f;
  return color;
}
