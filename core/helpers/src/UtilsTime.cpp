// The time functions of Utils.
#include "core/internal/FormatInternal.h"
#include "core/internal/LocalClock.h"
#include "core/Utils.h"
#include "engine/Math.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace BrindleCore {
namespace {

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

// UTC now in 100-nanosecond ticks since the epoch, the unit date-time values count in.
std::int64_t UtcNowTicks() { return engine::FloorDivide(internal::UtcNowNanoseconds(), 100); }

// `ticks` in whole `unit`s, rounded to the nearest and an exact half to the even one.
std::int64_t RoundHalfToEven(std::int64_t ticks, std::int64_t unit) {
  // Flooring, unlike plain division, keeps `rest` non-negative for instants before the epoch. With
  // a unit of 10, 25 gives 2, 35 gives 4 and -25 (whole -3, rest 5) gives -2.
  const std::int64_t whole = engine::FloorDivide(ticks, unit);
  const std::int64_t rest = ticks - whole * unit;  // 0 <= rest < unit
  if (2 * rest > unit || (2 * rest == unit && whole % 2 != 0)) return whole + 1;
  return whole;
}

// The offset depends on the instant because of daylight saving and changes in a zone's rules, so
// callers pass the moment they mean.
std::int64_t OffsetMilliseconds(std::int64_t utcMilliseconds) {
  return internal::LocalZone().UtcOffsetAt(utcMilliseconds).count() * 1000;
}

// The local time of the epoch under the zone's rules for 1970, in ticks.
std::int64_t LocalEpochTicks() {
  return DateTime::UnixEpochTicks + OffsetMilliseconds(0) * TimeSpan::TicksPerMillisecond;
}

DateTime LocalNow() {
  const std::int64_t utc = internal::UtcNowMilliseconds();
  return DateTime::FromUnixMilliseconds(utc + OffsetMilliseconds(utc), DateTimeKind::Local);
}

void ReplaceAll(std::string& text, std::string_view token, std::string_view value) {
  // The search resumes behind the inserted value, so a value that contained the token would not be
  // replaced again without end. `token` must not be empty.
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

bool Contains(const std::string& text, std::string_view token) {
  return text.find(token) != std::string::npos;
}

// "%xx" / "%x" of GetTimeString: returns whether either token was present.
bool ReplaceUnit(std::string& text, std::string_view doubled, std::string_view single, std::int64_t value,
                 bool padDoubled) {
  // The doubled token has to be tried first: "%d" is the beginning of "%dd", and replacing it
  // first would leave a stray "d". When the doubled form is present, single ones are not replaced.
  if (Contains(text, doubled)) {
    ReplaceAll(text, doubled, (padDoubled ? "0" : "") + std::to_string(value));
    return true;
  }
  if (Contains(text, single)) {
    ReplaceAll(text, single, std::to_string(value));
    return true;
  }
  return false;
}

}  // namespace

// Both round the exact instant, not each other: 2.5004 s is 3 s and 2500 ms.
std::int64_t Utils::TotalSeconds() { return RoundHalfToEven(UtcNowTicks(), TimeSpan::TicksPerSecond); }

std::int64_t Utils::TotalMilliseconds() {
  return RoundHalfToEven(UtcNowTicks(), TimeSpan::TicksPerMillisecond);
}

std::int64_t Utils::GetTimeStamp() {
  const std::int64_t utc = internal::UtcNowMilliseconds();
  // Local wall-clock time counted from the local epoch, so only the change of offset since 1970
  // remains. A zone at +1 h then and +2 h now gives the UTC count plus 3,600,000; with an
  // unchanged offset it equals the UTC count.
  return utc + OffsetMilliseconds(utc) - OffsetMilliseconds(0);
}

std::int64_t Utils::GetTimeStamp(DateTime date) {
  // A date of any kind but Utc is measured from the local epoch, which makes the current local
  // time agree with GetTimeStamp() above.
  const std::int64_t epoch = date.Kind() == DateTimeKind::Utc ? DateTime::UnixEpochTicks : LocalEpochTicks();
  return (date.Ticks() - epoch) / TimeSpan::TicksPerMillisecond;
}

std::int64_t Utils::GetTimeStampSeconds() { return GetTimeStamp() / 1000; }

DateTime Utils::Now() {
  return DateTime::FromUnixMilliseconds(internal::UtcNowMilliseconds(), DateTimeKind::Utc);
}

DateTime Utils::ParseTime(std::int64_t seconds) {
  // Keeps the multiplication by 1000 below from overflowing, which would be undefined for a signed
  // value.
  if (seconds > INT64_MAX / 1000 || seconds < INT64_MIN / 1000) {
    throw std::out_of_range("Unix time " + std::to_string(seconds) + " s outside 0001-01-01..9999-12-31");
  }
  return DateTime::FromUnixMilliseconds(seconds * 1000, DateTimeKind::Utc);
}

DateTime Utils::ParseTimeMilliSecond(std::int64_t milliseconds) {
  return DateTime::FromUnixMilliseconds(milliseconds, DateTimeKind::Utc);
}

DateTime Utils::ParseTimeFromNow(double countdown) { return Now().AddSeconds(countdown); }

double Utils::Countdown(DateTime dt) { return (dt - Now()).TotalSeconds(); }

// The division is done in floating point so that the milliseconds survive as a fraction. The
// result turns negative once the moment has passed.
double Utils::Countdown(std::int64_t seconds) {
  return static_cast<double>(seconds) - static_cast<double>(internal::UtcNowMilliseconds()) / 1000.0;
}

double Utils::PastTime(DateTime pastTime) { return (Now() - pastTime).TotalSeconds(); }

std::int32_t Utils::GetDayBySeconds(std::int64_t seconds) {
  return static_cast<std::int32_t>(seconds / 86400);
}

// Counts the UTC midnights between two times, not elapsed days: 86399 and 86400 are one second
// apart but give 1. Widening to 64 bits first keeps the subtraction from overflowing.
std::int32_t Utils::GetDayInterval(std::int64_t seconds1, std::int64_t seconds2) {
  const std::int64_t difference = static_cast<std::int64_t>(GetDayBySeconds(seconds1)) -
                                  static_cast<std::int64_t>(GetDayBySeconds(seconds2));
  return static_cast<std::int32_t>(std::llabs(difference));
}

bool Utils::IsSameDay(std::int64_t seconds1, std::int64_t seconds2) {
  return GetDayInterval(seconds1, seconds2) == 0;
}

// The next UTC midnight, in seconds. Exactly at midnight it is the following one: on the first
// instant of day 1 the result is 172800.
std::int64_t Utils::GetTomorrowTimestamp() {
  const std::int64_t today = engine::FloorDivide(internal::UtcNowMilliseconds(), kMillisecondsPerDay);
  return (today + 1) * 86400;
}

std::string Utils::GetDateString() {
  std::string text;
  internal::AppendDateTime(text, LocalNow(), "G");
  return text;
}

// Each unit that appears in the format takes its share, and the next smaller one then shows only
// the remainder; a unit that is absent stays inside the smaller ones. So 3661 gives "01:01:01" for
// "%hh:%mm:%ss" but "61:01" for "%mm:%ss". The steps must run from days downwards.
std::string Utils::GetTimeString(std::string_view format, std::int32_t seconds) {
  std::string text(format);
  const std::int64_t total = seconds;
  const std::int64_t days = total / 86400;
  std::int64_t hours = total / 3600;
  std::int64_t minutes = total / 60;
  std::int64_t secs = total;
  std::int64_t millis = total * 1000;
  // 863999 is the last second of day 9, so this asks whether the day count has a single digit.
  if (ReplaceUnit(text, "%dd", "%d", days, total <= 863999)) hours %= 24;
  if (ReplaceUnit(text, "%hh", "%h", hours, hours <= 9)) minutes %= 60;
  if (ReplaceUnit(text, "%mm", "%m", minutes, minutes <= 9)) secs %= 60;
  if (ReplaceUnit(text, "%ss", "%s", secs, secs <= 9)) millis %= 1000;
  if (Contains(text, "ms")) ReplaceAll(text, "%ms", std::to_string(millis));
  return text;
}

std::string Utils::GetTimeStampDateString(double timeStamp, std::string_view format) {
  // Beyond about 12,000 years either way no date-time exists; the bound keeps the
  // conversion to an integer instant defined.
  if (!(std::fabs(timeStamp) < 4e14)) {
    throw std::out_of_range("time stamp " + std::to_string(timeStamp) + " ms is not a date-time");
  }
  // The zone offset is looked up for the shown instant, not for today, so a summer date keeps its
  // summer offset when it is displayed in winter.
  const auto instant = static_cast<std::int64_t>(std::llround(timeStamp));
  // The offset is added by hand to a date-time of Utc kind, so its fields read as local wall-clock
  // time.
  const DateTime shown = DateTime(DateTime::UnixEpochTicks, DateTimeKind::Utc)
                             .AddMilliseconds(static_cast<double>(OffsetMilliseconds(instant)))
                             .AddMilliseconds(timeStamp);
  std::string text;
  internal::AppendDateTime(text, shown, format);
  return text;
}

}  // namespace BrindleCore
