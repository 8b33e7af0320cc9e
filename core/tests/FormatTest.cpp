/*
 * Tests composite text formatting with numbered items and the culture-independent parsing that
 * goes with it. Most formatting tests are tables run through one helper that formats a single
 * argument and compares the whole text. Alignment, errors and appending have their own loops
 * because they need several arguments or a thrown FormatError. Parsing reports bad input as an
 * empty optional instead of throwing. The final test joins the two halves: default text of a
 * double must parse back to the same value.
 */
#include "core/Culture.h"
#include "core/DateTime.h"
#include "core/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using BrindleCore::DateTime;
using BrindleCore::FormatArg;
using BrindleCore::FormatError;
using BrindleCore::InvariantCulture;

struct Case {
  std::string format;
  FormatArg arg;
  std::string expected;
};

// Formats every case with a one-element argument list, so the items in these tables must use index
// 0; a higher index would be a FormatError. The trace names format and expected text, which
// identifies a failing row.
void ExpectFormats(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format + " -> " + c.expected);
    const FormatArg args[] = {c.arg};
    EXPECT_EQ(BrindleCore::Format(c.format, args), c.expected);
  }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(FormatTest, ArgumentsWithoutAFormatTakeTheirDefaultText) {
  // A float must not be widened to double first, or 0.1f would show the digits of its double
  // value. 123456789.0f is stored as 123456792, and the eight digits 12345679 are enough to
  // identify it, so the text is those digits padded with a zero. Negative zero keeps its sign.
  ExpectFormats({
      {"{0}", true, "True"},
      {"{0}", false, "False"},
      {"{0}", nullptr, ""},
      {"{0}", 'x', "x"},
      {"{0}", "text", "text"},
      {"{0}", -42, "-42"},
      {"{0}", std::uint64_t{18446744073709551615ULL}, "18446744073709551615"},
      // Doubles: the shortest text that reads back, scientific beyond 17 integer digits
      // or below 1E-04.
      {"{0}", 0.1, "0.1"},
      {"{0}", 1.0 / 3, "0.3333333333333333"},
      {"{0}", 1e16, "10000000000000000"},
      {"{0}", 1e17, "1E+17"},
      {"{0}", 1.2345678901234567e20, "1.2345678901234567E+20"},
      {"{0}", 0.0001, "0.0001"},
      {"{0}", 0.00001, "1E-05"},
      {"{0}", -0.0, "-0"},
      {"{0}", 60.0, "60"},
      {"{0}", kNaN, "NaN"},
      {"{0}", kInfinity, "\u221E"},
      {"{0}", -kInfinity, "-\u221E"},
      // Floats: their own shortest text, scientific beyond 9 integer digits.
      {"{0}", 0.1f, "0.1"},
      {"{0}", 123456789.0f, "123456790"},
      {"{0}", 1e10f, "1E+10"},
      // Flags, characters and text ignore a format.
      {"{0:N2}", true, "True"},
      {"{0:D3}", "abc", "abc"},
      // Date-times: the general pattern.
      {"{0}", DateTime(2024, 3, 7, 15, 4, 5, 9), "3/7/2024 3:04:05 PM"},
  });
}

TEST(FormatTest, StandardNumericFormatsFollowEnUs) {
  // The sign does not count towards the D precision, so -42 with D5 has five digits after the
  // minus. Rounding comes before grouping: 999.96 with N1 becomes 1000.0 and only then gets its
  // comma. Infinity and NaN ignore the requested precision. 0.35 is stored slightly below 0.35 and
  // gives 0.3, while 12.345 is stored slightly above and gives 12.35.
  ExpectFormats({
      {"{0:D2}", 5, "05"},
      {"{0:D2}", 123, "123"},
      {"{0:D5}", -42, "-00042"},
      {"{0:d}", 7u, "7"},
      {"{0:X}", 255, "FF"},
      {"{0:x8}", 255, "000000ff"},
      {"{0:N0}", 1234567, "1,234,567"},
      {"{0:N}", -1234567.891, "-1,234,567.89"},
      {"{0:N1}", 999.96, "1,000.0"},
      {"{0:F1}", 12, "12.0"},
      {"{0:F}", 2.0 / 3, "0.67"},
      {"{0:F2}", -0.001, "-0.00"},
      {"{0:C2}", -1, "-$1.00"},
      {"{0:C}", 1234.5, "$1,234.50"},
      {"{0:C0}", 1234.5, "$1,234"},
      {"{0:P}", 0.125, "12.50%"},
      {"{0:P1}", -0.5, "-50.0%"},
      {"{0:E}", 12345.678, "1.234568E+004"},
      {"{0:e2}", 0.0, "0.00e+000"},
      {"{0:E0}", 5.0, "5E+000"},
      {"{0:E2}", 12355, "1.24E+004"},
      {"{0:G3}", 12345, "1.23E+04"},
      {"{0:G5}", 123, "123"},
      {"{0:G}", 1e-7, "1E-07"},
      {"{0:g3}", 1234.5, "1.23e+03"},
      {"{0:R}", 0.1, "0.1"},
      {"{0:F2}", kInfinity, "\u221E"},
      {"{0:N0}", kNaN, "NaN"},
      // A double is rounded from its exact binary value, ties to even; integers round
      // half up.
      {"{0:F1}", 0.25, "0.2"},
      {"{0:F1}", 0.35, "0.3"},
      {"{0:F0}", 2.5, "2"},
      {"{0:F0}", 3.5, "4"},
      {"{0:N2}", 0.125, "0.12"},
      {"{0:C}", 12.345, "$12.35"},
  });
}

TEST(FormatTest, NegativeIntegersInHexadecimalKeepTheWidthOfTheirType) {
  // The argument has to remember the width of its source type. If -2 from an int8 were widened to
  // 64 bits before conversion, it would print sixteen digits instead of FE. A precision only pads:
  // X4 turns AB into 00AB.
  ExpectFormats({
      {"{0:X}", std::int8_t{-2}, "FE"},
      {"{0:X}", std::int16_t{-1}, "FFFF"},
      {"{0:X}", -1, "FFFFFFFF"},
      {"{0:X}", std::int64_t{-1}, "FFFFFFFFFFFFFFFF"},
      {"{0:X4}", std::uint8_t{0xAB}, "00AB"},
  });
}

TEST(FormatTest, CustomNumericPatterns) {
  // Commas after the last digit place each divide by 1000, so 1234567890 becomes 1234.56789, which
  // rounds and groups to 1,235. The second section writes its own sign, hence (5) without a minus.
  // The section is settled after rounding: -0.04 rounds to 0.0 and takes the zero text. With one
  // section, a value rounded to zero keeps its minus.
  ExpectFormats({
      {"{0:#,##0.00}", 1234567.891, "1,234,567.89"},
      {"{0:0.###}", 1.5, "1.5"},
      {"{0:0.00}", 3, "3.00"},
      {"{0:00.00}", -3.14159, "-03.14"},
      {"{0:#,#,,}", 1234567890, "1,235"},
      {"{0:0%}", 0.256, "26%"},
      {"{0:0.0E+00}", 12345.0, "1.2E+04"},
      {"{0:0.0e0}", 0.00012, "1.2e-4"},
      {"{0:0;(0);zero}", -5, "(5)"},
      {"{0:0;(0);zero}", 0, "zero"},
      {"{0:0.0;(0.0);zero}", -0.04, "zero"},
      {"{0:'#'0}", 5, "#5"},
      {"{0:\\#0}", 5, "#5"},
      {"{0:#}", 0, ""},
      // Custom patterns round fifteen significant digits half up.
      {"{0:0.00}", 0.125, "0.13"},
      {"{0:0}", 2.5, "3"},
      {"{0:0.00}", -0.001, "-0.00"},
  });
}

TEST(FormatTest, AlignmentPadsWithBlanksCountingUtf16Units) {
  // The last two arguments separate units from bytes. The accented letter is two UTF-8 bytes but
  // one UTF-16 unit, so width 3 adds two blanks; the emoji is one code point but two units, so it
  // gets one.
  const FormatArg args[] = {"abc", 3.14159, 7, "\u00E9", "\U0001F600"};
  // A negative width pads on the right, and a width smaller than the text never cuts it. Blanks
  // are accepted after the index and around the alignment. In {{{2}}} the outer pairs are escaped
  // braces around the item {2}.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{0,-6}|", "abc   |"},     {"{0,6}|", "   abc|"},   {"{0,2}|", "abc|"},     {"{1,7:F2}|", "   3.14|"},
      {"{1,-7:F2}|", "3.14   |"}, {"{2 , -4 }|", "7   |"}, {"{3,3}", "  \u00E9"},  {"{4,3}", " \U0001F600"},
      {"{{{2}}}", "{7}"},         {"}}{{", "}{"},          {"{2}{2}{0}", "77abc"}, {"no items", "no items"},
  };
  for (const auto& [format, expected] : cases) {
    SCOPED_TRACE(format);
    EXPECT_EQ(BrindleCore::Format(format, args), expected);
  }
}

TEST(FormatTest, MalformedFormatsAndMissingArgumentsAreFormatErrors) {
  // One integer, one double and one date, because several formats below are malformed only for a
  // particular kind of argument.
  const FormatArg args[] = {1, 2.5, DateTime(2024, 1, 1)};
  for (const char* format : {
           "{3}",              // index beyond the arguments
           "{0",               // unclosed item
           "{0,5",             // unclosed after the alignment
           "a } b",            // lone closing brace
           "{ 0}",             // blank before the index
           "{a}",              // not an index
           "{1000000}",        // index too large
           "{0,-x}",           // alignment not a number
           "{0,1000000}",      // alignment too large
           "{0:{}",            // brace inside an item format
           "{1:D}",            // D for a double
           "{1:X2}",           // X for a double
           "{0:R}",            // R for an integer
           "{0:Z}",            // unknown letter
           "{0:F1000000000}",  // precision too large
           "{2:H}",            // not a standard date letter
           "{2:'abc}",         // unclosed quote
           "{2:ss\\}",         // trailing backslash
           "{2:ffffffff}",     // eight fraction digits
           "{2:zz}",           // zone specifiers
       }) {
    SCOPED_TRACE(format);
    EXPECT_THROW(BrindleCore::Format(format, args), FormatError);
  }
  // A plain try block is used here because the message has to be read as well: it must quote the
  // offending format.
  try {
    (void)BrindleCore::Format("x {5}", args);
    FAIL() << "no FormatError";
  } catch (const FormatError& error) {
    EXPECT_NE(std::string(error.what()).find("\"x {5}\""), std::string::npos) << error.what();
  }
}

TEST(FormatTest, DatePatterns) {
  // The three values cover the edges of the clock: a morning with one-digit parts, hour 0, which
  // shows as 12 with A or AM, and hour 12, which shows as 12 with PM. Their milliseconds are 5, 0
  // and 120.
  const DateTime morning(2024, 3, 7, 7, 3, 9, 5);
  const DateTime midnight(2024, 12, 31, 0, 0, 0, 0);
  const DateTime noon(2005, 1, 1, 12, 30, 0, 120);
  // A single letter is a standard pattern, so d gives the whole short date, while %d forces the
  // custom reading and gives the day alone. FFF drops trailing zeros: 120 ms becomes .12, and at 0
  // ms the dot disappears too. fff keeps its zeros, so 5 ms is .005.
  ExpectFormats({
      {"{0:HH:mm:ss.fff}", morning, "07:03:09.005"},
      {"{0:h:m:s tt}", morning, "7:3:9 AM"},
      {"{0:hh:mm t}", midnight, "12:00 A"},
      {"{0:hh:mm tt}", noon, "12:30 PM"},
      {"{0:dddd, MMMM d, yyyy}", morning, "Thursday, March 7, 2024"},
      {"{0:ddd dd MMM MM}", midnight, "Tue 31 Dec 12"},
      {"{0:y yy yyy yyyyy}", noon, "5 05 2005 02005"},
      {"{0:%d}", morning, "7"},
      {"{0:ss.FFF}", midnight, "00"},
      {"{0:ss.FFF}", noon, "00.12"},
      {"{0:ff}", noon, "12"},
      {"{0:'Day' d \"of\" M \\y}", morning, "Day 7 of 3 y"},
      {"{0:gg yyyy}", midnight, "A.D. 2024"},
      {"{0:d}", morning, "3/7/2024"},
      {"{0:D}", morning, "Thursday, March 7, 2024"},
      {"{0:f}", morning, "Thursday, March 7, 2024 7:03 AM"},
      {"{0:F}", morning, "Thursday, March 7, 2024 7:03:09 AM"},
      {"{0:g}", morning, "3/7/2024 7:03 AM"},
      {"{0:G}", morning, "3/7/2024 7:03:09 AM"},
      {"{0:M}", morning, "March 7"},
      {"{0:s}", morning, "2024-03-07T07:03:09"},
      {"{0:t}", noon, "12:30 PM"},
      {"{0:T}", noon, "12:30:00 PM"},
      {"{0:u}", morning, "2024-03-07 07:03:09Z"},
      {"{0:Y}", morning, "March 2024"},
  });
}

TEST(FormatTest, FormatWithAndToStringAgreeWithFormat) {
  EXPECT_EQ(BrindleCore::FormatWith("{0}:{1:D2}:{2:F1}", "a", 3, 0.25), "a:03:0.2");
  // With no arguments at all, index 0 is already out of range.
  EXPECT_THROW(BrindleCore::FormatWith("{0}"), FormatError);
  EXPECT_EQ(BrindleCore::ToString(FormatArg(5), "D3"), "005");
  EXPECT_EQ(BrindleCore::ToString(FormatArg(2.5)), "2.5");
  std::string out = "x=";
  const FormatArg args[] = {1};
  // Text is appended as the format is read, with no rollback on failure. A caller that needs all
  // or nothing must format into a separate string first.
  EXPECT_THROW(BrindleCore::AppendFormat(out, "{0} {1}", args), FormatError);
  EXPECT_EQ(out, "x=1 ");  // what came before the fault stays
}

TEST(FormatTest, InvariantParsingOfIntegers) {
  struct IntCase {
    const char* text;
    std::optional<std::int32_t> expected;
  };
  // Surrounding whitespace and one leading sign are accepted; group commas, fractions, exponents
  // and hex prefixes are not. The lower bound needs care, since 2147483648 is out of range as a
  // positive number but valid after a minus.
  for (const IntCase& c : std::vector<IntCase>{
           {"42", 42},
           {" \t-17\r\n", -17},
           {"+8", 8},
           {"-0", 0},
           {"2147483647", 2147483647},
           {"-2147483648", INT32_MIN},
           {"2147483648", std::nullopt},
           {"1,000", std::nullopt},
           {"1.0", std::nullopt},
           {"1e3", std::nullopt},
           {"0x10", std::nullopt},
           {"", std::nullopt},
           {"-", std::nullopt},
           {"1 2", std::nullopt},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(InvariantCulture::ParseInteger<std::int32_t>(c.text), c.expected);
  }
  EXPECT_EQ(InvariantCulture::ParseInteger<std::uint8_t>("255"), std::uint8_t{255});
  EXPECT_EQ(InvariantCulture::ParseInteger<std::uint8_t>("256"), std::nullopt);
  EXPECT_EQ(InvariantCulture::ParseInteger<std::uint64_t>("-1"), std::nullopt);
  EXPECT_EQ(InvariantCulture::ParseInteger<std::uint64_t>("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(InvariantCulture::ParseInteger<std::int64_t>("-9223372036854775808"), INT64_MIN);
  // This is 2 to the power 64, which would wrap to 0 in a 64-bit accumulator. Overflow must be
  // noticed while digits are read, not by checking the final value.
  EXPECT_EQ(InvariantCulture::ParseInteger<std::int64_t>("18446744073709551616"), std::nullopt);
}

TEST(FormatTest, InvariantParsingOfFloatsAndFlags) {
  struct DoubleCase {
    const char* text;
    std::optional<double> expected;
  };
  // Out-of-range magnitudes are not failures here: they become infinity with the sign kept. A
  // comma is skipped once a digit has come before it, so 1,5 is 15 while ,5 fails. The full word
  // Infinity is accepted in any case shown, but the short form inf is not.
  for (const DoubleCase& c : std::vector<DoubleCase>{
           {"1.5", 1.5},
           {"  -0.25 ", -0.25},
           {"+.5", 0.5},
           {"5.", 5.0},
           {"1,234,567.5", 1234567.5},
           {"1.5e3", 1500.0},
           {"1E-2", 0.01},
           {"1e400", kInfinity},
           {"-1e400", -kInfinity},
           {"Infinity", kInfinity},
           {"-infinity", -kInfinity},
           {"\u221E", kInfinity},
           {"1,5", 15.0},  // "," groups digits, it is no decimal separator
           {"1.2.3", std::nullopt},
           {",5", std::nullopt},
           {"1e", std::nullopt},
           {"inf", std::nullopt},
           {"0x1p3", std::nullopt},
           {".", std::nullopt},
           {"", std::nullopt},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(InvariantCulture::ParseDouble(c.text), c.expected);
  }
  // NaN compares unequal even to itself, so it cannot be a row of the table above and is checked
  // with isnan.
  const std::optional<double> nan = InvariantCulture::ParseDouble("nan");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
  const std::optional<double> tiny = InvariantCulture::ParseDouble("-1e-400");
  ASSERT_TRUE(tiny.has_value());
  EXPECT_EQ(*tiny, 0.0);
  // Underflow gives negative zero. Since -0.0 == 0.0 holds, the comparison above cannot see the
  // sign and signbit has to.
  EXPECT_TRUE(std::signbit(*tiny));
  // The value exceeds the largest float, about 3.4e38, though a double holds it easily. The range
  // that counts is that of the target type.
  EXPECT_EQ(InvariantCulture::ParseSingle("3.4e39"), std::numeric_limits<float>::infinity());
  EXPECT_EQ(InvariantCulture::ParseSingle("0.1"), 0.1f);

  // Case and outer blanks are ignored, but only the words count; 1 and yes yield no value.
  EXPECT_EQ(InvariantCulture::ParseBoolean(" true "), true);
  EXPECT_EQ(InvariantCulture::ParseBoolean("FALSE"), false);
  EXPECT_EQ(InvariantCulture::ParseBoolean("1"), std::nullopt);
  EXPECT_EQ(InvariantCulture::ParseBoolean("yes"), std::nullopt);
}

TEST(FormatTest, DefaultTextsOfDoublesReadBackUnderTheInvariantRules) {
  // The values include the smallest positive and the largest finite double, where one digit too
  // few would read back as a different number or overflow. 1e17 and the extremes also make the
  // parser accept the formatter's exponent notation.
  for (const double value : {0.1, 1.0 / 3, 1e17, 123456.789, -2.5e-8, 5e-324, 1.7976931348623157e308}) {
    SCOPED_TRACE(value);
    const std::string text = BrindleCore::FormatWith("{0}", value);
    EXPECT_EQ(InvariantCulture::ParseDouble(text), value) << text;
  }
}

}  // namespace
