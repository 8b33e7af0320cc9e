// The pieces of the composite formatter: numeric formats (standard and custom patterns)
// and date-time patterns, each appending one value's text to a string. Internal to core;
// any thread.
#pragma once

#include "core/DateTime.h"
#include "core/Format.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace BrindleCore::internal {

// A number as decimal digits: value = 0.d1d2d3... x 10^scale, negative or not. No leading
// zeros; zero has no digits. Trailing zeros may remain until RoundNumber trims them.
struct NumberBuffer {
  std::string digits;
  int scale = 0;
  bool negative = false;
  // Floating-point numbers keep a negative zero ("-0"); integers never do.
  bool floating = false;
};

// Cuts `number` to `pos` significant digits. A dropped part starting at 5 or more rounds
// up unless `correctlyRounded` (the digits were already rounded exactly at that position).
// Trailing zeros are trimmed; a number that becomes zero gets scale 0 and, unless
// floating, loses its sign.
void RoundNumber(NumberBuffer& number, int pos, bool correctlyRounded);

// Appends the exponent of a scientific form: `expChar`, the sign ("-" always, "+" when
// `positiveSign`), then at least `minDigits` digits.
void AppendExponent(std::string& out, int value, char expChar, int minDigits, bool positiveSign);

// Appends `number` in the custom numeric pattern `format` ("#,##0.00", "0.###E+0",
// "0;(0);zero", "'literal'", ...). `correctlyRounded` as for RoundNumber.
void AppendCustomNumber(std::string& out, NumberBuffer& number, std::string_view format,
                        bool correctlyRounded);

// Appends an integer in `format` (standard or custom). `bytes` is the width of its source
// type, for the hexadecimal form of negative values. Throws FormatError for a standard
// format integers do not take ("R", an unknown letter) or a precision above 999,999,999.
void AppendSigned(std::string& out, std::int64_t value, int bytes, std::string_view format);
void AppendUnsigned(std::string& out, std::uint64_t value, std::string_view format);

// Appends a float or double in `format`. NaN and the infinities are written as their
// symbols whatever the format. Throws FormatError for "D", "X", an unknown letter or a
// precision above 999,999,999.
void AppendDouble(std::string& out, double value, std::string_view format);
void AppendSingle(std::string& out, float value, std::string_view format);

// Appends a date-time in a standard pattern letter (d D f F g G M m s t T u Y y) or a
// custom pattern ("HH:mm:ss.fff"); empty: "G". Throws FormatError for an unknown letter,
// an unclosed quote, a trailing "\" or "%", more than seven fraction digits, or the zone
// specifiers "z" and "K", which a date-time without its zone cannot answer.
void AppendDateTime(std::string& out, DateTime value, std::string_view format);

// The number of UTF-16 code units of UTF-8 text (a character beyond U+FFFF counts two).
std::size_t Utf16Length(std::string_view text);

}  // namespace BrindleCore::internal
