#include "core/MaskWord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using BrindleCore::MaskWord;

// The filter is process-wide and only grows, so every case below stores words of letters
// that no other case uses as a word's letters; "x" and "z" start no word anywhere.
struct FilterCase {
  const char* name;
  std::vector<std::string> words;  // stored in this order
  std::string text;
  char16_t mask;
  std::string formatted;
  bool clean;  // the expected Check
};

TEST(MaskWordTest, ChecksAndMasksLikeTheTable) {
  const std::vector<FilterCase> cases = {
      {"longest word starting at a position wins", {"ab", "abc"}, "xabcx", u'*', "x***x", false},
      {"shorter word masked when the longer one breaks off", {}, "xabdx", u'*', "x**dx", false},
      {"a prefix alone is no word", {"uvw"}, "uv", u'*', "uv", true},
      {"a prefix running into the end of the text", {}, "xuv", u'*', "xuv", true},
      {"a failed extension does not skip the next start", {"rst"}, "rsrst", u'*', "rs***", false},
      {"storing the shorter word second makes it a word", {"ghi", "gh"}, "xghx", u'*', "x**x", false},
      {"storing the longer word second keeps the shorter one", {"jk", "jkl"}, "jkx", u'*', "**x", false},
      {"letter case is ignored, kept where not masked", {"Mop"}, "MOPx mop mOp Xz", u'*',
       "***x *** *** Xz", false},
      {"words inside longer words", {"nan"}, "banana", u'*', "ba***a", false},
      {"no character masked twice, scan resumes after a match", {"tot"}, "tototot", u'*', "***o***", false},
      {"each matched character becomes one mask character", {"qy"}, "xqyqx", u'#', "x##qx", false},
      {"empty text", {}, "", u'*', "", true},
      {"the empty word never matches", {""}, "xz", u'*', "xz", true},
      // Lengths count UTF-16 code units: a BMP letter is one unit, an emoji two.
      {"non-ASCII letters lower-case too", {"Ärger"}, "xäRGERx", u'*', "x*****x", false},
      {"a character outside the BMP is two units", {"\U0001F600"}, "x\U0001F600z", u'*', "x**z", false},
      {"non-ASCII mask character", {"kk"}, "xkkz", u'\u00B7', "x\u00B7\u00B7z", false},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    MaskWord::SetWords(c.words);
    EXPECT_EQ(MaskWord::Check(c.text), c.clean);
    EXPECT_EQ(MaskWord::Format(c.text, c.mask), c.formatted);
  }
}

TEST(MaskWordTest, FormatMasksWithStarsByDefault) {
  MaskWord::SetWord("Wee");
  EXPECT_EQ(MaskWord::Format("xWEEz"), "x***z");
}

TEST(MaskWordTest, WordAddedLaterAppliesToLaterCalls) {
  // The filter is process-wide and words cannot be taken out again, so every run of this
  // test adds a word of its own.
  static int run = 0;
  const std::string word = std::string("q") + static_cast<char>('a' + run++ % 26) + "q";
  const std::string text = "x" + word + "z";
  EXPECT_TRUE(MaskWord::Check(text));
  MaskWord::SetWord(word);
  EXPECT_FALSE(MaskWord::Check(text));
  EXPECT_EQ(MaskWord::Format(text), "x" + std::string(word.size(), '*') + "z");
}

TEST(MaskWordTest, InvalidUtf8ReadsAsReplacementCharacter) {
  // A stray continuation byte is one U+FFFD: one code unit, masked as one.
  MaskWord::SetWord("\xEF\xBF\xBD");
  EXPECT_EQ(MaskWord::Format("x\x80z"), "x*z");
}

}  // namespace
