/*
 * Pins down the text parsers and the collection helpers, largely through tables of inputs and
 * expected results. The number and flag parsers answer bad text with 0 or false, while HexToColor
 * throws. Many collection helpers take a pointer, so an absent collection can be passed; look-ups
 * then fall back to a default, whereas reading from an empty or absent queue throws. The tests
 * share no data and can run in any order.
 */
#include "core/CollectionExtensions.h"
#include "core/StringExtension.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using Ferrule::IEnumerableExtensions;

// --- StringExtension ---

TEST(ExtensionsTest, IsEmptyStringAndToBool) {
  EXPECT_TRUE(StringExtension::IsEmptyString(std::nullopt));
  EXPECT_TRUE(StringExtension::IsEmptyString(""));
  // The word "none" counts as empty in exactly this spelling; a single blank counts as text.
  EXPECT_TRUE(StringExtension::IsEmptyString("none"));
  EXPECT_FALSE(StringExtension::IsEmptyString("None"));
  EXPECT_FALSE(StringExtension::IsEmptyString(" "));
  // Surrounding white space and letter case are ignored, but the rest must be the whole word
  // "true". Other common spellings such as "1" or "yes" give false.
  const std::pair<std::optional<std::string_view>, bool> flags[] = {
      {"TRUE", true}, {" true\t", true}, {"True", true}, {"false", false},
      {"1", false},   {"yes", false},    {std::nullopt, false}, {"truex", false},
  };
  for (const auto& [text, expected] : flags) {
    SCOPED_TRACE(text.value_or("<absent>"));
    EXPECT_EQ(StringExtension::ToBool(text), expected);
  }
}

TEST(ExtensionsTest, IntegerParsingIsLenientAndNeverThrows) {
  // Commas are skipped after a digit but not in front. A fraction must be zero: "12.0" gives 12,
  // "12.5" gives 0 and is not rounded. One sign may stand before or after the digits, so "7-" is
  // -7 and "-7-" fails. The minimum is written as a subtraction because 2147483648 does not fit an
  // int.
  const std::pair<std::optional<std::string_view>, std::int32_t> cases[] = {
      {"1,234", 1234}, {"12.0", 12},  {"12.", 12},  {"12.5", 0},     {"abc", 0},  {"2147483648", 0},
      {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"  -7  ", -7}, {"7-", -7},
      {"+7", 7},       {"-7-", 0},    {",7", 0},    {"", 0},         {std::nullopt, 0}, {"1e3", 0},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text.value_or("<absent>"));
    EXPECT_EQ(StringExtension::ToInt(text), expected);
  }
  // Width and sign of each type.
  EXPECT_EQ(StringExtension::ToByte("255"), 255);
  // One step outside the range gives 0, neither wrapped nor clamped to 255; the same holds for 128
  // as a signed byte and -1 as an unsigned short.
  EXPECT_EQ(StringExtension::ToByte("256"), 0);
  EXPECT_EQ(StringExtension::ToByte("1,2"), 0);  // decimal digits only
  EXPECT_EQ(StringExtension::ToSbyte("-128"), -128);
  EXPECT_EQ(StringExtension::ToSbyte("128"), 0);
  EXPECT_EQ(StringExtension::ToShort("-32,768"), -32768);
  EXPECT_EQ(StringExtension::ToUShort("-1"), 0);
  EXPECT_EQ(StringExtension::ToUInt("4,294,967,295"), 4294967295u);
  // The magnitude of the minimum is one more than the largest positive value, so a parser that
  // reads the digits as positive and negates afterwards would fail here.
  EXPECT_EQ(StringExtension::ToLong("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(StringExtension::ToULong("18446744073709551616"), 0u);
}

TEST(ExtensionsTest, FloatingPointParsing) {
  EXPECT_FLOAT_EQ(StringExtension::ToFloat(" -1.5e2 "), -150.0f);
  EXPECT_EQ(StringExtension::ToFloat("1,000.5"), 0.0f);  // no thousands separators
  EXPECT_EQ(StringExtension::ToFloat("1e39"), 0.0f);     // beyond the range
  EXPECT_EQ(StringExtension::ToFloat("x"), 0.0f);
  const std::pair<std::string_view, double> cases[] = {
      {"1,000.5", 1000.5}, {"(12.5)", -12.5}, {"12.5-", -12.5}, {"\u00A4 3.25", 3.25},
      {"-2e-3", -0.002},   {"1e400", 0.0},    {"0x10", 0.0},    {"(-1)", 0.0},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_DOUBLE_EQ(StringExtension::ToDouble(text), expected);
  }
  // Infinity is reached by its name, in contrast to the overflowing "1e400".
  EXPECT_TRUE(std::isinf(StringExtension::ToDouble("-Infinity")));
}

TEST(ExtensionsTest, HexToColorReadsPairsAndFailsOnANumberSign) {
  const engine::Color translucentRed = StringExtension::HexToColor("FF000080");
  // The fourth pair is the alpha value: hexadecimal 80 is 128, hence 128 / 255, about 0.5.
  EXPECT_EQ(translucentRed, (engine::Color{1, 0, 0, 128.0f / 255.0f}));
  EXPECT_EQ(StringExtension::HexToColor("00FF00"), (engine::Color{0, 1, 0, 1}));
  EXPECT_EQ(StringExtension::HexToColor("0000ff7"), (engine::Color{0, 0, 1, 1}));  // seven: no alpha
  // The number sign shifts the pairs, so "#F" is read as the first one and fails. The last entry
  // shows that a complete fourth pair is checked like the others.
  for (const char* bad : {"#FF0000", "FF00", "GG0000", "FF0000GG"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(StringExtension::HexToColor(bad), std::invalid_argument);
  }
}

// --- sequences ---

TEST(ExtensionsTest, SelectIndexOfAndDumpsOfSequences) {
  const std::vector<int> values{3, 8, 5, 8};
  const auto even = [](const int& v) { return v % 2 == 0; };
  EXPECT_EQ(IEnumerableExtensions::Select(values, even), (std::vector<int>{8, 8}));
  // No predicate means no filter for Select, whereas IndexOfEx finds nothing without one and
  // returns -1.
  EXPECT_EQ(IEnumerableExtensions::Select(values, nullptr), values);
  EXPECT_EQ(IEnumerableExtensions::Select(values, even, [](const int& v) { return std::to_string(v); }),
            (std::vector<std::string>{"8", "8"}));
  EXPECT_EQ(IEnumerableExtensions::ToHashSet(&values), (std::unordered_set<int>{3, 5, 8}));
  // The cast gives the null pointer a type from which the template arguments can be deduced.
  EXPECT_TRUE(IEnumerableExtensions::ToHashSet(static_cast<const std::vector<int>*>(nullptr)).empty());
  // The value 8 stands at 1 and 3; the first position is returned.
  EXPECT_EQ(IEnumerableExtensions::IndexOfEx(values, 8), 1);
  EXPECT_EQ(IEnumerableExtensions::IndexOfEx(values, 4), -1);
  EXPECT_EQ(IEnumerableExtensions::IndexOfEx(std::vector<int>{}, 4), -1);
  EXPECT_EQ(IEnumerableExtensions::IndexOfEx(values, even), 1);
  EXPECT_EQ(IEnumerableExtensions::IndexOfEx(values, nullptr), -1);
  EXPECT_TRUE(IEnumerableExtensions::CheckContains(values, 5));
  EXPECT_FALSE(IEnumerableExtensions::CheckContains(values, 6));

  const std::list<int> twoElements{1, 2};
  // The last element is followed by a comma too, so the text has the same shape for any length.
  EXPECT_EQ(IEnumerableExtensions::ToStringEx(&twoElements, "n"), "n = {\n\t1,\n\t2,\n}");
  EXPECT_EQ(IEnumerableExtensions::ToStringEx(static_cast<const std::list<int>*>(nullptr), "n"), "n = {\n}");
  EXPECT_EQ(IEnumerableExtensions::ToStringEx(&twoElements, "n", [](const int& v) { return std::string(v, '*'); }),
            "n = {\n\t*,\n\t**,\n}");
}

TEST(ExtensionsTest, ListsAsQueuesAndStacks) {
  std::vector<int> list;
  // Written out with try and catch because the message is compared as well; ADD_FAILURE covers the
  // case that nothing is thrown.
  try {
    ListExtension::Dequeue(&list);
    ADD_FAILURE() << "no error";
  } catch (const InvalidOperationError& error) {
    EXPECT_STREQ(error.what(), "The Queue is empty.");
  }
  EXPECT_THROW(ListExtension::QueuePeek<int>(nullptr), InvalidOperationError);
  try {
    ListExtension::StackPeek(&list);
    ADD_FAILURE() << "no error";
  } catch (const InvalidOperationError& error) {
    EXPECT_STREQ(error.what(), "The Stack is empty.");
  }
  ListExtension::Push<int>(nullptr, 1);  // nothing for an absent list
  // Push and Enqueue both append, giving 1, 2, 3. Pop then takes 3 from the back and Dequeue takes
  // 1 from the front, which leaves 2.
  ListExtension::Push(&list, 1);
  ListExtension::Enqueue(&list, 2);
  ListExtension::Push(&list, 3);
  EXPECT_EQ(ListExtension::Pop(&list), 3);
  EXPECT_EQ(ListExtension::QueuePeek(&list), 1);
  EXPECT_EQ(ListExtension::Dequeue(&list), 1);
  EXPECT_EQ(ListExtension::StackPeek(&list), 2);
  EXPECT_EQ(list, std::vector<int>{2});
  std::vector<int> target{1};
  // The addresses are compared to show that the target itself is extended and returned, not a
  // copy.
  EXPECT_EQ(&Ferrule::ListExtensions::Append(target, std::list<int>{2, 3}), &target);
  EXPECT_EQ(target, (std::vector<int>{1, 2, 3}));
}

// --- maps, linked lists, arrays ---

TEST(ExtensionsTest, ReverseLookUpFindsTheLastMatchAndRemovesOnlyIt) {
  std::map<int, std::string> map{{1, "x"}, {2, "x"}, {3, "y"}};
  // Keys 1 and 2 both hold "x", and the later one in map order wins. RemoveByValue picks the same
  // entry, so key 1 survives.
  EXPECT_EQ(DictionaryExtensions::FindKeyByValue(map, "x"), 2);
  // A missing value yields the default key 0, which a caller cannot tell from a real key 0.
  EXPECT_EQ(DictionaryExtensions::FindKeyByValue(map, "z"), 0);
  EXPECT_TRUE(DictionaryExtensions::RemoveByValue(map, "x"));
  EXPECT_EQ(map, (std::map<int, std::string>{{1, "x"}, {3, "y"}}));
  EXPECT_FALSE(DictionaryExtensions::RemoveByValue(map, "z"));
  EXPECT_EQ(Ferrule::DictionaryExtensions::GetDefault(&map, 3, std::string("d")), "y");
  EXPECT_EQ(Ferrule::DictionaryExtensions::GetDefault(&map, 9, std::string("d")), "d");
  EXPECT_EQ(Ferrule::DictionaryExtensions::GetDefault(static_cast<const std::map<int, std::string>*>(nullptr), 3,
                                                      std::string("d")),
            "d");
  EXPECT_EQ(Ferrule::DictionaryExtensions::GetValue(map, 9), "");
}

TEST(ExtensionsTest, RemoveAllTakesAdjacentMatchesOneAfterTheOther) {
  // Matches stand next to each other and at both ends. A loop that stepped past the node after an
  // erased one would leave 4 and 8 behind.
  std::list<int> list{2, 4, 1, 6, 8, 3, 10};
  LinkedListExtensions::RemoveAll(list, [](int v) { return v % 2 == 0; });
  EXPECT_EQ(list, (std::list<int>{1, 3}));
}

TEST(ExtensionsTest, ArrayHelpers) {
  using Ferrule::ArrayExtensions;
  const std::vector<int> array{1, 2, 3};
  EXPECT_EQ(ArrayExtensions::ToList(array), array);
  // The input is const and stays unchanged; the result is a new vector, unlike the list version,
  // which extends its target.
  EXPECT_EQ(ArrayExtensions::Append(array, 4), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(ArrayExtensions::AppendEnumerable(array, std::list<int>{4, 5}), (std::vector<int>{1, 2, 3, 4, 5}));
  // Index 2 is the last valid one for three elements; -1 and 3 lie just outside and give -9, a
  // value the array does not contain.
  const std::pair<std::int32_t, int> lookups[] = {{0, 1}, {2, 3}, {-1, -9}, {3, -9}};
  for (const auto& [index, expected] : lookups) {
    SCOPED_TRACE(index);
    EXPECT_EQ(ArrayExtensions::GetWithDefault(array, index, -9), expected);
  }
  EXPECT_EQ(ArrayExtensions::GetWithDefault(std::vector<int>{}, 0, -9), -9);
}

}  // namespace
