// Lenient parsing of texts into numbers, flags and colours (StringExtension, global
// namespace), under the invariant culture: "." decimal point, "," thousands, "-" sign.
// Pure functions; any thread.
#pragma once

#include "engine/Math.h"

#include <cstdint>
#include <optional>
#include <string_view>

class StringExtension {
 public:
  // An absent text is an empty optional; every call below takes it. None of the To...
  // calls throws: text that does not match the accepted form, or a value out of the type's
  // range, gives 0 (false).

  // True for an absent text, "" and exactly "none".
  static bool IsEmptyString(std::optional<std::string_view> _this);
  // True for "true" in any letter case, blanks around allowed.
  static bool ToBool(std::optional<std::string_view> input);
  // Blanks around, a leading sign, decimal digits.
  static std::uint8_t ToByte(std::optional<std::string_view> input);
  // Blanks around, a leading or a trailing sign, "," thousands separators after the first
  // digit, and a decimal point followed only by zeros.
  static std::int8_t ToSbyte(std::optional<std::string_view> input);
  static std::int16_t ToShort(std::optional<std::string_view> input);
  static std::uint16_t ToUShort(std::optional<std::string_view> input);
  static std::int32_t ToInt(std::optional<std::string_view> input);
  static std::uint32_t ToUInt(std::optional<std::string_view> input);
  static std::int64_t ToLong(std::optional<std::string_view> input);
  static std::uint64_t ToULong(std::optional<std::string_view> input);
  // Blanks around, a leading sign, a decimal point, an exponent; no thousands separators.
  // "NaN" and "Infinity" forms are read; a finite text beyond the range gives 0.
  static float ToFloat(std::optional<std::string_view> input);
  // Every invariant number form but hexadecimal: blanks, a leading or trailing sign or
  // parentheses for a negative value, thousands separators, decimal point, exponent and the
  // invariant currency sign "¤". A finite text beyond the range gives 0.
  static double ToDouble(std::optional<std::string_view> input);
  // Red, green, blue (and alpha when the text is longer than seven UTF-16 code units) from
  // the hexadecimal pairs at positions 0-1, 2-3, 4-5 (6-7), each divided by 255; alpha is
  // 1 otherwise. Blanks around a pair are allowed. Throws std::invalid_argument for a pair
  // that is not hexadecimal (a leading "#" included) and for text too short for its pairs.
  static engine::Color HexToColor(std::string_view hex);
};
