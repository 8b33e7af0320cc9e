// The two cultures of the game's text: en-US, the process culture, which numbers and dates
// are formatted under (core/Format.h), and the invariant culture, which stored or received
// numbers are parsed under. Constants and pure functions; any thread.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace BrindleCore {

// The en-US conventions the formatter writes with.
struct EnUsCulture {
  static constexpr std::string_view NegativeSign = "-";
  static constexpr std::string_view PositiveSign = "+";
  static constexpr std::string_view DecimalSeparator = ".";
  static constexpr std::string_view GroupSeparator = ",";
  static constexpr int GroupSize = 3;
  static constexpr int NumberDecimalDigits = 2;            // "N", "F" without a precision
  static constexpr int CurrencyDecimalDigits = 2;          // "C" without a precision
  static constexpr int PercentDecimalDigits = 2;           // "P" without a precision
  static constexpr std::string_view CurrencySymbol = "$";  // "$1.00", negative "-$1.00"
  static constexpr std::string_view PercentSymbol = "%";   // "12.50%", negative "-12.50%"
  static constexpr std::string_view PerMilleSymbol = "\u2030";
  static constexpr std::string_view NaNSymbol = "NaN";
  static constexpr std::string_view PositiveInfinitySymbol = "\u221E";
  static constexpr std::string_view NegativeInfinitySymbol = "-\u221E";

  static constexpr std::string_view AMDesignator = "AM";
  static constexpr std::string_view PMDesignator = "PM";
  static constexpr std::string_view DateSeparator = "/";
  static constexpr std::string_view TimeSeparator = ":";
  static constexpr std::string_view EraName = "A.D.";
  static constexpr std::array<std::string_view, 7> DayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                               "Thursday", "Friday", "Saturday"};
  static constexpr std::array<std::string_view, 7> AbbreviatedDayNames = {"Sun", "Mon", "Tue", "Wed",
                                                                          "Thu", "Fri", "Sat"};
  static constexpr std::array<std::string_view, 12> MonthNames = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  static constexpr std::array<std::string_view, 12> AbbreviatedMonthNames = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
};

// The integer types InvariantCulture parses (not bool, not char).
template <class T>
concept InvariantInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

// Parsing of stored and received numbers under the invariant culture. Every parser takes
// white space (tab, line feed, vertical tab, form feed, carriage return, blank) before and
// after the value and returns nullopt, never throws, when the text is not a value of the
// type.
class InvariantCulture {
 public:
  // Integers: an optional "+" or "-" and one or more decimal digits; no group separators,
  // no decimal point, no exponent. nullopt also when the value does not fit T ("-0" fits
  // every type).
  template <InvariantInteger T>
  static std::optional<T> ParseInteger(std::string_view text);

  // Floating point: an optional sign; digits with "," group separators allowed before the
  // decimal point; an optional "." and fraction; an optional exponent ("e" or "E", an
  // optional sign, digits). At least one digit before the exponent. Also "NaN", "Infinity",
  // "+Infinity", "-Infinity" and "∞", "-∞", in any letter case. A value beyond the type's
  // range is infinity of its sign; one too small for it is zero of its sign.
  static std::optional<double> ParseDouble(std::string_view text);
  static std::optional<float> ParseSingle(std::string_view text);

  // "True" or "False" in any letter case.
  static std::optional<bool> ParseBoolean(std::string_view text);

 private:
  struct IntegerText {
    bool negative = false;
    std::uint64_t magnitude = 0;
  };
  // The sign and magnitude; nullopt when malformed or when the magnitude exceeds 2^64 - 1.
  static std::optional<IntegerText> ParseIntegerText(std::string_view text);
};

template <InvariantInteger T>
std::optional<T> InvariantCulture::ParseInteger(std::string_view text) {
  const std::optional<IntegerText> parsed = ParseIntegerText(text);
  if (!parsed) return std::nullopt;
  if (parsed->magnitude == 0) return T{0};
  if constexpr (std::is_signed_v<T>) {
    const auto maxMagnitude = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    if (parsed->negative) {
      if (parsed->magnitude > maxMagnitude + 1) return std::nullopt;
      // Two's complement: -(magnitude) computed without overflow.
      return static_cast<T>(-static_cast<std::int64_t>(parsed->magnitude - 1) - 1);
    }
    if (parsed->magnitude > maxMagnitude) return std::nullopt;
    return static_cast<T>(parsed->magnitude);
  } else {
    if (parsed->negative || parsed->magnitude > std::numeric_limits<T>::max()) return std::nullopt;
    return static_cast<T>(parsed->magnitude);
  }
}

}  // namespace BrindleCore
