/*
 * Tests a mixed set of general helpers: text and number formatting, player id display, digests,
 * query strings, weighted random choice, array helpers, and those that touch the engine,
 * preferences or files. Pure helpers are checked with tables in plain tests, while the rest use a
 * runtime fixture that supplies scene, frames and a temporary folder. Random helpers are tested by
 * repeated draws, with counts high enough that a chance failure is practically impossible. Failure
 * behaviour differs by helper and is pinned here: some throw, some return a default, and file
 * loading gives empty text with a warning.
 */
#include "core/Base64.h"
#include "core/CipherErrors.h"
#include "core/Format.h"
#include "core/Sha1.h"
#include "core/Utils.h"
#include "engine/Animator.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"
#include "vendor/AdvertisingId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

using BrindleCore::Utils;

// --- texts and numbers ---

TEST(GeneralHelpersTest, NumberSizeAndLevelTexts) {
  // Sizes at or below zero collapse to 0K, and anything smaller than a megabyte is given in K: 100
  // / 1024 is about 0.098, shown as 0.1K. The level text is the remainder by 100 without padding,
  // so 1203 gives 3, not 03. The remainder keeps the sign of its operand, hence -3 for -1203.
  const std::pair<std::string, std::string> cases[] = {
      {Utils::FormatSize(0), "0K"},
      {Utils::FormatSize(-5), "0K"},
      {Utils::FormatSize(100), "0.1K"},
      {Utils::FormatSize(102.4f), "0.1K"},
      {Utils::FormatSize(1024), "1.0K"},
      {Utils::FormatSize(1536), "1.5K"},
      {Utils::FormatSize(1048576), "1.0M"},
      {Utils::FormatNumber(std::int64_t{1234567}), "1,234,567"},
      {Utils::FormatNumber(std::int64_t{-1000}), "-1,000"},
      {Utils::FormatNumber(1234.6f), "1,235"},
      {Utils::FormatMoney(1234.5f), "$1,234.50"},
      {Utils::GetLevelDisplay(1203), "3"},
      {Utils::GetLevelDisplay(1250), "50"},
      {Utils::GetLevelDisplay(-1203), "-3"},
  };
  for (const auto& [actual, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(actual, expected);
  }
}

TEST(GeneralHelpersTest, ValidateDropsOtherCategoryCharactersCountedAsUtf16Units) {
  // Removed characters leave no replacement, so the words around a tab or line break run together.
  // Ordinary letters outside ASCII stay. The emoji goes because it is judged as two surrogate
  // units, not as one symbol, and bytes that are not valid UTF-8 vanish as well.
  const std::pair<const char*, const char*> cases[] = {
      {"plain text", "plain text"},
      {"tab\tand\nline", "tabandline"},
      {"a\u0085b\u007F", "ab"},                 // C1 control, delete
      {"zero\u200Bwidth\uFEFF", "zerowidth"},   // format characters
      {"pri\uE000vate", "private"},             // private use
      {"non\uFFFFchar", "nonchar"},             // non-character
      {"emoji \U0001F600!", "emoji !"},         // a surrogate pair: both units go
      {"caf\u00E9 \u4E2D\u6587", "caf\u00E9 \u4E2D\u6587"},
      {"bad\xFF\xC0utf8", "badutf8"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(Utils::Validate(input), expected);
  }
}

TEST(GeneralHelpersTest, PlayerIdDisplayFormRoundTripsAndRejectsNonHex) {
  // The id ~offset + 1 is the two's complement negative of the offset, so adding the offset gives
  // exactly 0 modulo 2^64. Together with 0 and the largest id, this covers both sides of the wrap.
  for (const std::uint64_t id : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{123456789},
                                 Utils::kPlayerIdDisplayOffset, ~Utils::kPlayerIdDisplayOffset + 1,
                                 std::numeric_limits<std::uint64_t>::max()}) {
    SCOPED_TRACE(id);
    const std::string text = Utils::PlayerIdToString(id);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
    // Leading zeros are not written, so the length of the text varies with the id. Code that
    // stores or compares these texts cannot assume sixteen digits.
    EXPECT_TRUE(text == "0" || text.front() != '0') << text;
    EXPECT_EQ(Utils::StringToPlayerId(text), id);
    std::string upper = text;
    // The display form is lower case, but a player may type it in capitals, and parsing must give
    // the same id.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    EXPECT_EQ(Utils::StringToPlayerId(upper), id);
  }
  // The offset wraps: the id that lands on 0 is shown as "0".
  EXPECT_EQ(Utils::PlayerIdToString(~Utils::kPlayerIdDisplayOffset + 1), "0");
  // Parsing is strict: signs, a 0x prefix and blanks are refused, although common library
  // conversions accept them. The last entry has seventeen hex digits, one more than 64 bits can
  // hold.
  for (const char* bad : {"", "xyz", "-1", "+1", "0x1f", " 1f", "1f ", "11111111111111111"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Utils::StringToPlayerId(bad), BrindleCore::FormatError);
  }
}

TEST(GeneralHelpersTest, DigestsMatchKnownVectorsAndMd5SeesAsciiOfUtf16Units) {
  EXPECT_EQ(Utils::GetMD5Hash(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(Utils::GetMD5Hash("abc"), "900150983CD24FB0D6963F7D28E17F72");
  // Characters outside ASCII become ? before hashing, one for each UTF-16 unit, so the emoji
  // counts as two. Different texts can therefore share an MD5 digest here, which rules it out as a
  // unique key for such text.
  EXPECT_EQ(Utils::GetMD5Hash("a\u00E9"), Utils::GetMD5Hash("a?"));
  EXPECT_EQ(Utils::GetMD5Hash("\U0001F600"), Utils::GetMD5Hash("??"));
  EXPECT_EQ(Sha1::HashEx("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // The same twenty digest bytes as in the line above, written in Base64 instead of lower-case
  // hex. The MD5 helper writes upper-case hex, so digests from the two cannot be compared by
  // letter case.
  EXPECT_EQ(Sha1::Hash("abc"), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
  EXPECT_EQ(Sha1::HashEx(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  // SHA-1 takes the UTF-8 bytes themselves.
  EXPECT_NE(Sha1::HashEx("a\u00E9"), Sha1::HashEx("a?"));
}

TEST(GeneralHelpersTest, ConvertJsonStringIndentsByFourAndKeepsEmptyOrNullText) {
  // Members keep their order, empty objects and arrays stay on one line, and 2.0 keeps its
  // fraction instead of turning into an integer.
  EXPECT_EQ(Utils::ConvertJsonString(R"({"a":1,"b":[true,"x\"y"],"c":{},"d":[],"e":1.5,"f":2.0,"g":null})"),
            "{\n"
            "    \"a\": 1,\n"
            "    \"b\": [\n"
            "        true,\n"
            "        \"x\\\"y\"\n"
            "    ],\n"
            "    \"c\": {},\n"
            "    \"d\": [],\n"
            "    \"e\": 1.5,\n"
            "    \"f\": 2.0,\n"
            "    \"g\": null\n"
            "}");
  // Blank text and null come back exactly as given, without an exception, so a caller cannot take
  // a normal return as proof that the input was a JSON object.
  for (const char* same : {"", "  ", "null"}) {
    SCOPED_TRACE(same);
    EXPECT_EQ(Utils::ConvertJsonString(same), same);
  }
  for (const char* bad : {"{", "not json", "[1,]"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Utils::ConvertJsonString(bad), std::runtime_error);
  }
}

TEST(GeneralHelpersTest, ParseQueryStringSplitsPiecesWithoutDecoding) {
  using Entry = BrindleCore::NameValueCollection::Entry;
  struct Case {
    const char* input;
    std::vector<Entry> expected;
  };
  // Everything up to the first ? is dropped, and without one the whole text is the query. A piece
  // has a value only if it splits at = into exactly two parts, so both b and c=2=3 end up with an
  // empty one. An empty piece still counts: a=1&&=v gives the empty name the values "" and "v".
  // Percent escapes are left as they are.
  const Case cases[] = {
      {"brindle://open?a=1&b&c=2=3", {{"a", {"1"}}, {"b", {""}}, {"c", {""}}}},
      {"x=%20y&x=2", {{"x", {"%20y", "2"}}}},
      {"p?q?r=1", {{"q?r", {"1"}}}},
      {"a=1&&=v", {{"a", {"1"}}, {"", {"", "v"}}}},
      {"", {{"", {""}}}},
      // Names ignore case and keep the spelling of their first piece.
      {"a=1&A=2&b=3", {{"a", {"1", "2"}}, {"b", {"3"}}}},
      {"Route=x&ROUTE=y&route", {{"Route", {"x", "y", ""}}}},
      {"\xC3\x89t\xC3\xA9=1&\xC3\xA9T\xC3\x89=2", {{"\xC3\x89t\xC3\xA9", {"1", "2"}}}},  // Été, éTÉ
      // Bytes that are not UTF-8 compare exactly, though both would read as U+FFFD.
      {"\xFF=1&\xFE=2", {{"\xFF", {"1"}}, {"\xFE", {"2"}}}},
      {"%c3%a9=1&%C3%A9=2", {{"%c3%a9", {"1", "2"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Utils::ParseQueryString(c.input).Entries(), c.expected);
  }

  struct Lookup {
    const char* input;
    const char* name;
    std::optional<std::string> value;
  };
  // Several values under one name are joined with a comma, so a value that itself contains a comma
  // cannot be told apart through Get. An absent name gives no value rather than empty text. Case
  // is folded for accented letters too, but the accent still matters, and a prefix such as a does
  // not match ab.
  const Lookup lookups[] = {
      {"?b=1", "B", "1"},
      {"?B=1&b=2", "b", "1,2"},
      {"?ab=1", "aB", "1"},
      {"?ab=1", "a", std::nullopt},
      {"?\xC3\xA9=1", "\xC3\x89", "1"},
      {"?\xC3\xA9=1", "e", std::nullopt},
  };
  for (const Lookup& c : lookups) {
    SCOPED_TRACE(std::string(c.input) + " " + c.name);
    EXPECT_EQ(Utils::ParseQueryString(c.input).Get(c.name), c.value);
  }
}

TEST(GeneralHelpersTest, IsDiskFullKnowsOnlyTheTwoDiskFullCodes) {
  // Takes the error by value with its concrete type, which make_exception_ptr stores. Passing it
  // as a base reference would slice it and lose the error code.
  const auto make = [](auto error) { return std::make_exception_ptr(error); };
  // The decision rests on the code, not on the message: a runtime_error that says disk full is not
  // recognised. Both error categories are covered, as is filesystem_error, which derives from
  // system_error. A null exception pointer gives false.
  const std::pair<std::exception_ptr, bool> cases[] = {
      {make(std::system_error(ENOSPC, std::generic_category())), true},
      {make(std::system_error(EDQUOT, std::system_category())), true},
      {make(std::filesystem::filesystem_error("write", std::make_error_code(std::errc::no_space_on_device))), true},
      {make(std::system_error(EACCES, std::generic_category())), false},
      {make(std::runtime_error("disk full")), false},
      {std::exception_ptr(), false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Utils::IsDiskFull(cases[i].first), cases[i].second);
  }
}

// --- random choices ---

TEST(GeneralHelpersTest, RandomByWeightEdgeCasesAndNeverAZeroWeight) {
  // A map returns the chosen key and an array the chosen index. When no weight is positive, the
  // map falls back to its last key, here 9, and the array to index 0. Empty input also gives 0,
  // which a caller cannot tell from a real choice.
  EXPECT_EQ(Utils::RandomByWeight(std::map<std::int32_t, std::int32_t>{{4, 0}, {7, 0}, {9, 0}}), 9);
  EXPECT_EQ(Utils::RandomByWeight(std::map<std::int32_t, std::int32_t>{}), 0);
  EXPECT_EQ(Utils::RandomByWeight(std::vector<std::int32_t>{0, 0, 0}), 0);
  EXPECT_EQ(Utils::RandomByWeight(std::vector<std::int32_t>{}), 0);
  const std::int32_t array[] = {0, 3, 0, 1};
  const std::map<std::int32_t, std::int32_t> ids{{1, 0}, {2, 3}, {3, 0}, {4, 1}};
  std::set<std::int32_t> seenIds;
  std::set<std::int32_t> seenIndexes;
  // The weights add up to 4, so the rarer choice comes up in a quarter of the draws. Missing it
  // 400 times in a row has a chance of about 10^-50, so the test does not fail at random.
  for (int i = 0; i < 400; ++i) {
    seenIds.insert(Utils::RandomByWeight(ids));
    seenIndexes.insert(Utils::RandomByWeight(array));
  }
  EXPECT_EQ(seenIds, (std::set<std::int32_t>{2, 4}));
  EXPECT_EQ(seenIndexes, (std::set<std::int32_t>{1, 3}));
}

TEST(GeneralHelpersTest, GetRandomListHoldsEachValueOnce) {
  // Both bounds are included, so equal bounds give one value and 5 to 9 gives five. Reversed
  // bounds give an empty list, not an error.
  EXPECT_EQ(Utils::GetRandomList(0, 0), std::vector<std::int32_t>{0});
  EXPECT_TRUE(Utils::GetRandomList(3, 1).empty());
  std::vector<std::int32_t> list = Utils::GetRandomList(5, 9);
  // Sorting removes the random order, so the comparison shows that no value is missing, repeated
  // or out of range.
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::int32_t>{5, 6, 7, 8, 9}));
  std::vector<std::int32_t> negative = Utils::GetRandomList(-2, 1);
  std::sort(negative.begin(), negative.end());
  EXPECT_EQ(negative, (std::vector<std::int32_t>{-2, -1, 0, 1}));
}

TEST(GeneralHelpersTest, GetRandomListIsAUniformShuffle) {
  // Two elements: both orders appear (a shuffle that never picks the last index always
  // reverses them).
  std::set<std::vector<std::int32_t>> orders;
  // Stops as soon as both orders have been seen. With a fair shuffle, 200 draws of the same order
  // have a chance of 2^-199.
  for (int i = 0; i < 200 && orders.size() < 2; ++i) orders.insert(Utils::GetRandomList(1, 2));
  EXPECT_EQ(orders.size(), 2u);

  // Five elements: every value lands at every position about equally often. Expected 1000
  // per cell; the bounds are more than ten standard deviations wide, while the biased
  // shuffle leaves the last value at the last position never.
  constexpr int kDraws = 5000;
  int counts[5][5] = {};
  for (int i = 0; i < kDraws; ++i) {
    const std::vector<std::int32_t> list = Utils::GetRandomList(0, 4);
    // The values 0 to 4 serve directly as row indexes, which is why the list is drawn from 0.
    // Another range would need an offset here.
    for (std::size_t p = 0; p < list.size(); ++p) ++counts[list[p]][p];
  }
  for (int value = 0; value < 5; ++value) {
    for (int position = 0; position < 5; ++position) {
      SCOPED_TRACE(testing::Message() << "value " << value << " at " << position);
      // Each value has a one in five chance for each position, so 5000 draws give 1000 on average
      // with a standard deviation of about 28. The allowed distance of 300 covers normal scatter
      // but catches a skewed shuffle.
      EXPECT_GT(counts[value][position], 700);
      EXPECT_LT(counts[value][position], 1300);
    }
  }
}

// --- arrays ---

TEST(GeneralHelpersTest, ArrayHelpers) {
  const std::vector<int> values{4, 7, 9};
  // The source is const, so the addition has to arrive in a new vector; a caller that ignores the
  // result has added nothing.
  EXPECT_EQ(Utils::ArrayAdd(values, 1), (std::vector<int>{4, 7, 9, 1}));
  EXPECT_EQ(Utils::ArrayAdd(std::vector<int>{}, 1), std::vector<int>{1});
  const auto odd = [](const int& v) { return v % 2 == 1; };
  // Both 7 and 9 are odd, so this also shows that the search stops at the first match.
  EXPECT_EQ(Utils::ArrayFind(values, odd), 7);
  EXPECT_EQ(Utils::ArrayFindIndex(values, odd), 1);
  // No match gives a default-constructed element: 0 here and empty text for strings. Where such a
  // value can be a genuine element, ArrayFindIndex is the clear answer, because it returns -1.
  EXPECT_EQ(Utils::ArrayFind(values, [](const int& v) { return v > 100; }), 0);
  EXPECT_EQ(Utils::ArrayFindIndex(std::vector<int>{}, odd), -1);
  EXPECT_EQ(Utils::ArrayFind(std::vector<std::string>{"a"}, [](const std::string& s) { return s == "b"; }), "");
  EXPECT_EQ(Utils::ArrayToString(values), "4,7,9");
  // An empty optional contributes no text but keeps its comma, so the positions of the other
  // elements can still be counted.
  EXPECT_EQ(Utils::ArrayToString(std::vector<std::optional<int>>{1, std::nullopt, 3}), "1,,3");
  EXPECT_EQ(Utils::ArrayToString(std::vector<int>{}), "");
}

// --- engine and storage ---

class GeneralHelpersRuntimeTest : public testsupport::RuntimeTest {};

// Shortest distance between two angles in degrees, in the range 0 to 180. Whole turns are removed
// first, and the minimum picks the shorter way round: 359.5 and 0 are 0.5 apart, not 359.5.
// Without this, a yaw read back just below 360 would fail against an expected 0.
float AngleDistance(float a, float b) {
  const float d = std::fmod(std::fabs(a - b), 360.0f);
  return std::min(d, 360.0f - d);
}

// The boundaries themselves (45, 135, ...) are left out: the yaw is read back from a
// quaternion and may land a hair either side of them.
TEST_F(GeneralHelpersRuntimeTest, AmendBuildingRotationSnapsYawToAQuarterTurn) {
  // The yaw goes to the nearest quarter turn after whole turns are removed: -100 is the same as
  // 260 and becomes 270, 725 is 5 and becomes 0, and 316 is closer to 360 than to 270, so it
  // becomes 0.
  const std::pair<float, float> cases[] = {{-30, 0},  {100, 90},  {316, 0},    {44, 0},  {46, 90},
                                           {134, 90}, {200, 180}, {-100, 270}, {314, 270}, {725, 0}};
  engine::SceneNode* building = engine::SceneNode::Create("Building");
  for (const auto& [yaw, snapped] : cases) {
    SCOPED_TRACE(yaw);
    // Tilt and roll get non-zero values so that the checks below can show that they survive; a
    // helper that rebuilt the rotation from the yaw alone would lose them.
    building->SetLocalEulerAngles({10, yaw, 20});
    Utils::AmendBuildingRotation(*building);
    const engine::Vector3 euler = building->LocalEulerAngles();
    EXPECT_LT(AngleDistance(euler.y, snapped), 0.01f);
    EXPECT_LT(AngleDistance(euler.x, 10), 0.01f);
    EXPECT_LT(AngleDistance(euler.z, 20), 0.01f);
  }
}

TEST_F(GeneralHelpersRuntimeTest, JumpToAnimationPlaysTheStateOnTheLayerFromTheTime) {
  engine::SceneNode* node = engine::SceneNode::Create("Actor");
  auto* animator = node->AddComponent<engine::Animator>();
  Utils::JumpToAnimation(*animator, "Walk", 0.25f, 1);
  ASSERT_EQ(animator->PlayCalls().size(), 1u);
  // The helper takes the time before the layer, while the recorded call lists the layer before the
  // time. Giving them different values, 1 and 0.25, exposes a mix-up.
  EXPECT_EQ(animator->PlayCalls()[0], (engine::Animator::PlayCall{"Walk", 1, 0.25f}));
}

TEST_F(GeneralHelpersRuntimeTest, AdvertisingIdComesFromThePlatformServiceOnALaterFrame) {
  struct Answer {
    std::string id;
    bool tracking;
    std::string error;
  };
  std::vector<Answer> answers;
  // The strings are copied into answers, as the references are only relied on during the callback.
  // answers itself is captured by reference and has to outlive the Step that delivers.
  const auto record = [&answers](const std::string& id, bool tracking, const std::string& error) {
    answers.push_back({id, tracking, error});
  };
  vendor::AdvertisingId::SetAnswer({"", false, "service unavailable"});
  Utils::GetADIDByPlatformAsync(record);
  // Callers may count on their own code after the request running before the callback. An answer
  // given inside the call would break that order, even when the service fails at once.
  EXPECT_TRUE(answers.empty());  // never inside the call
  Step(1, 0.02f);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].id, "");
  EXPECT_FALSE(answers[0].tracking);
  // A failure arrives through the same callback, with an empty id and the error text filled in, so
  // the caller has to look at the error before using the id.
  EXPECT_EQ(answers[0].error, "service unavailable");

  vendor::AdvertisingId::SetAnswer({"ad-1", true, ""});
  Utils::GetADIDByPlatformAsync(record);
  Step(1, 0.02f);
  // The prepared answer belongs to the service class, not to this test, so it is reset after use
  // to keep it from reaching whatever runs next.
  vendor::AdvertisingId::SetAnswer({});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].id, "ad-1");
  EXPECT_TRUE(answers[1].tracking);
  EXPECT_EQ(answers[1].error, "");
}

TEST_F(GeneralHelpersRuntimeTest, SaveToLocalStoresEncipheredTextThatReadFromLocalReturns) {
  const std::string text = "{\"ads\":[1,2],\"name\":\"caf\u00E9\"}";
  EXPECT_TRUE(Utils::SaveToLocal("AdCache", text));
  const std::string stored = engine::Prefs().GetString("AdCache");
  // A readable key name in the stored text would mean that the JSON was saved without being
  // enciphered.
  EXPECT_EQ(stored.find("ads"), std::string::npos);
  // Decoded from Base64, the stored text must be a whole number of 16-byte cipher blocks, whatever
  // the length of the input.
  EXPECT_EQ(BrindleCore::Base64Decode(stored).size() % 16, 0u);
  EXPECT_EQ(Utils::ReadFromLocal("AdCache", "default"), text);
  // The default is for a missing key only. The next test shows that a value which is present but
  // damaged throws instead.
  EXPECT_EQ(Utils::ReadFromLocal("Missing", "default"), "default");
}

TEST_F(GeneralHelpersRuntimeTest, LocalDataFailuresStoreNothingAndLeaveTheValue) {
  // Empty text is refused before anything is written, so the key does not come into being. Callers
  // that want to clear an entry cannot do it by saving an empty string.
  EXPECT_THROW((void)Utils::SaveToLocal("Empty", ""), BrindleCore::ArgumentError);
  EXPECT_FALSE(engine::Prefs().HasKey("Empty"));

  // Each value fails at a different stage. The first is not Base64 at all. The second decodes to
  // 16 bytes, one full block, so it passes the decoding and fails only when it is deciphered.
  const std::pair<const char*, bool> damaged[] = {{"not base64!", true}, {"AAAAAAAAAAAAAAAAAAAAAA==", false}};
  for (const auto& [value, base64Fault] : damaged) {
    SCOPED_TRACE(value);
    engine::Prefs().SetString("Damaged", value);
    if (base64Fault) {
      EXPECT_THROW(Utils::ReadFromLocal("Damaged", ""), BrindleCore::Base64FormatError);
    } else {
      EXPECT_THROW(Utils::ReadFromLocal("Damaged", ""), BrindleCore::CryptographicError);
    }
    // A failed read must not delete or overwrite the entry; the caller decides what becomes of it.
    EXPECT_EQ(engine::Prefs().GetString("Damaged"), value);
  }
}

TEST_F(GeneralHelpersRuntimeTest, WWWLoadTextReadsFilesAndGivesEmptyTextOnEveryFailure) {
  const std::filesystem::path file = Temp() / "a b.txt";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read. Binary mode keeps the line break as one byte on each platform, so the
  // texts compare equal.
  std::ofstream(file, std::ios::binary) << "line 1\nline 2";
  EXPECT_EQ(Utils::WWWLoadText(file.string()), "line 1\nline 2");
  // Percent escapes are decoded in a file URL, so %20 finds the name with a blank. The next line
  // shows that the scheme ignores case and that an unescaped blank works as well.
  EXPECT_EQ(Utils::WWWLoadText("file://" + (Temp() / "a%20b.txt").string()), "line 1\nline 2");
  EXPECT_EQ(Utils::WWWLoadText("FILE://" + file.string()), "line 1\nline 2");

  // A missing file, a directory, two web addresses that cannot answer and an unsupported scheme.
  // The result is the same empty text that an empty file would give, so the warning is what
  // reveals the failure.
  const std::string failures[] = {(Temp() / "missing.txt").string(), Temp().Path().string(),
                                  "http://127.0.0.1:1/a.txt", "https://example.invalid/a", "ftp://host/a"};
  for (const std::string& name : failures) {
    SCOPED_TRACE(name);
    // Created anew for each name, so a warning from an earlier failure cannot satisfy the check
    // for this one.
    testsupport::CapturingLogSink sink(false);
    EXPECT_EQ(Utils::WWWLoadText(name), "");
    EXPECT_TRUE(sink.Contains(engine::LogType::Warning, "WWWLoadText"));
  }
}

}  // namespace
