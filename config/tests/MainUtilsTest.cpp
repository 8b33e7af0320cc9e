// MainUtils' draws over a seeded engine::Random (ranges, weighted choices with large
// weights, the local shuffle), merge, the first letter, animation timing and its hook, the
// screen ratios, the asset settings' version code and the component helper.
#include "config/ConfigErrors.h"
#include "config/MainUtils.h"
#include "assets/AssetConfigController.h"
#include "core/CipherErrors.h"
#include "core/Format.h"
#include "core/MainUtilsHook.h"
#include "engine/Animator.h"
#include "engine/Random.h"
#include "engine/SceneNode.h"
#include "PathsFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using BrindleCore::Config::ArgumentOutOfRangeError;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The indices RandomWeightIndex gives over many seeded draws.
std::set<std::int32_t> IndicesDrawn(const std::vector<std::int32_t>& weights, int draws = 200) {
  // The fixed seed makes the draws the same on each run, so an exact set can be compared without
  // chance failures.
  engine::Random::Seed(11);
  std::set<std::int32_t> seen;
  for (int i = 0; i < draws; ++i) seen.insert(MainUtils::RandomWeightIndex(weights));
  return seen;
}

TEST(MainUtilsTest, RandomRangeIsHalfOpenAndMinWhenEqual) {
  engine::Random::Seed(5);
  std::set<std::int32_t> seen;
  for (int i = 0; i < 300; ++i) seen.insert(MainUtils::RandomRange(-2, 3));
  EXPECT_EQ(seen, (std::set<std::int32_t>{-2, -1, 0, 1, 2}));
  EXPECT_EQ(MainUtils::RandomRange(7, 7), 7);
  // The whole 32-bit span, whose width does not fit 32 bits.
  const std::int32_t wide = MainUtils::RandomRange(std::numeric_limits<std::int32_t>::min(), kMax);
  EXPECT_LT(wide, kMax);
  // Caught by hand because EXPECT_THROW would not let the test read which parameter is blamed.
  try {
    (void)MainUtils::RandomRange(3, 2);
    ADD_FAILURE() << "min above max was accepted";
  } catch (const ArgumentOutOfRangeError& error) {
    EXPECT_EQ(error.ParamName(), "minValue");
  }
}

TEST(MainUtilsTest, RandomWeightIndexChoosesByWeightInSixtyFourBits) {
  struct Case {
    const char* label;
    std::vector<std::int32_t> weights;
    std::set<std::int32_t> indices;
  };
  // {kMax, kMax, 2} adds up to 4294967296, of which the last weight has a share of 2, so 200 draws
  // do not show index 2. {kMax, kMax, kMax} adds up to 6442450941, and its third share begins at
  // 4294967294, which takes draws wider than 32 bits to cover. A total of zero leaves nothing to
  // choose, hence -1.
  const std::vector<Case> cases = {
      {"only the weighted one", {0, 0, 5}, {2}},
      {"all zero", {0, 0}, {-1}},
      {"empty", {}, {-1}},
      {"zeros are never chosen", {3, 0, 3}, {0, 2}},
      // Summed in 32 bits these wrap to a negative total (undefined behaviour besides).
      {"weights near the 32-bit limit", {kMax, kMax, 2}, {0, 1}},
      {"a total past 32 bits reaches the last one", {kMax, kMax, kMax}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(IndicesDrawn(c.weights), c.indices);
  }
  // A negative total is an argument error, a negative weight with a positive total is not.
  EXPECT_THROW((void)MainUtils::RandomWeightIndex(std::vector<std::int32_t>{2, -5}), ArgumentOutOfRangeError);
  // 5 and -2 leave a total of 3, so the call goes ahead; 2 and -5 above leave -3 and throw.
  EXPECT_NO_THROW((void)MainUtils::RandomWeightIndex(std::vector<std::int32_t>{5, -2}));
}

// Unlike RandomWeightIndex, this gives the key of the chosen pair and not its position: 10, not 1.
// The single weight above zero makes the answer certain whatever the draw, and -1 is given when
// there is no weight at all.
TEST(MainUtilsTest, RandomWeightWalksThePairsInTheOrderGiven) {
  engine::Random::Seed(3);
  EXPECT_EQ(MainUtils::RandomWeight(std::map<std::int32_t, std::int32_t>{}), -1);
  EXPECT_EQ(MainUtils::RandomWeight(std::map<std::int32_t, std::int32_t>{{4, 0}, {9, 0}}), -1);
  const std::vector<std::pair<std::int32_t, std::int32_t>> ordered = {{40, 0}, {10, 7}, {30, 0}};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(MainUtils::RandomWeight(ordered), 10);
}

// The two parameters are the length k of the head that stays put and the spread d of the rest. A
// negative k leaves the list as it is, whereas a negative d throws, and so does a parameter list
// with just one entry.
TEST(MainUtilsTest, DisorganizeKeepsItsHeadAndMovesTheRestLocally) {
  std::vector<int> first(12);
  std::iota(first.begin(), first.end(), 0);
  struct Case {
    const char* label;
    std::int32_t k, d;
    bool unchanged;  // the whole order is kept
  };
  const Case cases[] = {
      {"no spread keeps every group of three in order", 0, 0, true},
      {"a head at least the count keeps the order", 12, 30, true},
      {"a head past the count", 50, 30, true},
      {"a negative head leaves the list alone", -1, 30, true},
      {"a head of two", 2, 30, false},
      {"a head of five", 5, 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    bool moved = false;
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
      engine::Random::Seed(seed);
      std::vector<int> data = first;
      const std::vector<std::int32_t> disorganize = {c.k, c.d};
      std::vector<int>& result = MainUtils::Disorganize(data, disorganize);
      // The shuffle works in place and hands back the caller's own vector, so the addresses must
      // agree.
      ASSERT_EQ(&result, &data);
      ASSERT_TRUE(std::is_permutation(data.begin(), data.end(), first.begin()));
      if (c.unchanged) {
        ASSERT_EQ(data, first);
        // Leaving here also keeps the head check below from indexing past the twelve elements in
        // the case where k is 50.
        continue;
      }
      for (int i = 0; i < c.k; ++i) ASSERT_EQ(data[static_cast<std::size_t>(i)], i);
      // A single seed may happen to give the old order back, so movement is asked of the twenty
      // seeds together.
      moved = moved || data != first;
    }
    if (!c.unchanged) {
      EXPECT_TRUE(moved);
    }
  }
  // The same seed shuffles the same way.
  std::vector<int> a = first;
  std::vector<int> b = first;
  const std::vector<std::int32_t> spread = {1, 25};
  engine::Random::Seed(9);
  MainUtils::Disorganize(a, spread);
  // Seeded again because the first shuffle used up draws; without this, b would continue the
  // sequence where a left it.
  engine::Random::Seed(9);
  MainUtils::Disorganize(b, spread);
  EXPECT_EQ(a, b);
  std::vector<int> data = first;
  EXPECT_THROW(MainUtils::Disorganize(data, std::vector<std::int32_t>{1}), BrindleCore::ArgumentError);
  EXPECT_THROW(MainUtils::Disorganize(data, std::vector<std::int32_t>{1, -1}), ArgumentOutOfRangeError);
  std::vector<int> empty;
  EXPECT_TRUE(MainUtils::Disorganize(empty, std::vector<std::int32_t>{3, 4}).empty());
}

TEST(MainUtilsTest, MergeAddsOnlyMissingKeys) {
  std::map<std::string, int> first = {{"a", 1}, {"b", 2}};
  const std::map<std::string, int> second = {{"b", 20}, {"c", 30}};
  MainUtils::Merge(&first, &second);
  EXPECT_EQ(first, (std::map<std::string, int>{{"a", 1}, {"b", 2}, {"c", 30}}));
  // A null on either side leaves the map alone. The map type is written out because it cannot be
  // deduced from a bare nullptr.
  MainUtils::Merge<std::map<std::string, int>>(&first, nullptr);
  MainUtils::Merge<std::map<std::string, int>>(nullptr, &second);
  EXPECT_EQ(first.size(), 3u);
}

// The first UTF-8 character is changed, not the first byte, and the rest is kept. The result can
// differ in length from the input: the two-byte dotless i becomes the one-byte "I". A byte that is
// not valid UTF-8 comes back as it was.
TEST(MainUtilsTest, FirstCharToUpperUsesEnUsRules) {
  struct Case {
    std::string text, upper;
  };
  // The literal "\xff" "a" is split to keep the a out of the hex escape, which would otherwise
  // take it in as another digit.
  const Case cases[] = {
      {"zht", "Zht"}, {"en", "En"},  {"", ""},   {"Kr", "Kr"},    {"1a", "1a"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\x89t\xc3\xa9"},  // été
      {"\xc3\x9f", "\xc3\x9f"},                     // ß has no one-letter upper case
      {"\xc4\xb1", "I"},                            // dotless i
      {"\xd1\x8f\xd0\xb7", "\xd0\xaf\xd0\xb7"},     // яз
      {"\xce\xb1", "\xce\x91"},                     // α
      {"\xe4\xb8\xad", "\xe4\xb8\xad"},             // 中
      {"\xff" "a", "\xff" "a"},                     // a stray byte stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MainUtils::FirstCharToUpper(c.text), c.upper);
  }
}

class MainUtilsRuntimeTest : public configtest::PathsRuntimeTest {
 protected:
  void TearDown() override {
    // The hook is shared by the whole program, so a function set by one test would still be there
    // for the next.
    BrindleCore::MainUtilsHook::SetGetAnimTime(nullptr);
    PathsRuntimeTest::TearDown();
  }
  engine::Animator* MakeAnimator() {
    engine::SceneNode* node = engine::SceneNode::Create("Cat");
    auto* animator = node->AddComponent<engine::Animator>();
    auto controller = std::make_shared<engine::AnimatorController>();
    // Two clips are named Jump and have different lengths, so a result of 0.5 proves that the
    // first one was taken.
    controller->animationClips = {{"Idle", 1.5f}, {"Jump", 0.5f}, {"Jump", 9.0f}};
    animator->SetController(controller);
    return animator;
  }
};

TEST_F(MainUtilsRuntimeTest, AnimationTimeIsTheFirstClipOfThatNameAndTheHookServesIt) {
  engine::Animator* animator = MakeAnimator();
  // Names are matched with their case, and an unknown name or a null animator gives 0 rather than
  // an error.
  EXPECT_FLOAT_EQ(MainUtils::GetAnimTime(animator, "Jump"), 0.5f);
  EXPECT_FLOAT_EQ(MainUtils::GetAnimTime(animator, "jump"), 0.0f);
  EXPECT_FLOAT_EQ(MainUtils::GetAnimTime(nullptr, "Jump"), 0.0f);
  BrindleCore::MainUtilsHook::SetGetAnimTime(&MainUtils::GetAnimTime);
  EXPECT_FLOAT_EQ(BrindleCore::MainUtilsHook::GetAnimTime(animator, "Idle"), 1.5f);

  // The routine plays the state and calls back once the clip's length has passed.
  int called = 0;
  // StartRoutine runs the routine up to its first wait, which is why the play call is recorded
  // before any Step.
  animator->StartRoutine(MainUtils::PlayAnimationAsync(animator, "Idle", [&] { ++called; }));
  ASSERT_EQ(animator->PlayCalls().size(), 1u);
  EXPECT_EQ(animator->PlayCalls()[0].stateName, "Idle");
  Step(8, 0.125f);  // 1.0 s
  EXPECT_EQ(called, 0);
  // Five more steps bring the time to 1.625 s, past the 1.5 s of Idle, and the callback has run
  // once.
  Step(5, 0.125f);
  EXPECT_EQ(called, 1);
  // Without an animator the action runs at once.
  animator->StartRoutine(MainUtils::PlayAnimationAsync(nullptr, "Idle", [&] { ++called; }));
  EXPECT_EQ(called, 2);
}

// The two answers rest on different ratios. IsLE_16_10 fits the longer side over the shorter one,
// up to 1.605, so turning the screen changes nothing. IsWideScreenDevice fits width over height:
// 1.5 passes and 1.6 does not, and portrait, being below 1, passes.
TEST_F(MainUtilsRuntimeTest, ScreenRatiosAreMeasuredAsSpecified) {
  struct Case {
    int width, height;
    bool le16x10, wide;
  };
  const Case cases[] = {
      {1080, 1920, false, true},  // portrait is always "wide" by this test
      {1920, 1080, false, false},
      {1600, 1000, true, false},   // 1.6
      {1000, 1600, true, true},    // the same answer in portrait
      {1605, 1000, true, false},   // 1.605 exactly
      {1606, 1000, false, false},
      {1500, 1000, true, true},    // 1.5 exactly
      {1024, 768, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    Runtime().Screen().width = c.width;
    Runtime().Screen().height = c.height;
    EXPECT_EQ(MainUtils::IsLE_16_10(), c.le16x10);
    EXPECT_EQ(MainUtils::IsWideScreenDevice(), c.wide);
  }
}

TEST_F(MainUtilsRuntimeTest, VersionCodeParsesTheAssetSettings) {
  const std::shared_ptr<BrindleCore::Asset::AssetConfigController> settings =
      BrindleCore::Asset::AssetConfigController::Instance();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(MainUtils::GetVersionCode(), 7);
  struct Case {
    std::string text;
    std::int32_t code;  // -1: throws
    const char* error;
  };
  // Spaces around the number and a leading sign are accepted, a fraction is not. 99999999999 is a
  // proper number but lies above 2147483647, so it fails with a different error type than text
  // that is no whole number.
  const Case cases[] = {
      {"7", 7, nullptr},          {" 12 ", 12, nullptr},         {"+3", 3, nullptr},
      {"-4", -4, nullptr},        {"v1", -1, "format"},          {"", -1, "format"},
      {"1.5", -1, "format"},      {"99999999999", -1, "overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    // The code is parsed on each call, so writing the shared settings is enough to change the next
    // answer.
    settings->VersionCode = c.text;
    if (c.error == nullptr) {
      EXPECT_EQ(MainUtils::GetVersionCode(), c.code);
    } else if (std::string(c.error) == "format") {
      EXPECT_THROW((void)MainUtils::GetVersionCode(), BrindleCore::FormatError);
    } else {
      EXPECT_THROW((void)MainUtils::GetVersionCode(), std::overflow_error);
    }
  }
  settings->VersionCode = "1";
}

TEST_F(MainUtilsRuntimeTest, GetOrCreateComponentAddsOnlyOnce) {
  engine::SceneNode* node = engine::SceneNode::Create("Owner");
  engine::Animator* made = MainUtils::GetOrCreateComponent<engine::Animator>(*node);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(MainUtils::GetOrCreateComponent<engine::Animator>(*node), made);
  // Destruction is put off to the end of the frame, so the node can still be read on the next
  // line; after the Step it is not touched again.
  MainUtils::destroy(node);
  EXPECT_FALSE(node->IsDestroyed());  // at the end of the frame
  Step();
}

}  // namespace
