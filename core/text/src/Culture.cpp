#include "core/Culture.h"

#include "engine/Text.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace BrindleCore {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The named values: NaN and the infinities. nullopt when `text` names none.
std::optional<double> NamedValue(std::string_view text) {
  if (engine::EqualsIgnoringAsciiCase(text, "NaN")) return std::numeric_limits<double>::quiet_NaN();
  double sign = 1;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    sign = text.front() == '-' ? -1 : 1;
    text.remove_prefix(1);
  }
  if (engine::EqualsIgnoringAsciiCase(text, "Infinity") || text == "\u221E")
    return sign * std::numeric_limits<double>::infinity();
  return std::nullopt;
}

// Checks the shape of a floating-point text (sign already removed) and copies it without
// group separators into `plain`, ready for from_chars. Returns false when malformed.
// `decimalExponent` receives the power of ten of the leading significant digit (for
// telling overflow from underflow), or a very small value when every digit is zero.
bool NormaliseFloat(std::string_view text, std::string& plain, long& decimalExponent) {
  std::size_t i = 0;
  long integerDigits = 0;  // significant digits before the point
  long leadingZeros = 0;   // zeros after the point before the first significant digit
  bool anyDigit = false, significant = false;
  // Integer part; a group separator may sit anywhere among its digits.
  while (i < text.size() && (IsDigit(text[i]) || (text[i] == ',' && anyDigit))) {
    if (text[i] != ',') {
      anyDigit = true;
      if (text[i] != '0') significant = true;
      if (significant) ++integerDigits;
      plain += text[i];
    }
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    plain += '.';
    ++i;
    while (i < text.size() && IsDigit(text[i])) {
      anyDigit = true;
      if (!significant) {
        if (text[i] != '0')
          significant = true;
        else
          ++leadingZeros;
      }
      plain += text[i++];
    }
  }
  if (!anyDigit) return false;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    plain += 'e';
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      negative = text[i] == '-';
      plain += text[i++];
    }
    if (i == text.size() || !IsDigit(text[i])) return false;
    while (i < text.size() && IsDigit(text[i])) {
      if (exponent < 100'000'000) exponent = exponent * 10 + (text[i] - '0');
      plain += text[i++];
    }
    if (negative) exponent = -exponent;
  }
  if (i != text.size()) return false;
  decimalExponent = !significant        ? -1'000'000'000L
                    : integerDigits > 0 ? integerDigits - 1 + exponent
                                        : -(leadingZeros + 1) + exponent;
  return true;
}

template <class T>
std::optional<T> ParseFloating(std::string_view text) {
  text = engine::Trim(text);
  if (const std::optional<double> named = NamedValue(text)) return static_cast<T>(*named);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::string plain;
  plain.reserve(text.size());
  long decimalExponent = 0;
  if (!NormaliseFloat(text, plain, decimalExponent)) return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (end != plain.data() + plain.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    value = decimalExponent > 0 ? std::numeric_limits<T>::infinity() : T{0};
  } else if (error != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

std::optional<InvariantCulture::IntegerText> InvariantCulture::ParseIntegerText(std::string_view text) {
  text = engine::Trim(text);
  IntegerText result;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    result.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (result.magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    result.magnitude = result.magnitude * 10 + digit;
  }
  return result;
}

std::optional<double> InvariantCulture::ParseDouble(std::string_view text) {
  return ParseFloating<double>(text);
}

std::optional<float> InvariantCulture::ParseSingle(std::string_view text) {
  return ParseFloating<float>(text);
}

std::optional<bool> InvariantCulture::ParseBoolean(std::string_view text) {
  text = engine::Trim(text);
  if (engine::EqualsIgnoringAsciiCase(text, "True")) return true;
  if (engine::EqualsIgnoringAsciiCase(text, "False")) return false;
  return std::nullopt;
}

}  // namespace BrindleCore
