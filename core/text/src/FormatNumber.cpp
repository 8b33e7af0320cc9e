// Standard numeric formats under en-US: "G", "D", "X", "N", "F", "C", "P", "E", "R" with
// an optional precision, for integers, floats and doubles. Digits come from std::to_chars
// (exact, correctly rounded binary-to-decimal conversion); the layout follows the game's
// conventions (group separators, currency and percent patterns, exponent forms).
#include "core/internal/FormatInternal.h"
#include "core/Culture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace BrindleCore::internal {
namespace {

using Culture = EnUsCulture;

constexpr int kMaxPrecision = 999'999'999;
// Beyond these many significant digits (fraction digits) every double and float is exact,
// so asking std::to_chars for more would only add zeros; the layout pads instead.
constexpr int kMaxSignificantDigits = 800;
constexpr int kMaxFractionDigits = 1100;
// Significant digits of the round-trip forms, and of custom patterns.
constexpr int kDoubleRoundTripDigits = 17;
constexpr int kSingleRoundTripDigits = 9;
constexpr int kDoubleCustomDigits = 15;
constexpr int kSingleCustomDigits = 7;

// A default-constructed value means a custom pattern, which lets the parser return {} as soon as
// the text stops looking standard. Precision -1 differs from 0: "F" takes the default number of
// decimals and "F0" asks for none.
struct StandardFormat {
  bool standard = false;  // false: a custom pattern
  char letter = 'G';
  int precision = -1;  // -1: none given
};

// A letter followed only by decimal digits is a standard format; empty is "G"; anything
// else is a custom pattern.
StandardFormat ParseStandardFormat(std::string_view format) {
  if (format.empty()) return {true, 'G', -1};
  const char letter = format[0];
  if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return {};
  std::int64_t precision = 0;
  for (std::size_t i = 1; i < format.size(); ++i) {
    if (format[i] < '0' || format[i] > '9') return {};
    // Saturates one above the limit, so a long run of digits cannot overflow and is still caught
    // by the check after the loop.
    precision = std::min<std::int64_t>(precision * 10 + (format[i] - '0'), kMaxPrecision + 1LL);
  }
  if (precision > kMaxPrecision) {
    throw FormatError("precision of format \"" + std::string(format) + "\" exceeds " +
                      std::to_string(kMaxPrecision));
  }
  return {true, letter, format.size() == 1 ? -1 : static_cast<int>(precision)};
}

[[noreturn]] void ThrowBadSpecifier(std::string_view format, std::string_view type) {
  throw FormatError("format \"" + std::string(format) + "\" is not valid for " + std::string(type));
}

// ---- digit buffers --------------------------------------------------------------------

NumberBuffer IntegerBuffer(bool negative, std::uint64_t magnitude) {
  // A buffer stands for 0.DIGITS times ten to the power `scale`, so a positive scale counts the
  // digits before the decimal point: 1234 is "1234" with scale 4. Zero has no digits, and the
  // layouts rely on that.
  NumberBuffer number;
  number.negative = negative;
  if (magnitude != 0) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, magnitude);
    number.digits.assign(text, result.ptr);
    number.scale = static_cast<int>(number.digits.size());
  }
  return number;
}

// Reads to_chars' scientific form "d[.ddd]e±XX" of a non-zero magnitude into `number`.
void ReadScientific(std::string_view text, NumberBuffer& number) {
  const std::size_t e = text.find('e');
  number.digits.clear();
  for (std::size_t i = 0; i < e; ++i) {
    if (text[i] != '.') number.digits += text[i];
  }
  int exponent = 0;
  // from_chars accepts a leading minus but not a plus, so the plus has to be skipped.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  // The text has one digit before its point and the buffer has none, hence the extra one: 150
  // arrives as "1.5e+02" and becomes "15" with scale 3.
  number.scale = exponent + 1;
  while (!number.digits.empty() && number.digits.back() == '0') number.digits.pop_back();
}

// Reads to_chars' fixed form "ddd[.ddd]" of a magnitude into `number`.
void ReadFixed(std::string_view text, NumberBuffer& number) {
  // Without a point, find returns npos, which the minimum turns into the end of the text, so
  // everything counts as integer part.
  const std::size_t point = std::min(text.find('.'), text.size());
  std::string_view integer = text.substr(0, point);
  std::string_view fraction = point < text.size() ? text.substr(point + 1) : std::string_view();
  while (!integer.empty() && integer.front() == '0') integer.remove_prefix(1);
  number.digits.assign(integer);
  number.scale = static_cast<int>(integer.size());
  if (integer.empty()) {
    // Zeros right after the point move into the scale: "0.0012" becomes "12" with scale -2.
    std::size_t zeros = 0;
    while (zeros < fraction.size() && fraction[zeros] == '0') ++zeros;
    number.scale = -static_cast<int>(zeros);
    fraction.remove_prefix(zeros);
  }
  number.digits.append(fraction);
  while (!number.digits.empty() && number.digits.back() == '0') number.digits.pop_back();
  // A small magnitude may be printed as "0.00", which would otherwise leave scale -2 on a buffer
  // without digits.
  if (number.digits.empty()) number.scale = 0;
}

// Shortest takes the fewest digits that read back as the same value, Significant counts from the
// first non-zero digit, and Fraction counts digits after the decimal point.
enum class DigitMode { Shortest, Significant, Fraction };

// Converts a finite value into digits. NaN and infinity must be filtered out first, as
// AppendFloating does, because their text has no digits to read. For Significant, `count` must be
// at least 1.
template <class T>
NumberBuffer FloatingBuffer(T value, DigitMode mode, int count) {
  NumberBuffer number;
  number.floating = true;
  // signbit also sees the sign of negative zero, which a comparison with 0 would miss.
  number.negative = std::signbit(value);
  const T magnitude = std::fabs(value);
  if (magnitude == 0) return number;
  // Room for the digits asked for, the integer part of a fixed form (at most 309 digits)
  // and an exponent; on the stack for the usual precisions.
  int digits = 0;
  std::size_t room = 64;
  if (mode == DigitMode::Significant) {
    digits = std::min(count, kMaxSignificantDigits);
    // The 16 extra characters cover the point, the "e", the exponent's sign and its digits.
    room = static_cast<std::size_t>(digits) + 16;
  } else if (mode == DigitMode::Fraction) {
    digits = std::min(count, kMaxFractionDigits);
    room = static_cast<std::size_t>(digits) + 320;
  }
  char stackBuffer[512];
  std::string heapBuffer;
  char* buffer = stackBuffer;
  // Up to 192 fraction digits need at most 192 + 320 = 512 characters and stay on the stack. The
  // result's error code is not examined below, so a new mode must come with a room that covers its
  // longest output.
  if (room > sizeof stackBuffer) {
    heapBuffer.resize(room);
    buffer = heapBuffer.data();
  }
  std::to_chars_result result{};
  switch (mode) {
    case DigitMode::Shortest:
      result = std::to_chars(buffer, buffer + room, magnitude, std::chars_format::scientific);
      break;
    case DigitMode::Significant:
      // In scientific form to_chars counts only the digits after the point, so one is taken off
      // for the digit before it.
      result = std::to_chars(buffer, buffer + room, magnitude, std::chars_format::scientific, digits - 1);
      break;
    case DigitMode::Fraction:
      result = std::to_chars(buffer, buffer + room, magnitude, std::chars_format::fixed, digits);
      ReadFixed(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), number);
      return number;
  }
  ReadScientific(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), number);
  return number;
}

// ---- layouts --------------------------------------------------------------------------

// The digit at `index`, or '0' past the end.
char DigitAt(const NumberBuffer& number, std::size_t index) {
  // Buffers lose their trailing zeros, so layouts read past the end as a matter of course: 1500 is
  // held as "15" with scale 4.
  return index < number.digits.size() ? number.digits[index] : '0';
}

// Integer part (grouped or not), then `decimals` fraction digits after the separator.
void AppendFixed(std::string& out, const NumberBuffer& number, int decimals, bool grouped) {
  std::size_t next = 0;  // next digit of the buffer to write
  if (number.scale > 0) {
    const int integerDigits = number.scale;
    for (int i = 0; i < integerDigits; ++i) {
      out += DigitAt(number, next++);
      const int remaining = integerDigits - 1 - i;
      // With groups of three, 1234567 has 6 digits remaining after the 1 and 3 after the 4, and a
      // separator follows each. The test for remaining > 0 prevents one after the last digit.
      if (grouped && remaining > 0 && remaining % Culture::GroupSize == 0) out += Culture::GroupSeparator;
    }
  } else {
    out += '0';
  }
  if (decimals <= 0) return;
  out += Culture::DecimalSeparator;
  int written = 0;
  if (number.scale < 0) {
    // A negative scale stands for zeros between the point and the first digit. For 0.0012 with
    // three decimals, two zeros are written and then the digit 1; the minimum keeps the field at
    // `decimals` digits.
    const int zeros = std::min(-number.scale, decimals);
    out.append(static_cast<std::size_t>(zeros), '0');
    written = zeros;
  }
  for (; written < decimals; ++written) out += DigitAt(number, next++);
}

// "d.ddd" with `significant` digits in all, then "E+ddd".
void AppendScientific(std::string& out, const NumberBuffer& number, int significant, char expChar) {
  out += DigitAt(number, 0);
  if (significant != 1) out += Culture::DecimalSeparator;
  for (int i = 1; i < significant; ++i) out += DigitAt(number, static_cast<std::size_t>(i));
  // Zero has no digits and scale 0, so the usual scale - 1 would show an exponent of -1.
  AppendExponent(out, number.digits.empty() ? 0 : number.scale - 1, expChar, 3, true);
}

// Plain digits while the decimal exponent fits `maxDigits`, else scientific ("1.5E+20").
void AppendGeneral(std::string& out, const NumberBuffer& number, int maxDigits, char expChar) {
  int digitPos = number.scale;
  bool scientific = false;
  // The lower bound keeps 0.0001, whose scale is -3, in plain form, while 0.00001 has scale -4 and
  // becomes "1E-05".
  if (digitPos > maxDigits || digitPos < -3) {
    digitPos = 1;
    scientific = true;
  }
  std::size_t next = 0;
  if (digitPos > 0) {
    // Counts digitPos down to 0 while writing the integer part, padding with zeros when the digits
    // run out. A negative digitPos skips this and is used up after the point instead.
    for (; digitPos > 0; --digitPos) out += next < number.digits.size() ? number.digits[next++] : '0';
  } else {
    out += '0';
  }
  if (next < number.digits.size() || digitPos < 0) {
    out += Culture::DecimalSeparator;
    for (; digitPos < 0; ++digitPos) out += '0';
    out.append(number.digits, next, std::string::npos);
  }
  if (scientific) AppendExponent(out, number.scale - 1, expChar, 2, true);
}

// Lays out a rounded-or-exact digit buffer in a standard format.
void AppendStandard(std::string& out, NumberBuffer& number, char letter, int precision, bool correctlyRounded,
                    std::string_view format, std::string_view type) {
  // Each case rounds first and writes the sign afterwards, because RoundNumber clears the sign of
  // a non-floating number that becomes zero. Floating values keep theirs, so -0.001 under "F2"
  // gives "-0.00".
  switch (letter) {
    case 'C':
    case 'c': {
      const int decimals = precision < 0 ? Culture::CurrencyDecimalDigits : precision;
      // The sum is the number of digits to keep: 1234.567 has scale 4, so two decimals keep 6
      // digits.
      RoundNumber(number, number.scale + decimals, correctlyRounded);
      if (number.negative) out += Culture::NegativeSign;
      out += Culture::CurrencySymbol;
      AppendFixed(out, number, decimals, true);
      return;
    }
    case 'F':
    case 'f':
    case 'N':
    case 'n': {
      const int decimals = precision < 0 ? Culture::NumberDecimalDigits : precision;
      RoundNumber(number, number.scale + decimals, correctlyRounded);
      if (number.negative) out += Culture::NegativeSign;
      AppendFixed(out, number, decimals, letter == 'N' || letter == 'n');
      return;
    }
    case 'E':
    case 'e': {
      const int significant = (precision < 0 ? 6 : precision) + 1;
      RoundNumber(number, significant, correctlyRounded);
      if (number.negative) out += Culture::NegativeSign;
      AppendScientific(out, number, significant, letter);
      return;
    }
    case 'G':
    case 'g': {
      int maxDigits = precision;
      if (maxDigits < 1) maxDigits = static_cast<int>(number.digits.size());
      // An integer 123456 under "G5" is rounded to "12346"; its scale of 6 exceeds the 5 digits
      // allowed, so it is written as "1.2346E+05".
      RoundNumber(number, maxDigits, correctlyRounded);
      if (number.negative) out += Culture::NegativeSign;
      AppendGeneral(out, number, maxDigits, letter == 'G' ? 'E' : 'e');
      return;
    }
    case 'P':
    case 'p': {
      const int decimals = precision < 0 ? Culture::PercentDecimalDigits : precision;
      // Moving the scale multiplies by 100 without arithmetic on the value, so 0.1234 becomes
      // 12.34 exactly. Zero gets scale 2 for a moment, and RoundNumber must reset it or two
      // integer zeros would appear.
      number.scale += 2;
      RoundNumber(number, number.scale + decimals, correctlyRounded);
      if (number.negative) out += Culture::NegativeSign;
      AppendFixed(out, number, decimals, true);
      out += Culture::PercentSymbol;
      return;
    }
    default: ThrowBadSpecifier(format, type);
  }
}

// ---- integers -------------------------------------------------------------------------

void AppendDecimal(std::string& out, bool negative, std::uint64_t magnitude, int minDigits) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, magnitude);
  const auto length = static_cast<int>(result.ptr - text);
  if (negative) out += Culture::NegativeSign;
  if (minDigits > length) out.append(static_cast<std::size_t>(minDigits - length), '0');
  out.append(text, result.ptr);
}

void AppendHex(std::string& out, std::uint64_t bits, bool upper, int minDigits) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, bits, 16);
  const auto length = static_cast<int>(result.ptr - text);
  if (minDigits > length) out.append(static_cast<std::size_t>(minDigits - length), '0');
  // to_chars writes lower-case hexadecimal; subtracting 32 raises the ASCII letters, and the
  // decimal digits sort below 'a' and stay as they are.
  if (upper)
    std::transform(text, result.ptr, text, [](char c) { return c >= 'a' ? static_cast<char>(c - 32) : c; });
  out.append(text, result.ptr);
}

// Takes the value twice: sign and magnitude for the decimal layouts, and `bits`, the two's
// complement pattern cut to the type's width, for hexadecimal.
void AppendInteger(std::string& out, bool negative, std::uint64_t magnitude, std::uint64_t bits,
                   std::string_view format) {
  if (format.empty()) {
    AppendDecimal(out, negative, magnitude, 1);
    return;
  }
  const StandardFormat parsed = ParseStandardFormat(format);
  if (!parsed.standard) {
    NumberBuffer number = IntegerBuffer(negative, magnitude);
    AppendCustomNumber(out, number, format, false);
    return;
  }
  switch (parsed.letter) {
    case 'G':
    case 'g':
      // "G0" acts like "G" and prints every digit. A positive precision goes on to AppendStandard,
      // since it may need rounding and an exponent.
      if (parsed.precision <= 0) {
        AppendDecimal(out, negative, magnitude, 1);
        return;
      }
      break;
    case 'D':
    case 'd': AppendDecimal(out, negative, magnitude, parsed.precision); return;
    case 'X':
    case 'x': AppendHex(out, bits, parsed.letter == 'X', parsed.precision); return;
    default: break;
  }
  NumberBuffer number = IntegerBuffer(negative, magnitude);
  // The buffer holds the full integer, so RoundNumber has to do the rounding itself, half away
  // from zero: 1250 under "E1" becomes "1.3E+003".
  AppendStandard(out, number, parsed.letter, parsed.precision, false, format, "an integer");
}

// ---- floating point -------------------------------------------------------------------

template <class T>
void AppendFloating(std::string& out, T value, std::string_view format) {
  // NaN and the infinities return before the format is parsed, so even an invalid format does not
  // throw for them.
  if (std::isnan(value)) {
    out += Culture::NaNSymbol;
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? Culture::NegativeInfinitySymbol : Culture::PositiveInfinitySymbol;
    return;
  }
  constexpr bool kSingle = std::is_same_v<T, float>;
  constexpr int kRoundTripDigits = kSingle ? kSingleRoundTripDigits : kDoubleRoundTripDigits;
  constexpr std::string_view kType = kSingle ? "a float" : "a double";

  const StandardFormat parsed = ParseStandardFormat(format);
  if (!parsed.standard) {
    // Custom patterns round a fixed number of significant digits again, half up.
    NumberBuffer number =
        FloatingBuffer(value, DigitMode::Significant, kSingle ? kSingleCustomDigits : kDoubleCustomDigits);
    AppendCustomNumber(out, number, format, false);
    return;
  }
  NumberBuffer number;
  char letter = parsed.letter;
  int precision = parsed.precision;
  switch (letter) {
    case 'R':
    case 'r':
      // Any precision after "R" is dropped, which makes "R5" the same as "R".
      letter = letter == 'R' ? 'G' : 'g';
      precision = -1;
      [[fallthrough]];
    case 'G':
    case 'g':
      if (precision <= 0) {
        number = FloatingBuffer(value, DigitMode::Shortest, 0);
        // The digits are already final, so this only sets where AppendGeneral turns to an
        // exponent: a double of 1e16 has scale 17 and stays plain, while 1e17 has scale 18 and
        // gives "1E+17".
        precision = std::max(static_cast<int>(number.digits.size()), kRoundTripDigits);
      } else {
        number = FloatingBuffer(value, DigitMode::Significant, precision);
      }
      break;
    case 'E':
    case 'e':
      // Must ask for the same number of digits as the "E" case of AppendStandard, which no longer
      // rounds these values up.
      number = FloatingBuffer(value, DigitMode::Significant, (precision < 0 ? 6 : precision) + 1);
      break;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
    case 'C':
    // The default of 2 has to agree with the culture's decimal counts used in AppendStandard; with
    // a smaller count there, digits would be cut off without rounding.
    case 'c': number = FloatingBuffer(value, DigitMode::Fraction, precision < 0 ? 2 : precision); break;
    case 'P':
    // The percent layout moves two fraction digits in front of the point, so they are requested in
    // addition: "P1" on 0.12345 needs 0.123 to show 12.3.
    case 'p': number = FloatingBuffer(value, DigitMode::Fraction, (precision < 0 ? 2 : precision) + 2); break;
    default: ThrowBadSpecifier(format, kType);
  }
  // to_chars has rounded from the exact binary value, so the flag forbids rounding up again. The
  // double 2.675 lies slightly below that decimal and gives "2.67" under "F2".
  AppendStandard(out, number, letter, precision, true, format, kType);
}

}  // namespace

// Cuts the buffer to its first `pos` digits and strips trailing zeros. Unless the digits are
// already rounded, the first dropped digit decides whether to round up. A negative `pos` lies
// before the first digit and leaves zero.
void RoundNumber(NumberBuffer& number, int pos, bool correctlyRounded) {
  std::string& digits = number.digits;
  std::size_t i = pos <= 0 ? 0 : std::min(static_cast<std::size_t>(pos), digits.size());
  const bool roundUp = pos >= 0 && static_cast<std::size_t>(pos) < digits.size() && !correctlyRounded &&
                       digits[static_cast<std::size_t>(pos)] >= '5';
  if (roundUp) {
    while (i > 0 && digits[i - 1] == '9') --i;
    // Nines that overflow are dropped and the digit before them is raised: "1996" cut to three
    // digits becomes "2" with the same scale.
    if (i > 0) {
      ++digits[i - 1];
    } else {
      // No digit is left to raise, so a new leading 1 is needed one place higher: "9996" cut to
      // three digits becomes "1" with the scale raised by one. The same path turns 0.6 into 1 at
      // `pos` 0.
      ++number.scale;
      digits[0] = '1';
      i = 1;
    }
  } else {
    while (i > 0 && digits[i - 1] == '0') --i;
  }
  digits.resize(i);
  if (i == 0) {
    if (!number.floating) number.negative = false;
    number.scale = 0;
  }
}

void AppendExponent(std::string& out, int value, char expChar, int minDigits, bool positiveSign) {
  out += expChar;
  if (value < 0) {
    out += Culture::NegativeSign;
  } else if (positiveSign) {
    out += Culture::PositiveSign;
  }
  // Widening before the negation keeps the smallest int from overflowing. The sign is already
  // written, so AppendDecimal gets only the magnitude.
  AppendDecimal(out, false, static_cast<std::uint64_t>(value < 0 ? -static_cast<std::int64_t>(value) : value),
                minDigits);
}

void AppendSigned(std::string& out, std::int64_t value, int bytes, std::string_view format) {
  const bool negative = value < 0;
  // Negating in unsigned arithmetic is defined for the smallest 64-bit value too, whose magnitude
  // of 2^63 does not fit the signed type.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  // Limits hexadecimal output to the width of the original type, so -1 in one byte prints "FF"
  // instead of sixteen digits. Eight bytes are handled apart because shifting a 64-bit value by 64
  // is undefined.
  const std::uint64_t mask = bytes >= 8 ? ~0ULL : (1ULL << (8 * bytes)) - 1;
  AppendInteger(out, negative, magnitude, static_cast<std::uint64_t>(value) & mask, format);
}

void AppendUnsigned(std::string& out, std::uint64_t value, std::string_view format) {
  AppendInteger(out, false, value, value, format);
}

void AppendDouble(std::string& out, double value, std::string_view format) {
  AppendFloating(out, value, format);
}

// Staying in float matters for the shortest form: 0.1f gives "0.1", whereas widening to double
// first would expose digits such as 0.10000000149011612.
void AppendSingle(std::string& out, float value, std::string_view format) {
  AppendFloating(out, value, format);
}

}  // namespace BrindleCore::internal
