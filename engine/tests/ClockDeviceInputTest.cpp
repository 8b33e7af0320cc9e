/*
 * Checks the engine's sources of outside facts: wall and monotonic time, calendar fields, time
 * zones, device and screen data, and key, pointer and touch input. Most tests are tables whose
 * rows name an instant or a frame and what must be read there. Time is milliseconds since the Unix
 * epoch, and offsets are added to it to get local time. The zone tests change the process's TZ
 * variable through TzFixture, which puts it back. Input is injected first and becomes readable
 * only after BeginFrame, so the input tests repeat that order for each frame.
 */
#include "engine/Clock.h"
#include "engine/Device.h"
#include "engine/Input.h"
#include "engine/TimeZone.h"
#include "testsupport/CapturingLogSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using engine::KeyCode;

// 2026-01-15T12:00:00Z and 2026-07-15T12:00:00Z.
constexpr std::int64_t kWinterNoon = 1768478400000;
// 181 days after the winter instant, so in the zones below that keep daylight saving time one
// falls outside it and the other inside.
constexpr std::int64_t kSummerNoon = 1784116800000;

// --- Clocks ---------------------------------------------------------------------------

TEST(ManualClockTest, StartsAtNewYear2026WithMonotonicTimeAtZero) {
  engine::ManualClock clock;
  const engine::LocalDateTime start = engine::CalendarFields(clock.UtcNowMilliseconds(), 0s);
  // After the milliseconds come the day of the week, with Thursday as 4, and the day of the year,
  // counted from 1.
  EXPECT_EQ(start, (engine::LocalDateTime{2026, 1, 1, 0, 0, 0, 0, 4, 1}));
  EXPECT_EQ(clock.MonotonicNow(), 0ns);
}

TEST(ManualClockTest, AdvanceMovesBothClocksAndAddsUpPartialMilliseconds) {
  engine::ManualClock clock(1000);
  clock.Advance(1500ms);
  EXPECT_EQ(clock.UtcNowMilliseconds(), 2500);
  EXPECT_EQ(clock.MonotonicNow(), 1500ms);

  // Each step is less than a millisecond, and the remainder must be kept: 0.6 ms leaves the clock
  // at 2500, and 1.2 ms takes it to 2501 with 0.2 ms still visible in the nanoseconds.
  clock.Advance(600us);
  EXPECT_EQ(clock.UtcNowMilliseconds(), 2500);
  clock.Advance(600us);
  EXPECT_EQ(clock.UtcNowMilliseconds(), 2501);
  EXPECT_EQ(clock.UtcNowNanoseconds(), 2'501'200'000);
  EXPECT_EQ(clock.MonotonicNow(), 1500ms + 1200us);
}

TEST(ManualClockTest, SetUtcJumpsOnlyTheWallClockAndMonotonicNeverGoesBack) {
  engine::ManualClock clock;
  clock.Advance(10s);
  const auto monotonic = clock.MonotonicNow();

  clock.SetUtcMilliseconds(clock.UtcNowMilliseconds() - 86'400'000);  // a day back
  EXPECT_EQ(clock.UtcNowMilliseconds(), engine::ManualClock::kDefaultUtcStartMilliseconds + 10'000 - 86'400'000);
  EXPECT_EQ(clock.MonotonicNow(), monotonic);

  // A negative advance is ignored by both clocks. The final wall reading shows it: 10 s + 1 s
  // makes 11'000, where a step back would have left 6'000.
  clock.Advance(-5s);
  EXPECT_EQ(clock.MonotonicNow(), monotonic);
  clock.Advance(1s);
  EXPECT_EQ(clock.MonotonicNow(), monotonic + 1s);
  EXPECT_EQ(clock.UtcNowMilliseconds(), engine::ManualClock::kDefaultUtcStartMilliseconds + 11'000 - 86'400'000);
}

TEST(ManualClockTest, InstantsBeforeTheEpochRoundDownToTheirMillisecond) {
  engine::ManualClock clock(-2);
  clock.Advance(500us);  // -1.5 ms lies in the millisecond [-2, -1)
  // Cutting off the fraction would give -1 here, and 0 for the -0.9 ms below; rounding down keeps
  // milliseconds equally long on both sides of the epoch.
  EXPECT_EQ(clock.UtcNowMilliseconds(), -2);
  EXPECT_EQ(clock.UtcNowNanoseconds(), -1'500'000);
  clock.Advance(600us);  // -0.9 ms
  EXPECT_EQ(clock.UtcNowMilliseconds(), -1);
}

TEST(SystemClockTest, NanosecondsReadTheSameInstantAsMilliseconds) {
  const engine::SystemClock clock;
  const std::int64_t before = clock.UtcNowMilliseconds();
  const std::int64_t nanoseconds = clock.UtcNowNanoseconds();
  const std::int64_t after = clock.UtcNowMilliseconds();
  // The nanosecond reading is bracketed by two millisecond readings, which proves something only
  // if the wall clock ran forward between them.
  if (after < before) GTEST_SKIP() << "the wall clock was set back during the test";
  EXPECT_GE(nanoseconds / 1'000'000, before);
  EXPECT_LE(nanoseconds / 1'000'000, after);
}

TEST(ManualClockTest, OutOfRangeUtcIsRejectedAndLeavesTheClockAsItWas) {
  EXPECT_THROW(engine::ManualClock(engine::ManualClock::kMaxUtcMilliseconds + 1), std::out_of_range);
  engine::ManualClock clock(42);
  // The throw must come before the clock is changed: the next line still reads 42.
  EXPECT_THROW(clock.SetUtcMilliseconds(engine::ManualClock::kMinUtcMilliseconds - 1), std::out_of_range);
  EXPECT_EQ(clock.UtcNowMilliseconds(), 42);
}

TEST(ManualClockTest, AdvancesFromSeveralThreadsAreAllKeptAndReadersNeverSeeTimeGoBack) {
  engine::ManualClock clock(0);
  std::atomic<bool> wentBack{false};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    auto last = clock.MonotonicNow();
    // Polls for as long as the writers run. `done` is set only after they have all been joined, so
    // the reader's loop overlaps their work.
    while (!done.load()) {
      const auto now = clock.MonotonicNow();
      if (now < last) wentBack = true;
      last = now;
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&] {
      // Steps of 1 us rely on both the locking and the kept remainders: 4 x 10'000 x 1 us is 40
      // ms, and a single lost update would leave the total short.
      for (int i = 0; i < 10'000; ++i) clock.Advance(1us);
    });
  }
  for (auto& writer : writers) writer.join();
  done = true;
  reader.join();
  EXPECT_FALSE(wentBack);
  EXPECT_EQ(clock.MonotonicNow(), 40ms);
  EXPECT_EQ(clock.UtcNowMilliseconds(), 40);
}

// --- Calendar fields ------------------------------------------------------------------

TEST(CalendarFieldsTest, SplitsInstantsIntoLocalFields) {
  struct Case {
    const char* name;
    std::int64_t utcMilliseconds;
    // Positive east of Greenwich, negative west of it.
    std::chrono::seconds offset;
    engine::LocalDateTime expected;
  };
  // The last two rows start near midnight UTC at new year 2026. Midnight less 3:30 is 20:30 on day
  // 365 of 2025, and 23:00 plus 5:30 is 4:30 on the first day of 2026. The leap day is day 31 + 29
  // = 60. The instant -1 has to land on the day before the epoch, not be rounded towards it.
  const Case cases[] = {
      {"epoch", 0, 0s, {1970, 1, 1, 0, 0, 0, 0, 4, 1}},
      {"last millisecond before the epoch", -1, 0s, {1969, 12, 31, 23, 59, 59, 999, 3, 365}},
      {"leap day", 1709210096789, 0s, {2024, 2, 29, 12, 34, 56, 789, 4, 60}},
      {"west offset crosses back into the old year", 1767225600000, -(3h + 30min),
       {2025, 12, 31, 20, 30, 0, 0, 3, 365}},
      {"east offset crosses into the next day", 1767225600000 - 3'600'000, 5h + 30min,
       {2026, 1, 1, 4, 30, 0, 0, 4, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(engine::CalendarFields(c.utcMilliseconds, c.offset), c.expected);
  }
}

// --- The host's time zone -------------------------------------------------------------

// Sets TZ for one test and puts the previous value back afterwards.
class TzFixture {
 public:
  TzFixture() {
    // Copied into a string because the pointer from getenv may not outlive a later setenv. No
    // value is kept when TZ was unset, which differs from its being empty.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  ~TzFixture() {
    // An absent variable is removed again, not set to an empty string, which the C library would
    // take as a zone setting. The tzset that follows brings the library's own state back in line.
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  // Does not call tzset: the zone under test has to notice the new value by itself. The
  // environment belongs to the whole process, so no other thread may be reading it meanwhile.
  void Set(const std::string& zone) { ::setenv("TZ", zone.c_str(), 1); }

 private:
  std::optional<std::string> saved_;
};

struct ZoneCase {
  const char* testName;
  const char* zone;
  const char* standardName;
  // The zone's standard offset, without any daylight saving.
  std::chrono::seconds baseOffset;
  std::chrono::seconds winterOffset;
  std::chrono::seconds summerOffset;
  bool summerIsDaylight;
  // Wall time in the zone at noon UTC in July, that is 12:00 plus summerOffset: 14:00 in Berlin,
  // 9:30 in St. John's.
  int summerLocalHour;
  int summerLocalMinute;
};

class SystemTimeZoneTest : public testing::TestWithParam<ZoneCase> {
 protected:
  // Zone files are data of the host, so a machine without them skips the case instead of failing
  // it. A skip in SetUp also keeps the test body from running.
  void SetUp() override {
    if (!std::filesystem::is_directory("/usr/share/zoneinfo")) GTEST_SKIP() << "no /usr/share/zoneinfo (tzdata)";
    const std::filesystem::path file = std::filesystem::path("/usr/share/zoneinfo") / GetParam().zone;
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "zone file missing: " << file;
    tz_.Set(GetParam().zone);
  }

  TzFixture tz_;
  // Constructed before SetUp changes TZ, so it must look the variable up when asked and not when
  // it is made.
  engine::SystemTimeZone zone_;
};

TEST_P(SystemTimeZoneTest, ReportsTheZoneRulesAtEachInstant) {
  const ZoneCase& c = GetParam();
  EXPECT_EQ(zone_.StandardName(), c.standardName);
  EXPECT_EQ(zone_.BaseUtcOffset(), c.baseOffset);
  // Both instants are asked for, whatever the date today, so an answer that is really
  // "the offset now" fails one of them.
  EXPECT_EQ(zone_.UtcOffsetAt(kWinterNoon), c.winterOffset);
  EXPECT_EQ(zone_.UtcOffsetAt(kSummerNoon), c.summerOffset);
  EXPECT_FALSE(zone_.IsDaylightSavingTime(kWinterNoon));
  // Kolkata has the same offset at both instants and must report no daylight saving time in July
  // either.
  EXPECT_EQ(zone_.IsDaylightSavingTime(kSummerNoon), c.summerIsDaylight);
  const engine::LocalDateTime local = zone_.LocalTimeAt(kSummerNoon);
  EXPECT_EQ(local.hour, c.summerLocalHour);
  EXPECT_EQ(local.minute, c.summerLocalMinute);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, SystemTimeZoneTest,
    testing::Values(ZoneCase{"Utc", "UTC", "UTC", 0s, 0s, 0s, false, 12, 0},
                    ZoneCase{"Berlin", "Europe/Berlin", "CET", 1h, 1h, 2h, true, 14, 0},
                    ZoneCase{"Kolkata", "Asia/Kolkata", "IST", 5h + 30min, 5h + 30min, 5h + 30min, false, 17, 30},
                    ZoneCase{"StJohns", "America/St_Johns", "NST", -(3h + 30min), -(3h + 30min), -(2h + 30min),
                             true, 9, 30}),
    [](const testing::TestParamInfo<ZoneCase>& info) { return std::string(info.param.testName); });

TEST(SystemTimeZoneSwitchTest, FollowsTzChangesAndKeepsTheStandardNameAfterHistoricalInstants) {
  // Both files are looked for before TZ is touched, since the test needs the switch from one zone
  // to the other.
  for (const char* zone : {"Europe/Berlin", "Asia/Kolkata"}) {
    if (!std::filesystem::exists(std::filesystem::path("/usr/share/zoneinfo") / zone)) {
      GTEST_SKIP() << "zone file missing: " << zone;
    }
  }
  TzFixture tz;
  // One object serves both zones: anything it keeps from Berlin must give way once TZ names
  // Kolkata.
  const engine::SystemTimeZone zone;
  tz.Set("Europe/Berlin");
  EXPECT_EQ(zone.UtcOffsetAt(kWinterNoon), 1h);
  // 1875 Berlin kept local mean time; converting it leaves the C library's zone names
  // describing that era.
  EXPECT_FALSE(zone.IsDaylightSavingTime(-3'000'000'000'000));
  EXPECT_EQ(zone.StandardName(), "CET");

  tz.Set("Asia/Kolkata");
  EXPECT_EQ(zone.UtcOffsetAt(kWinterNoon), 5h + 30min);
  EXPECT_EQ(zone.StandardName(), "IST");
}

// --- A fixed zone for tests -----------------------------------------------------------

TEST(FixedTimeZoneTest, DaylightIntervalsIncludeTheirStartAndExcludeTheirEnd) {
  // Given out of order on purpose: the zone sorts them.
  const engine::FixedTimeZone zone("TST", 1h, {{5000, 6000, 30min}, {1000, 2000, 1h}});
  struct Case {
    std::int64_t when;
    std::chrono::seconds offset;
    bool daylight;
  };
  // Each edge is tried together with the millisecond before it: 999 is still standard time, 1000
  // is daylight, 1999 is the last daylight millisecond and 2000 is standard again. An interval's
  // own offset is added to the base, so the second one gives 1h + 30min.
  const Case cases[] = {
      {999, 1h, false},  {1000, 2h, true}, {1999, 2h, true},          {2000, 1h, false},
      {4999, 1h, false}, {5000, 1h + 30min, true}, {5999, 1h + 30min, true}, {6000, 1h, false},
      {-1, 1h, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("at " + std::to_string(c.when));
    EXPECT_EQ(zone.UtcOffsetAt(c.when), c.offset);
    EXPECT_EQ(zone.IsDaylightSavingTime(c.when), c.daylight);
  }
  EXPECT_EQ(zone.StandardName(), "TST");
  EXPECT_EQ(zone.BaseUtcOffset(), 1h);
  EXPECT_EQ(zone.LocalTimeAt(1000).hour, 2);  // 00:00:01 UTC shifted by two hours
}

TEST(FixedTimeZoneTest, RejectsEmptyInvertedAndOverlappingIntervals) {
  using Interval = engine::FixedTimeZone::DaylightInterval;
  struct Case {
    const char* name;
    std::vector<Interval> intervals;
  };
  // The overlapping pair shares the span from 2500 to 3000, where two daylight offsets would both
  // apply.
  const Case cases[] = {
      {"empty", {{1000, 1000, 1h}}},
      {"inverted", {{2000, 1000, 1h}}},
      {"overlapping", {{1000, 3000, 1h}, {2500, 4000, 1h}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(engine::FixedTimeZone("TST", 0s, c.intervals), std::invalid_argument);
  }
  // Allowed because an end is exclusive: 2000 belongs to the second interval alone.
  EXPECT_NO_THROW(engine::FixedTimeZone("TST", 0s, {{1000, 2000, 1h}, {2000, 3000, 1h}}));  // touching
}

// --- Device and screen facts ----------------------------------------------------------

TEST(DeviceInfoTest, FromHostGivesAStableHexIdentifierAndReadsTheHost) {
  const engine::DeviceInfo first = engine::DeviceInfo::FromHost();
  // Read twice to show that the identifier comes from the host and is not made up anew on each
  // call.
  const engine::DeviceInfo second = engine::DeviceInfo::FromHost();
  ASSERT_EQ(first.deviceUniqueIdentifier.size(), 32u);
  EXPECT_EQ(first.deviceUniqueIdentifier.find_first_not_of("0123456789abcdef"), std::string::npos)
      << first.deviceUniqueIdentifier;
  EXPECT_EQ(first.deviceUniqueIdentifier, second.deviceUniqueIdentifier);
  // Always readable on Linux.
  EXPECT_GT(first.systemMemorySize, 0);
  EXPECT_GT(first.processorCount, 0);
  // Searching backwards from position 0 can match only there, so this tests for a prefix.
  EXPECT_EQ(first.operatingSystem.rfind("Linux ", 0), 0u) << first.operatingSystem;
}

TEST(ScreenInfoTest, CurrentResolutionTextShowsSizeAndRefreshRate) {
  engine::ScreenInfo landscape;
  landscape.width = 2400;
  landscape.height = 1080;
  landscape.refreshRate = 120;
  // An untouched ScreenInfo describes a portrait screen at 60 Hz; the text puts width first
  // whichever side is longer.
  EXPECT_EQ(engine::ScreenInfo{}.CurrentResolutionText(), "1080 x 1920 @ 60Hz");
  EXPECT_EQ(landscape.CurrentResolutionText(), "2400 x 1080 @ 120Hz");
}

// --- Input ----------------------------------------------------------------------------

// One frame of a scripted input sequence: what is injected before the frame begins, and
// what the key reads during it.
struct InputFrame {
  std::function<void(engine::InputState&)> inject;
  // True only in the frame in which the press takes effect; `held` is true in that frame too, and
  // `up` only in the frame of the release.
  bool down;
  bool held;
  bool up;
};

struct InputCase {
  const char* name;
  KeyCode key;
  std::vector<InputFrame> frames;
};

// The helpers return functions instead of acting at once, so a table can describe the injections
// before there is an InputState. The key is captured by value and outlives the call.
std::function<void(engine::InputState&)> Press(KeyCode key) {
  return [key](engine::InputState& input) { input.PressKey(key); };
}
std::function<void(engine::InputState&)> Release(KeyCode key) {
  return [key](engine::InputState& input) { input.ReleaseKey(key); };
}
std::function<void(engine::InputState&)> Tap(KeyCode key) {
  return [key](engine::InputState& input) { input.TapKey(key); };
}
// Runs both in the order given with no frame between them, which is how two changes come to
// compete for the same frame.
std::function<void(engine::InputState&)> Both(std::function<void(engine::InputState&)> first,
                                               std::function<void(engine::InputState&)> second) {
  return [first, second](engine::InputState& input) {
    first(input);
    second(input);
  };
}
const std::function<void(engine::InputState&)> kNothing = [](engine::InputState&) {};

TEST(InputStateTest, InjectedKeySequencesReadFrameByFrame) {
  const KeyCode esc = KeyCode::Escape;
  // The rows share one rule: a key changes at most once per frame, and further changes wait their
  // turn. Two taps before one frame therefore read down, up, down, up over four frames. Releasing
  // and pressing a held key shows the release first and the press a frame later. A press that
  // repeats the present state takes no frame of its own.
  const InputCase cases[] = {
      {"tap is down for one frame, then up", esc,
       {{Tap(esc), true, true, false}, {kNothing, false, false, true}, {kNothing, false, false, false}}},
      {"press is held until released", esc,
       {{Press(esc), true, true, false},
        {kNothing, false, true, false},
        {Release(esc), false, false, true},
        {kNothing, false, false, false}}},
      {"press and release before one frame keep both changes", esc,
       {{Both(Press(esc), Release(esc)), true, true, false},
        {kNothing, false, false, true},
        {kNothing, false, false, false}}},
      {"release and press of a held key before one frame", esc,
       {{Press(esc), true, true, false},
        {Both(Release(esc), Press(esc)), false, false, true},
        {kNothing, true, true, false},
        {kNothing, false, true, false}}},
      {"two taps before one frame are two presses", KeyCode::Space,
       {{Both(Tap(KeyCode::Space), Tap(KeyCode::Space)), true, true, false},
        {kNothing, false, false, true},
        {kNothing, true, true, false},
        {kNothing, false, false, true},
        {kNothing, false, false, false}}},
      {"a press during the frame after a tap comes after the tap's release", KeyCode::A,
       {{Tap(KeyCode::A), true, true, false},
        {Press(KeyCode::A), false, false, true},
        {kNothing, true, true, false}}},
      {"pressing a held key and releasing an up key change nothing", esc,
       {{Release(esc), false, false, false},
        {Press(esc), true, true, false},
        {Press(esc), false, true, false},
        {kNothing, false, true, false}}},
      {"pointer buttons are the mouse keys", KeyCode::Mouse1,
       {{[](engine::InputState& input) { input.PressPointer(1); }, true, true, false},
        {kNothing, false, true, false},
        {[](engine::InputState& input) { input.ReleasePointer(1); }, false, false, true}}},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state for each case, so that no held key or waiting change carries over.
    engine::InputState input;
    int frameNumber = 0;
    for (const InputFrame& frame : c.frames) {
      SCOPED_TRACE("frame " + std::to_string(++frameNumber));
      frame.inject(input);
      input.BeginFrame();
      EXPECT_EQ(input.GetKeyDown(c.key), frame.down);
      EXPECT_EQ(input.GetKey(c.key), frame.held);
      EXPECT_EQ(input.GetKeyUp(c.key), frame.up);
      // Each case works a single key, so "any key" must agree with it exactly.
      EXPECT_EQ(input.AnyKeyDown(), frame.down);
      // Mouse keys follow Mouse0 in order, so Mouse1 gives button 1. Other keys fall outside the
      // range and skip the button checks, which must agree with the key checks.
      const int button = static_cast<int>(c.key) - static_cast<int>(KeyCode::Mouse0);
      if (button >= 0 && button < engine::InputState::kPointerButtonCount) {
        EXPECT_EQ(input.GetMouseButtonDown(button), frame.down);
        EXPECT_EQ(input.GetMouseButton(button), frame.held);
        EXPECT_EQ(input.GetMouseButtonUp(button), frame.up);
      }
    }
  }
}

TEST(InputStateTest, InjectionsWaitForTheNextFrame) {
  engine::InputState input;
  input.BeginFrame();
  // Injected after BeginFrame, so the current frame must go on reading the old state: no key, the
  // pointer at the origin and no touches.
  input.PressKey(KeyCode::Return);
  input.SetPointer({10, 20});
  input.SetTouches({engine::Touch{}});
  EXPECT_FALSE(input.GetKey(KeyCode::Return));
  EXPECT_EQ(input.PointerPosition(), (engine::Vector2{0, 0}));
  EXPECT_EQ(input.TouchCount(), 0);

  input.BeginFrame();
  EXPECT_TRUE(input.GetKey(KeyCode::Return));
  EXPECT_EQ(input.PointerPosition(), (engine::Vector2{10, 20}));
  input.BeginFrame();
  EXPECT_EQ(input.PointerPosition(), (engine::Vector2{10, 20}));  // the pointer stays until moved
}

TEST(InputStateTest, TouchesAreReplacedEachFrameAndGoneWhenNotSet) {
  engine::InputState input;
  engine::Touch first;
  first.fingerId = 3;
  engine::Touch second;
  second.fingerId = 7;
  input.SetTouches({first, second});
  input.BeginFrame();
  ASSERT_EQ(input.TouchCount(), 2);
  EXPECT_EQ(input.GetTouch(1).fingerId, 7);

  engine::Touch ended;
  ended.fingerId = 3;
  ended.deltaPosition = {0, 2};
  ended.phase = engine::TouchPhase::Ended;
  // The new list replaces the old one whole and is not merged by finger: finger 7 is gone although
  // it was never reported as ended.
  input.SetTouches({ended});
  input.BeginFrame();
  ASSERT_EQ(input.TouchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).phase, engine::TouchPhase::Ended);
  EXPECT_EQ(input.GetTouch(0).deltaPosition, (engine::Vector2{0, 2}));

  input.BeginFrame();
  EXPECT_EQ(input.TouchCount(), 0);
  // With no touches set, 0 is out of range as well. Such an index gives a default Touch, with
  // phase Began and a tap count of 1, instead of failing.
  for (int index : {-1, 0, 5}) {
    SCOPED_TRACE(index);
    const engine::Touch none = input.GetTouch(index);
    EXPECT_EQ(none.fingerId, 0);
    EXPECT_EQ(none.phase, engine::TouchPhase::Began);
    EXPECT_EQ(none.tapCount, 1);
  }
}

TEST(InputStateTest, PointerButtonsOutOfRangeAreReportedAndIgnored) {
  testsupport::CapturingLogSink sink(false);
  engine::InputState input;
  input.PressPointer(3);
  input.PressPointer(-1);
  input.BeginFrame();
  EXPECT_FALSE(input.AnyKeyDown());
  EXPECT_FALSE(input.GetMouseButton(3));
  EXPECT_FALSE(input.GetMouseButtonDown(-1));
  // Exactly two, one for each bad press: asking about a button out of range just answers false and
  // logs nothing.
  EXPECT_EQ(sink.Messages(engine::LogType::Warning).size(), 2u);
  EXPECT_TRUE(sink.Contains(engine::LogType::Warning, "no pointer button 3"));
}

}  // namespace
