/*
 * Turns calendar dates into tick counts from 0001-01-01 and back, and moves them in time. A value
 * holds only its ticks and its kind, so calendar fields are worked out again at each call. Every
 * Add method ends in AddTicks, which builds its result through the tick constructor, as
 * FromUnixMilliseconds does; that constructor checks the range. The constructor from calendar
 * fields checks each field instead and then sets the ticks directly.
 */
#include "core/DateTime.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace BrindleCore {
namespace {

constexpr std::int64_t kDaysTo1970 = DateTime::UnixEpochTicks / TimeSpan::TicksPerDay;  // 719162

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, since it indexes the table unchecked.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a civil date (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(int year, int month, int day) {
  // Years are counted from March, so that a leap day is the last day of its year and shifts no
  // later month. 2024-03-01 gives era 5, yoe 24, doy 0 and doe 8766, hence 5 * 146097 + 8766 -
  // 719468 = 19783.
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy =
      (153 * static_cast<unsigned>(month + (month > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(day) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::int64_t CheckedTicks(std::int64_t ticks) {
  if (ticks < DateTime::MinTicks || ticks > DateTime::MaxTicks) {
    throw std::out_of_range("date-time ticks " + std::to_string(ticks) + " outside 0001-01-01..9999-12-31");
  }
  return ticks;
}

// `amount` units of `ticksPerUnit` ticks, rounded to the nearest tick; throws when the
// result cannot be a tick count of the supported range.
std::int64_t TicksOf(double amount, double ticksPerUnit) {
  const double ticks = std::round(amount * ticksPerUnit);
  // Written as a negated "<=" so that NaN fails as well. It has to come before the cast, which is
  // undefined for a double that does not fit; AddTicks makes the exact check against the current
  // date.
  if (!(std::fabs(ticks) <= static_cast<double>(DateTime::MaxTicks))) {
    throw std::out_of_range("date-time offset out of range");
  }
  return static_cast<std::int64_t>(ticks);
}

}  // namespace

DateTime::DateTime(std::int64_t ticks, DateTimeKind kind) : ticks_(CheckedTicks(ticks)), kind_(kind) {}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                   DateTimeKind kind)
    : kind_(kind) {
  // The order matters: DaysInMonth is reached only once the month is known to be valid.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999) {
    throw std::out_of_range("invalid date-time " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                            std::to_string(day) + " " + std::to_string(hour) + ":" + std::to_string(minute) +
                            ":" + std::to_string(second) + "." + std::to_string(millisecond));
  }
  const std::int64_t days = DaysFromCivil(year, month, day) + kDaysTo1970;
  // The 60LL makes the time of day 64-bit arithmetic.
  ticks_ = days * TimeSpan::TicksPerDay + ((hour * 60LL + minute) * 60 + second) * TimeSpan::TicksPerSecond +
           millisecond * TimeSpan::TicksPerMillisecond;
}

DateTime DateTime::FromUnixMilliseconds(std::int64_t milliseconds, DateTimeKind kind) {
  constexpr std::int64_t kMin = -UnixEpochTicks / TimeSpan::TicksPerMillisecond;
  constexpr std::int64_t kMax = (MaxTicks - UnixEpochTicks) / TimeSpan::TicksPerMillisecond;
  // Tested before the multiplication below, which could overflow for a large input.
  if (milliseconds < kMin || milliseconds > kMax) {
    throw std::out_of_range("Unix time " + std::to_string(milliseconds) +
                            " ms outside 0001-01-01..9999-12-31");
  }
  return DateTime(UnixEpochTicks + milliseconds * TimeSpan::TicksPerMillisecond, kind);
}

DateTime::Civil DateTime::CivilDate() const {
  // H. Hinnant's civil_from_days on days since 1970-01-01.
  const std::int64_t z = ticks_ / TimeSpan::TicksPerDay - kDaysTo1970 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out leap days, so that the last day of a leap year stays in its year: doe
  // 1460 gives (1460 - 1) / 365 = 3, where a plain division would give 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doyMarch = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and any five in a row from there span 153 days. Tick 0 has
  // doyMarch 306, so mp is 10, which is January, and the day is 306 - 306 + 1 = 1.
  const unsigned mp = (5 * doyMarch + 2) / 153;
  const int day = static_cast<int>(doyMarch - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0));
  static constexpr int kBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // The leap day counts only after February: 29 February is day 31 + 29 = 60, and 1 March of a
  // leap year is 59 + 1 + 1 = 61.
  const int dayOfYear = kBeforeMonth[month - 1] + day + (month > 2 && IsLeapYear(year) ? 1 : 0);
  return {year, month, day, dayOfYear};
}

int DateTime::Year() const { return CivilDate().year; }
int DateTime::Month() const { return CivilDate().month; }
int DateTime::Day() const { return CivilDate().day; }
int DateTime::DayOfYear() const { return CivilDate().dayOfYear; }
int DateTime::Hour() const { return static_cast<int>(ticks_ / (3600 * TimeSpan::TicksPerSecond) % 24); }
int DateTime::Minute() const { return static_cast<int>(ticks_ / (60 * TimeSpan::TicksPerSecond) % 60); }
int DateTime::Second() const { return static_cast<int>(ticks_ / TimeSpan::TicksPerSecond % 60); }
int DateTime::Millisecond() const { return static_cast<int>(ticks_ / TimeSpan::TicksPerMillisecond % 1000); }
// 0001-01-01 was a Monday.
int DateTime::DayOfWeek() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerDay + 1) % 7); }

DateTime DateTime::AddTicks(std::int64_t ticks) const {
  // Compares with the room left up to each limit, because adding first could overflow.
  if ((ticks > 0 && ticks > MaxTicks - ticks_) || (ticks < 0 && ticks < MinTicks - ticks_)) {
    throw std::out_of_range("date-time arithmetic leaves 0001-01-01..9999-12-31");
  }
  return DateTime(ticks_ + ticks, kind_);
}

DateTime DateTime::Add(TimeSpan span) const { return AddTicks(span.Ticks()); }
DateTime DateTime::AddMilliseconds(double milliseconds) const {
  return AddTicks(TicksOf(milliseconds, TimeSpan::TicksPerMillisecond));
}
DateTime DateTime::AddSeconds(double seconds) const {
  return AddTicks(TicksOf(seconds, TimeSpan::TicksPerSecond));
}
// A day is a fixed span of ticks here, so no time zone or clock change plays a part; 0.5 adds
// twelve hours.
DateTime DateTime::AddDays(double days) const { return AddTicks(TicksOf(days, TimeSpan::TicksPerDay)); }

}  // namespace BrindleCore
