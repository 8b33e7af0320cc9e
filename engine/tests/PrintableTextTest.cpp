/*
 * Checks the text helpers against tables of input and expected output. PrintableText makes bytes
 * fit for one log line: control, separator and bidi characters become escapes, valid UTF-8 passes
 * through, and a stray byte becomes \x and two hex digits. LowerAscii and EqualsIgnoringAsciiCase
 * run on the same pairs, so they must agree on which bytes have a case.
 */
#include "engine/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintableTextTest, EscapesWhatALogLineCannotShowAndCutsAtWholeCharacters) {
  struct Case {
    const char* label;
    std::string text;
    // Limits the printed bytes, not the source bytes, and doesn't count the dots. With 2, "a\nb"
    // stops after "a", since the two-byte escape would make 3.
    std::size_t maxBytes;
    std::string printed;
  };
  // The explicit length 13 in the controls case keeps the final NUL, which a bare literal would
  // lose.
  const Case cases[] = {
      {"plain ASCII", "name [1].x", 64, "name [1].x"},
      {"controls", std::string("a\nb\rc\td\x1b[0m\x7f\0", 13), 64, R"(a\nb\rc\td\u001b[0m\u007f\u0000)"},
      {"backslash", R"(a\nb)", 64, R"(a\\nb)"},
      {"UTF-8 kept", "caf\xc3\xa9 \xe5\x90\x8d \xf0\x9f\x98\x80", 64,
       "caf\xc3\xa9 \xe5\x90\x8d \xf0\x9f\x98\x80"},
      {"C1, separators and bidi controls", "\xc2\x85\xe2\x80\xa8\xe2\x80\xae\xe2\x81\xa6", 64,
       R"(\u0085\u2028\u202e\u2066)"},
      {"bytes that are not UTF-8", "a\xff\xc3(\xed\xa0\x80\xc0\xaf", 64, R"(a\xff\xc3(\xed\xa0\x80\xc0\xaf)"},
      {"truncated sequence at the end", "ab\xe5\x90", 64, R"(ab\xe5\x90)"},
      {"cut after the last whole character", "\xc3\xa9\xc3\xa9\xc3\xa9", 5, "\xc3\xa9\xc3\xa9..."},
      {"an escape is not split", "a\nb", 2, "a..."},
      {"exactly the limit", "abcd", 4, "abcd"},
      {"empty", "", 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(engine::PrintableText(c.text, c.maxBytes), c.printed);
  }
}

TEST(PrintableTextTest, AsciiCaseTouchesTheCapitalsAToZOnly) {
  struct Case {
    std::string text;
    std::string lower;
  };
  const Case cases[] = {
      {"Content-Length: 12", "content-length: 12"},
      {"@AZ[`az{", "@az[`az{"},                       // the neighbours of both ranges stay
      {"\xC3\x84rger \xC9", "\xC3\x84rger \xC9"},  // UTF-8 and other bytes stay
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(engine::LowerAscii(c.text), c.lower);
    EXPECT_TRUE(engine::EqualsIgnoringAsciiCase(c.text, c.lower));
  }
  EXPECT_FALSE(engine::EqualsIgnoringAsciiCase("ab", "abc"));
  EXPECT_FALSE(engine::EqualsIgnoringAsciiCase("\xC3\x84", "\xC3\xA4"));  // Ä and ä differ beyond ASCII
  // These two differ by 0x20, just as a letter pair does, so a compare that merely masks that bit
  // fails here.
  EXPECT_FALSE(engine::EqualsIgnoringAsciiCase("[", "{"));
}

}  // namespace
