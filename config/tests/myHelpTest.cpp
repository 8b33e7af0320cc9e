// myHelp: the scene-tree operations, angles, text helpers, the fill read of a JSON object,
// folders emptied safely (links kept out, roots refused) and files written and read in a
// temporary folder, the local time of a time stamp across a daylight-saving change and the
// duration texts.
#include "config/myHelp.h"

#include "engine/FileEnv.h"
#include "engine/Fields.h"
#include "engine/SceneNode.h"
#include "engine/TimeZone.h"
#include "PathsFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using BrindleCore::TimeSpan;
using engine::SceneNode;
using engine::Vector3;

// 2026-03-29 01:00 UTC: summer time starts in central Europe (02:00 local becomes 03:00).
constexpr std::int64_t kSummerStartsUtc = 1774746000000;
// 2026-10-25 01:00 UTC: summer time ends (03:00 local becomes 02:00).
constexpr std::int64_t kSummerEndsUtc = 1792890000000;
// In milliseconds, like the two UTC instants above, so they can be added: 60 * 60 * 1000.
constexpr std::int64_t kHour = 3'600'000;

// For tests that need scene nodes, the temporary folder or a fixed local time. Tests of plain
// functions use TEST and start no runtime.
class myHelpTest : public testsupport::RuntimeTest {
 protected:
  // Keeps the base fixture's options and replaces just the time zone. A virtual call made in the
  // base constructor would not reach this override, so the options have to be asked for after
  // construction.
  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = RuntimeTest::MakeOptions();
    // Hands over the address of a member, so the runtime's use of the zone must end before this
    // fixture is destroyed.
    options.timeZone = &zone_;
    return options;
  }

  // One hour ahead of UTC, two during the single summer period. The start instant already counts
  // as summer, the end instant no longer does.
  engine::FixedTimeZone zone_{"CET", std::chrono::hours(1), {{kSummerStartsUtc, kSummerEndsUtc}}};
};

TEST_F(myHelpTest, SceneTreeOperations) {
  SceneNode* parent = SceneNode::Create("Parent");
  // Off the origin, so that local and world values differ: a clone that kept the world position
  // {1,2,3} would have the local position {-9,2,3}.
  parent->SetPosition({10, 0, 0});
  EXPECT_NE(parent->AddComponent<myHelp>(), nullptr);  // a node may carry it
  SceneNode* original = SceneNode::Create("Box");
  original->SetLocalPosition({1, 2, 3});

  // The position, rotation and scale given are taken as local to the new parent.
  SceneNode* placed = myHelp::CloneAndSetParent(original, parent, {4, 5, 6}, engine::Quaternion::Identity(),
                                                {2, 2, 2});
  EXPECT_EQ(placed->Parent(), parent);
  EXPECT_EQ(placed->LocalPosition(), (Vector3{4, 5, 6}));
  EXPECT_EQ(placed->LocalScale(), (Vector3{2, 2, 2}));
  SceneNode* local = myHelp::CloneAndSetParent(original, parent);
  EXPECT_EQ(local->Parent(), parent);
  EXPECT_EQ(local->LocalPosition(), (Vector3{1, 2, 3}));  // its own local values
  // A null original or a null parent gives null and creates nothing, which the child count below
  // confirms.
  EXPECT_EQ(myHelp::CloneAndSetParent(nullptr, parent), nullptr);
  EXPECT_EQ(myHelp::CloneAndSetParent(original, nullptr), nullptr);

  // With a parent scale of 3, a new node that kept the world scale 1 would have a local scale of
  // 1/3, so the check for {1,1,1} proves a local reset.
  parent->SetLocalScale({3, 3, 3});
  SceneNode* made = myHelp::createSceneNode("Made", parent);
  EXPECT_EQ(made->Name(), "Made");
  EXPECT_EQ(made->Parent(), parent);
  EXPECT_EQ(made->LocalPosition(), (Vector3{0, 0, 0}));
  EXPECT_EQ(made->LocalScale(), (Vector3{1, 1, 1}));
  EXPECT_EQ(myHelp::GetChildObjWithName(parent, "Made"), made);
  EXPECT_EQ(myHelp::GetChildObjWithName(parent, "Box(Clone)"), placed);  // the first of two
  // Names are compared with their case.
  EXPECT_EQ(myHelp::GetChildObjWithName(parent, "made"), nullptr);

  // The two clones and "Made"; the original was never put under this parent.
  ASSERT_EQ(parent->ChildCount(), 3u);
  myHelp::DelAllChild(parent);
  EXPECT_EQ(parent->ChildCount(), 3u);  // until the frame ends
  // Ends the frame, which carries out the destruction DelAllChild asked for. From here on placed,
  // local and made point to no live node.
  Step();
  EXPECT_EQ(parent->ChildCount(), 0u);
  // Several children, because a loop that steps forward while removing would skip some and leave a
  // count above 0.
  for (int i = 0; i < 3; ++i) myHelp::createSceneNode("Child", parent);
  myHelp::ClearChildsImmediate(parent);
  EXPECT_EQ(parent->ChildCount(), 0u);
  myHelp::ClearChildsImmediate(nullptr);
}

TEST(myHelpAnglesTest, AnglesOnTheGroundPlane) {
  struct Case {
    const char* label;
    // Held as a function so that the call runs inside the loop, under the trace that names its
    // case.
    std::function<float()> angle;
    float degrees;
  };
  // GetAngle measures from +x towards +z, so {5,0,5} gives 45 and {-5,0,5} gives 135; with equal x
  // it gives 0 ahead and 180 behind. GetAngleY measures from +z towards +x over a full turn, so
  // ahead and left is 315, not -45.
  const std::vector<Case> cases = {
      {"GetAngle ahead", [] { return myHelp::GetAngle({0, 0, 0}, {0, 0, 5}); }, 0},
      {"GetAngle behind", [] { return myHelp::GetAngle({0, 0, 0}, {0, 0, -5}); }, 180},
      {"GetAngle to the right", [] { return myHelp::GetAngle({0, 0, 0}, {5, 0, 0}); }, 0},
      {"GetAngle to the right and ahead", [] { return myHelp::GetAngle({0, 0, 0}, {5, 0, 5}); }, 45},
      {"GetAngle to the left", [] { return myHelp::GetAngle({0, 0, 0}, {-5, 0, 0}); }, 180},
      {"GetAngle to the left and ahead", [] { return myHelp::GetAngle({0, 0, 0}, {-5, 0, 5}); }, 135},
      {"GetAngleY equal z", [] { return myHelp::GetAngleY({0, 0, 0}, {3, 0, 0}); }, 90},
      {"GetAngleY ahead and right", [] { return myHelp::GetAngleY({0, 0, 0}, {5, 0, 5}); }, 45},
      {"GetAngleY ahead and left", [] { return myHelp::GetAngleY({0, 0, 0}, {-5, 0, 5}); }, 315},
      {"GetAngleY behind and right", [] { return myHelp::GetAngleY({0, 0, 0}, {5, 0, -5}); }, 135},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_NEAR(c.angle(), c.degrees, 1e-3f);
  }
  // The ground plane is x and z: the height is dropped on the way to Vector2 and comes back as 0.
  EXPECT_EQ(myHelp::Vec3ToVec2({1, 2, 3}), (engine::Vector2{1, 3}));
  EXPECT_EQ(myHelp::Vec2ToVec3({1, 3}), (Vector3{1, 0, 3}));
}

TEST_F(myHelpTest, AngleBetweenNodesIsInRadiansTurningPastPi) {
  SceneNode* a = SceneNode::Create("A");
  SceneNode* b = SceneNode::Create("B");
  b->SetPosition({0, 0, 5});
  EXPECT_NEAR(myHelp::angleAB(*a, *b), 0, 1e-5f);
  b->SetPosition({5, 0, 0});
  EXPECT_NEAR(myHelp::angleAB(*a, *b), std::numbers::pi_v<float> / 2, 1e-5f);
  b->SetPosition({-5, 0, 0});
  // To the left the result is 3π/2, about 4.712; a signed angle would be -π/2, about -1.571.
  EXPECT_NEAR(myHelp::angleAB(*a, *b), 3 * std::numbers::pi_v<float> / 2, 1e-5f);
}

TEST(myHelpTextTest, SplitStrToIntAndClearRepetition) {
  // The last argument picks the piece, counted from 0: "a", "bb", "c". The 99 does not influence
  // which one is returned.
  EXPECT_EQ(myHelp::SplitString("a_bb_c", 99, 1), "bb");
  // Two separators in a row enclose an empty piece, which keeps its place in the count.
  EXPECT_EQ(myHelp::SplitString("a__c", 0, 1), "");
  EXPECT_EQ(myHelp::SplitString("a_bb_c", 0, 2), "c");
  EXPECT_EQ(myHelp::SplitString("abc", 0, 0), "abc");
  // "a_b" has the pieces 0 and 1, so 2 is the first index past the end.
  EXPECT_THROW(myHelp::SplitString("a_b", 0, 2), std::out_of_range);
  EXPECT_THROW(myHelp::SplitString("a_b", 0, -1), std::out_of_range);

  struct Case {
    std::optional<std::string> text;
    std::int32_t value;
  };
  // The whole text must be a number, apart from spaces around it: "12a" gives 0, not 12. Overflow
  // also gives 0 instead of wrapping, so a caller cannot tell a failure from a real zero. The
  // lowest value is written as a subtraction because the literal 2147483648 does not fit an int.
  const Case cases[] = {
      {"42", 42},          {"  -17 ", -17},       {"+8", 8},  {std::nullopt, 0},
      {"", 0},             {"12a", 0},            {"1.5", 0}, {"2147483647", 2147483647},
      {"2147483648", 0},   {"-2147483648", -2147483647 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("<none>"));
    // The view borrows the characters of the case's own string, which outlives the call. No text
    // stays apart from empty text.
    const std::optional<std::string_view> view =
        c.text ? std::optional<std::string_view>(*c.text) : std::nullopt;
    EXPECT_EQ(myHelp::StrToInt(view), c.value);
  }
  // The first occurrence stays in its place; a result of 1, 2, 3 would mean that the values had
  // been sorted.
  EXPECT_EQ(myHelp::ClearRepetition(std::vector<int>{3, 1, 3, 2, 1}), (std::vector<int>{3, 1, 2}));
}

// The defaults are neither empty nor zero, so a member that was cleared by mistake differs from
// one left alone.
struct Settings {
  std::string name = "keep";
  int count = 1;
  std::optional<std::vector<int>> levels = std::vector<int>{9};

  // Pairs each JSON key with a member. The record is built at the first call and kept, so the
  // returned reference stays valid.
  static const engine::RecordType& Fields() {
    static const engine::RecordType type = engine::Record<Settings>(
        "Settings", {engine::Field<&Settings::name>("name"), engine::Field<&Settings::count>("count"),
                     engine::Field<&Settings::levels>("levels")});
    return type;
  }
};

TEST(myHelpJsonTest, SetJsonStrToObjFillsAndNullLeavesMembers) {
  Settings settings;
  myHelp::SetJsonStrToObj(R"({"count": 5, "name": null, "levels": null, "other": 1})", &settings);
  EXPECT_EQ(settings.name, "keep");
  EXPECT_EQ(settings.count, 5);
  // Null leaves even an optional member as it was, although the member could hold "absent".
  EXPECT_EQ(settings.levels, std::vector<int>{9});
  myHelp::SetJsonStrToObj("", &settings);
  // The type is written out because nullptr gives the compiler nothing to deduce it from.
  myHelp::SetJsonStrToObj<Settings>(R"({"count": 6})", nullptr);
  // Text that does not read changes nothing, even where it began well.
  EXPECT_THROW(myHelp::SetJsonStrToObj(R"({"count": 7, "name": 3})", &settings), std::invalid_argument);
  // Still the 5 of the first fill: the 6 had no object to go to, and the 7 was discarded with the
  // bad name.
  EXPECT_EQ(settings.count, 5);
}

TEST_F(myHelpTest, DelectDirEmptiesTheFolderButNotWhatALinkPointsTo) {
  const fs::path root = Temp().Path() / "work";
  const fs::path outside = Temp().Path() / "outside";
  configtest::WriteFile(root / "a.txt", "a");
  configtest::WriteFile(root / "sub" / "deeper" / "b.txt", "b");
  configtest::WriteFile(outside / "keep.txt", "keep");
  // Deleting must remove this link itself; walking through it would take keep.txt from the folder
  // next door.
  fs::create_directory_symlink(outside, root / "linkToFolder");
  fs::create_symlink(outside / "keep.txt", root / "linkToFile");

  myHelp::DelectDir(root.string());
  EXPECT_TRUE(fs::is_directory(root));
  EXPECT_TRUE(fs::is_empty(root));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));

  // "/tmp/.." becomes the root only once the path is resolved, so comparing with "/" is not
  // enough. These calls name the real root: the refusal in DelectDir has to come before anything
  // is deleted.
  for (const char* refused : {"", "/", "//", "/.", "/tmp/.."}) {
    SCOPED_TRACE(refused);
    EXPECT_THROW(myHelp::DelectDir(refused), std::invalid_argument);
  }
  EXPECT_THROW(myHelp::DelectDir((Temp().Path() / "missing").string()), std::system_error);
}

TEST_F(myHelpTest, CreateFileWritesALineUnderTheLowerCasedNameAndReadTxtJoinsLines) {
  // Neither level exists yet, so CreateFile has to create both. The folder keeps its capital; only
  // the file name is lowered.
  const fs::path folder = Temp().Path() / "new" / "Folder";
  myHelp::CreateFile(folder.string(), "Version.TXT", "v1_0_2");
  std::string written;
  // Reads the raw content, because ReadTxt would drop the line end that is checked next.
  ASSERT_TRUE(engine::ReadWholeFile(*engine::FileEnv::Default(), folder / "version.txt", &written));
  EXPECT_EQ(written, "v1_0_2\n");
  // Shorter than the first text, so leftovers of an appended or partly overwritten file would
  // show.
  myHelp::CreateFile(folder.string(), "version.txt", "v2");  // replaces
  EXPECT_EQ(myHelp::ReadTxt((folder / "version.txt").string()), "v2");

  // The byte order mark is dropped, and \r\n, \n and a lone \r each end a line; the lines are
  // joined with nothing between them.
  configtest::WriteFile(folder / "lines.txt", "\xEF\xBB\xBFone\r\ntwo\nthree\rfour\n");
  EXPECT_EQ(myHelp::ReadTxt((folder / "lines.txt").string()), "onetwothreefour");
  EXPECT_THROW(myHelp::ReadTxt((folder / "missing.txt").string()), std::system_error);
}

// The offset is chosen per instant: 00:59 UTC plus one hour is 01:59, and a minute later 01:00 UTC
// plus two hours is 03:00. In October 00:59 UTC reads 02:59 and 01:00 UTC reads 02:00, so local
// time steps back.
TEST_F(myHelpTest, UnixTimeToDateTimeUsesTheOffsetOfTheInstantAcrossDaylightSaving) {
  struct Case {
    const char* label;
    std::int64_t utc;
    int hour, minute;
  };
  // Converted with 1970's offset (+1 h) the summer cases read an hour early.
  const Case cases[] = {
      {"winter", kSummerStartsUtc - kHour, 1, 0},
      {"a minute before the change", kSummerStartsUtc - 60'000, 1, 59},
      {"the change", kSummerStartsUtc, 3, 0},
      {"summer", kSummerStartsUtc + 10 * kHour, 13, 0},
      {"the last summer minute", kSummerEndsUtc - 60'000, 2, 59},
      {"winter again", kSummerEndsUtc, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const BrindleCore::DateTime local = myHelp::UnixTimeToDateTime(static_cast<std::uint64_t>(c.utc));
    EXPECT_EQ(local.Kind(), BrindleCore::DateTimeKind::Local);
    EXPECT_EQ(local.Hour(), c.hour);
    EXPECT_EQ(local.Minute(), c.minute);
  }
  // The argument counts milliseconds: 1500 is one second and 500 ms.
  EXPECT_EQ(myHelp::UnixTimeToDateTime(1500).Millisecond(), 500);
  // Converted to a signed number this value would be -1, a believable moment just before 1970, so
  // it has to be refused before such a conversion.
  EXPECT_THROW(myHelp::UnixTimeToDateTime(UINT64_MAX), std::out_of_range);
}

TEST(myHelpDurationTest, TimeSpanToStringWritesHoursAndMinutes) {
  constexpr std::int64_t kSecond = TimeSpan::TicksPerSecond;
  constexpr std::int64_t kMinute = 60 * kSecond;
  // In ticks, unlike kHour above, which is in milliseconds.
  constexpr std::int64_t kHourTicks = 60 * kMinute;
  struct Case {
    const char* label;
    std::int64_t ticks;
    std::string text;
  };
  // Hours run on past 24 and take more digits when needed. Seconds are cut off, not rounded, so 30
  // s back comes to zero minutes and gives "00:00", while a full minute back gives an empty text.
  const Case cases[] = {
      {"26 h 5 min", 26 * kHourTicks + 5 * kMinute, "26:05"},
      {"one day", TimeSpan::TicksPerDay, "24:00"},
      {"59 min", 59 * kMinute, "00:59"},
      {"30 s", 30 * kSecond, "00:00"},
      {"zero", 0, "00:00"},
      {"seconds are dropped", kHourTicks + 59 * kSecond, "01:00"},
      {"100 h", 100 * kHourTicks + kMinute, "100:01"},
      {"30 s back", -30 * kSecond, "00:00"},
      {"a minute back", -kMinute, ""},
      {"two hours back", -2 * kHourTicks, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(myHelp::TimeSpanToString(TimeSpan(c.ticks)), c.text);
    // Both functions are held to the same texts, so a change to one needs the same change in the
    // other.
    EXPECT_EQ(myHelp::TimeSpanToString1(TimeSpan(c.ticks)), c.text);
  }
}

}  // namespace
