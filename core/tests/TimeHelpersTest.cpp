/*
 * Checks clock helpers, time texts and date-time values against a virtual clock that the tests set
 * by hand. Cases on the TimeHelpersTest fixture move the clock with SetNow and then call helpers
 * that may read it, so an expected value can depend on the last SetNow before the call. Their
 * runtime gets a zone one hour ahead of UTC, two in summer, so that a result built on local time
 * differs from one built on UTC. The plain TEST cases at the end use no fixture and pass their
 * inputs as arguments.
 */
#include "core/DateTime.h"
#include "core/Format.h"
#include "core/TimeSpanExtensions.h"
#include "core/Utils.h"
#include "engine/Runtime.h"
#include "engine/TimeZone.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using BrindleCore::DateTime;
using BrindleCore::DateTimeKind;
using BrindleCore::Utils;

// In milliseconds. It is also the zone's winter offset, and the amount by which a summer time
// stamp exceeds Unix time.
constexpr std::int64_t kHour = 3'600'000;
// UTC instants in 2026.
constexpr std::int64_t kJan1 = 1767225600000;         // 2026-01-01 00:00
// Local clocks jump from 02:00 to 03:00 here. The instant itself already belongs to summer; one
// millisecond earlier still reads 01:59:59.999.
constexpr std::int64_t kSummerStart = 1774746000000;  // 2026-03-29 01:00
constexpr std::int64_t kSummerEnd = 1792890000000;    // 2026-10-25 01:00
constexpr std::int64_t kJuly1 = 1782864000000;        // 2026-07-01 00:00

// A Central European zone: +01:00, +02:00 during the summer of 2026.
class TimeHelpersTest : public testsupport::RuntimeTest {
 protected:
  // Extends the base fixture's options, so whatever the base sets stays in force. The options hold
  // the zone's address, which is why the zone is a member: a local variable would be gone once
  // this returns.
  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = RuntimeTest::MakeOptions();
    options.timeZone = &zone_;
    return options;
  }
  // Takes UTC even in cases about local time. A case that wants a local hour subtracts the offset
  // itself, as kJan1 - kHour does for local midnight.
  void SetNow(std::int64_t utcMilliseconds) { Runtime().VirtualClock()->SetUtcMilliseconds(utcMilliseconds); }

  // The listed period adds its hour to the base offset of one hour. 1970 lies outside it, so the
  // Unix epoch reads 01:00 in local time, and the time stamp cases build on that.
  engine::FixedTimeZone zone_{
      "CET", std::chrono::hours(1), {{kSummerStart, kSummerEnd, std::chrono::hours(1)}}};
};

// A stamp is the local time now minus the local time at the Unix epoch, so in winter the offsets
// cancel. On 1 July the clock reads 02:00 against an epoch of 01:00, which leaves one hour too
// many for Unix time. Two stamps taken on either side of the spring change differ by an hour more
// than the time that passed.
TEST_F(TimeHelpersTest, TimeStampIsLocalTimeSinceTheLocalEpochAndJumpsWithDaylightSaving) {
  struct StampCase {
    const char* name;
    std::int64_t now;
    std::int64_t expected;
  };
  for (const StampCase& c : std::vector<StampCase>{
           {"winter: the zone keeps its 1970 offset", kJan1 + 5, kJan1 + 5},
           {"summer: one hour ahead of Unix time", kJuly1, kJuly1 + kHour},
           {"a second before the change", kSummerStart - 1000, kSummerStart - 1000},
           {"at the change", kSummerStart, kSummerStart + kHour},
       }) {
    SCOPED_TRACE(c.name);
    SetNow(c.now);
    EXPECT_EQ(Utils::GetTimeStamp(), c.expected);
    // The fraction is dropped, not rounded: kJan1 + 5 gives kJan1 / 1000.
    EXPECT_EQ(Utils::GetTimeStampSeconds(), c.expected / 1000);
  }
  SetNow(-1500);  // before the epoch: truncated toward zero
  // Rounding down would give -2.
  EXPECT_EQ(Utils::GetTimeStampSeconds(), -1);
}

// A UTC date is measured from the epoch in UTC, the other kinds from the epoch in local time.
TEST_F(TimeHelpersTest, TimeStampOfADateTakesTheEpochInTheDatesKind) {
  const DateTime utc = DateTime::FromUnixMilliseconds(kJuly1 + 7, DateTimeKind::Utc);
  EXPECT_EQ(Utils::GetTimeStamp(utc), kJuly1 + 7);
  const DateTime local(2026, 7, 1, 2, 0, 0, 0, DateTimeKind::Local);  // 00:00 UTC in summer time
  // 02:00 minus the local epoch at 01:00 leaves one hour more than the Unix time of the same
  // instant.
  EXPECT_EQ(Utils::GetTimeStamp(local), kJuly1 + kHour);
  const DateTime unspecified(1970, 1, 1, 0, 0, 0, 0, DateTimeKind::Unspecified);
  // Unspecified is treated like local: midnight lies one hour before the local epoch at 01:00.
  EXPECT_EQ(Utils::GetTimeStamp(unspecified), -kHour);
  const DateTime beforeEpoch(1969, 12, 31, 23, 59, 59, 999, DateTimeKind::Utc);
  EXPECT_EQ(Utils::GetTimeStamp(beforeEpoch.AddTicks(-5000)), -1);  // -1.5 ms truncated
}

// The offset belongs to the stamp, not to the clock. The first two rows set the clock to the
// opposite season: a July stamp shown in January still gets two hours, and a January stamp shown
// in July gets one. Using the current offset would put both texts an hour out.
TEST_F(TimeHelpersTest, TimeStampDateStringUsesTheOffsetAtTheInstantShown) {
  struct ShownCase {
    const char* name;
    std::int64_t now;
    // A double, so a stamp can carry part of a millisecond: 0.5 shows up as .0005 of a second.
    double stamp;
    const char* pattern;
    std::string expected;
  };
  for (const ShownCase& c : std::vector<ShownCase>{
           {"summer stamp shown in winter", kJan1, kJuly1 + 1234.0, "yyyy-MM-dd HH:mm:ss.fff",
            "2026-07-01 02:00:01.234"},
           {"winter stamp shown in summer", kJuly1, static_cast<double>(kJan1), "yyyy-MM-dd HH:mm",
            "2026-01-01 01:00"},
           {"last winter millisecond", kJuly1, kSummerStart - 1.0, "HH:mm:ss.fff", "01:59:59.999"},
           {"first summer millisecond", kJan1, static_cast<double>(kSummerStart), "HH:mm:ss.fff",
            "03:00:00.000"},
           {"fraction of a millisecond", kJuly1, 0.5, "HH:mm:ss.ffff", "01:00:00.0005"},
       }) {
    SCOPED_TRACE(c.name);
    SetNow(c.now);
    EXPECT_EQ(Utils::GetTimeStampDateString(c.stamp, c.pattern), c.expected);
  }
  // The clock still stands at 1 July from the last row, yet the epoch is shown with its own winter
  // offset.
  EXPECT_EQ(Utils::GetTimeStampDateString(0, "G"), "1/1/1970 1:00:00 AM");
  // NaN has no place on the calendar and 1e300 ms lies far beyond the year 9999, so both give the
  // range error instead of a text.
  EXPECT_THROW(Utils::GetTimeStampDateString(std::numeric_limits<double>::quiet_NaN(), "G"),
               std::out_of_range);
  EXPECT_THROW(Utils::GetTimeStampDateString(1e300, "G"), std::out_of_range);
  // A pattern of one letter is read as a standard format, and "H" is not one.
  EXPECT_THROW(Utils::GetTimeStampDateString(0, "H"), BrindleCore::FormatError);
}

TEST_F(TimeHelpersTest, DateStringIsLocalNowInTheGeneralPattern) {
  SetNow(kJuly1 + 13 * kHour + 4 * 60'000 + 5'000);  // 15:04:05 local
  EXPECT_EQ(Utils::GetDateString(), "7/1/2026 3:04:05 PM");
  // 23:00 UTC on 31 December, so the local text moves on to the next day and year. The twelve-hour
  // clock writes hour 0 as 12.
  SetNow(kJan1 - kHour);  // midnight local
  EXPECT_EQ(Utils::GetDateString(), "1/1/2026 12:00:00 AM");
}

TEST_F(TimeHelpersTest, UtcClocksRoundToTheNearestSecondHalfToEven) {
  // Now is `milliseconds` plus `microseconds` past the epoch; each clock rounds that
  // instant itself, not the other's result.
  struct RoundCase {
    std::int64_t milliseconds;
    std::int64_t microseconds;  // 0 to 999
    std::int64_t seconds;
    std::int64_t roundedMilliseconds;
  };
  for (const RoundCase& c : std::vector<RoundCase>{{2500, 0, 2, 2500},
                                                   {3500, 0, 4, 3500},
                                                   {3400, 0, 3, 3400},
                                                   {3600, 0, 4, 3600},
                                                   {-2500, 0, -2, -2500},
                                                   {-2600, 0, -3, -2600},
                                                   {kJan1 + 999, 0, kJan1 / 1000 + 1, kJan1 + 999},
                                                   {2500, 400, 3, 2500},  // 2.5004 s is past the half
                                                   {2500, 500, 3, 2500},  // 2500.5 ms: a half, to even
                                                   {2501, 500, 3, 2502},
                                                   {2499, 600, 2, 2500},
                                                   {-2501, 600, -3, -2500},  // -2500.4 ms
                                                   {-2501, 500, -3, -2500},  // -2500.5 ms
                                                   {-2502, 500, -3, -2502}}) {  // -2501.5 ms
    SCOPED_TRACE(std::to_string(c.milliseconds) + " ms + " + std::to_string(c.microseconds) + " us");
    SetNow(c.milliseconds);
    // SetNow takes whole milliseconds, so the rest is added after it. It counts forward for
    // negative times too: -2501 ms plus 600 us is -2500.4 ms.
    Runtime().VirtualClock()->Advance(std::chrono::microseconds(c.microseconds));
    EXPECT_EQ(Utils::TotalSeconds(), c.seconds);
    EXPECT_EQ(Utils::TotalMilliseconds(), c.roundedMilliseconds);
  }
}

TEST_F(TimeHelpersTest, UtcDateTimesAndCountdowns) {
  SetNow(kJuly1 + 500);
  const DateTime now = Utils::Now();
  EXPECT_EQ(now.Kind(), DateTimeKind::Utc);
  EXPECT_EQ(now, DateTime(2026, 7, 1, 0, 0, 0, 500, DateTimeKind::Utc));
  EXPECT_EQ(Utils::ParseTime(kJuly1 / 1000), DateTime(2026, 7, 1, 0, 0, 0, 0, DateTimeKind::Utc));
  EXPECT_EQ(Utils::ParseTimeMilliSecond(kJuly1 + 500), now);
  // 0.5 s past midnight plus 90.5 s is 00:01:31. The expected value has no UTC kind, which is
  // harmless because equality compares ticks alone.
  EXPECT_EQ(Utils::ParseTimeFromNow(90.5), DateTime(2026, 7, 1, 0, 1, 31, 0));
  // The half second already gone counts: 10 - 0.5 = 9.5 ahead, and 10 + 0.5 = 10.5 for the past
  // time below.
  EXPECT_DOUBLE_EQ(Utils::Countdown(Utils::ParseTime(kJuly1 / 1000 + 10)), 9.5);
  EXPECT_DOUBLE_EQ(Utils::Countdown(kJuly1 / 1000 + 10), 9.5);
  EXPECT_DOUBLE_EQ(Utils::PastTime(Utils::ParseTime(kJuly1 / 1000 - 10)), 10.5);
  // Kinds are not converted: a local date-time subtracts like a UTC one.
  EXPECT_DOUBLE_EQ(Utils::Countdown(DateTime(2026, 7, 1, 0, 0, 1, 500, DateTimeKind::Local)), 1.0);
  // This many seconds is over 12,000 years, past the last supported year, 9999.
  EXPECT_THROW(Utils::ParseTime(400'000'000'000), std::out_of_range);
}

TEST_F(TimeHelpersTest, DayNumbersAndTomorrowCountUtcDays) {
  // Division truncates toward zero, so the last second of 1969 shares day 0 with the first day of
  // 1970.
  EXPECT_EQ(Utils::GetDayBySeconds(-1), 0);
  EXPECT_EQ(Utils::GetDayBySeconds(86399), 0);
  EXPECT_EQ(Utils::GetDayBySeconds(86400), 1);
  // Day numbers are subtracted, not seconds: the two times are 5 s short of three full days apart,
  // yet the result is 3. The order of the arguments does not matter.
  EXPECT_EQ(Utils::GetDayInterval(86400 * 3 + 5, 10), 3);
  EXPECT_EQ(Utils::GetDayInterval(10, 86400 * 3 + 5), 3);
  EXPECT_TRUE(Utils::IsSameDay(86400, 2 * 86400 - 1));
  EXPECT_FALSE(Utils::IsSameDay(86399, 86400));  // one second apart across UTC midnight

  SetNow(kJuly1 - 1000);  // 23:59:59 UTC
  EXPECT_EQ(Utils::GetTomorrowTimestamp(), kJuly1 / 1000);
  SetNow(kJuly1);  // 00:00:00 UTC
  // At midnight exactly, tomorrow is a full day away, not the current instant.
  EXPECT_EQ(Utils::GetTomorrowTimestamp(), kJuly1 / 1000 + 86400);
  SetNow(-1);  // 1969-12-31 23:59:59.999
  // Unlike GetDayBySeconds, this keeps the day before the epoch apart, so its tomorrow is 0.
  EXPECT_EQ(Utils::GetTomorrowTimestamp(), 0);
}

// A unit is reduced when the format also holds a larger one, and otherwise carries the whole
// amount: 3725 s is "01:02:05" with hours but "62:05" without them.
TEST(TimeStringTest, TokensAreReplacedInOrderAndReducedByTheNextLargerUnit) {
  struct TemplateCase {
    const char* format;
    // Whole seconds, so "%ms" yields 0 once "%ss" has taken them and 2000 when nothing has.
    std::int32_t seconds;
    const char* expected;
  };
  for (const TemplateCase& c : std::vector<TemplateCase>{
           {"%hh:%mm:%ss", 3725, "01:02:05"},
           {"%dd %hh:%mm", 90000, "01 01:00"},
           {"%mm:%ss", 3725, "62:05"},
           {"%hh:%mm:%ss", 90000, "25:00:00"},
           {"%h:%m:%s", 3725, "1:2:5"},
           {"%dd", 864000, "10"},
           {"%dd", 863999, "09"},
           {"%d days", 172800, "2 days"},
           {"%ss", 75, "75"},
           {"%mm:%ss.%ms", 61, "01:01.0"},
           {"%mm %ms", 2, "00 2000"},
           {"%ms", 2, "0s"},  // without "%mm" the "%m" test comes first and takes "%m" of "%ms"
           {"no tokens", 3725, "no tokens"},
           {"%hh/%hh", 7200, "02/02"},
       }) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Utils::GetTimeString(c.format, c.seconds), c.expected);
  }
}

// Hours run past 24 when the text has no day part, and negative durations are written as zero.
// Dates are written in UTC with unpadded month and day, and a negative time stamp counts back from
// 1970.
TEST(TimeSpanExtensionsTest, DurationAndDateTexts) {
  const std::int64_t dayHourMinuteSecond = 86400 + 3600 + 60 + 1;
  EXPECT_EQ(TimeSpanExtensions::GetTimeStringByHourMinSec(dayHourMinuteSecond), "25:01:01");
  EXPECT_EQ(TimeSpanExtensions::GetTimeStringBy_DHMS(dayHourMinuteSecond), "1D:01:01:01");
  EXPECT_EQ(TimeSpanExtensions::GetTimeStringByHourMinSec(-5), "00:00:00");
  EXPECT_EQ(TimeSpanExtensions::GetTimeStringBy_DHMS(-5), "0D:00:00:00");
  EXPECT_EQ(TimeSpanExtensions::GetTimeStringByHourMinSec(360000), "100:00:00");
  EXPECT_EQ(TimeSpanExtensions::GetDateTimeString(0), "1970/1/1 00:00:00");
  EXPECT_EQ(TimeSpanExtensions::GetDateTimeString(kJuly1 / 1000 + 3 * 3600 + 7), "2026/7/1 03:00:07");
  EXPECT_EQ(TimeSpanExtensions::GetDateTimeString(-1), "1969/12/31 23:59:59");
}

TEST(DateTimeTest, FieldsArithmeticAndRange) {
  const DateTime leap(2024, 2, 29, 23, 59, 59, 999);
  EXPECT_EQ(leap.Year(), 2024);
  EXPECT_EQ(leap.Month(), 2);
  EXPECT_EQ(leap.Day(), 29);
  // 31 days of January plus 29.
  EXPECT_EQ(leap.DayOfYear(), 60);
  EXPECT_EQ(leap.DayOfWeek(), 4);  // a Thursday
  EXPECT_EQ(leap.AddMilliseconds(1), DateTime(2024, 3, 1));
  EXPECT_EQ(DateTime(1, 1, 1).DayOfWeek(), 1);  // a Monday
  EXPECT_EQ(DateTime(1970, 1, 1).Ticks(), DateTime::UnixEpochTicks);
  // .999 s plus 9999 ticks is .9999999 s, the last tick of the range.
  EXPECT_EQ(DateTime(9999, 12, 31, 23, 59, 59, 999).AddTicks(9999).Ticks(), DateTime::MaxTicks);
  EXPECT_DOUBLE_EQ((DateTime(2024, 1, 2) - DateTime(2024, 1, 1, 12)).TotalSeconds(), 43200.0);

  // Each row is year, month, day and an optional hour, with one field out of range. 2023-02-29
  // fails because the day limit depends on the year.
  for (const auto& bad : std::vector<std::vector<int>>{
           {2023, 2, 29}, {2024, 13, 1}, {2024, 4, 31}, {0, 1, 1}, {10000, 1, 1}, {2024, 1, 1, 24}}) {
    SCOPED_TRACE(bad[0] * 10000 + bad[1] * 100 + bad[2]);
    EXPECT_THROW(DateTime(bad[0], bad[1], bad[2], bad.size() > 3 ? bad[3] : 0), std::out_of_range);
  }
  // Arithmetic that steps one tick below the first instant, or a day past the last date, throws
  // instead of wrapping or clamping.
  EXPECT_THROW(DateTime(1, 1, 1).AddTicks(-1), std::out_of_range);
  EXPECT_THROW(DateTime(9999, 12, 31).AddDays(1), std::out_of_range);
  EXPECT_THROW(DateTime(-1), std::out_of_range);
}

}  // namespace
