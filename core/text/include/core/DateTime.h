// Calendar date-time values as the game's code counts them: 100-nanosecond ticks since
// 0001-01-01 00:00 (proleptic Gregorian) with a kind (UTC, local or unspecified), and the
// durations between them. Plain values; any thread.
#pragma once

#include <compare>
#include <cstdint>

namespace BrindleCore {

// Numbered as the game's code numbers them.
enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };

// A span of time in ticks (100 ns).
class TimeSpan {
 public:
  static constexpr std::int64_t TicksPerMillisecond = 10'000;
  static constexpr std::int64_t TicksPerSecond = 10'000'000;
  static constexpr std::int64_t TicksPerDay = 864'000'000'000;

  constexpr TimeSpan() = default;
  constexpr explicit TimeSpan(std::int64_t ticks) : ticks_(ticks) {}

  constexpr std::int64_t Ticks() const { return ticks_; }
  // Fractional totals, as double.
  constexpr double TotalMilliseconds() const { return static_cast<double>(ticks_) / TicksPerMillisecond; }
  constexpr double TotalSeconds() const { return static_cast<double>(ticks_) / TicksPerSecond; }

  friend constexpr auto operator<=>(TimeSpan, TimeSpan) = default;

 private:
  std::int64_t ticks_ = 0;
};

// A date and time between 0001-01-01 00:00:00 and 9999-12-31 23:59:59.9999999. The kind
// says how to read the fields; it takes no part in arithmetic or comparison (subtracting
// a local value from a UTC value subtracts their ticks, as the game's code expects).
class DateTime {
 public:
  static constexpr std::int64_t MinTicks = 0;
  static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999;
  // 1970-01-01 00:00:00.
  static constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;

  // 0001-01-01 00:00, unspecified.
  constexpr DateTime() = default;
  // Throws std::out_of_range when `ticks` lies outside MinTicks..MaxTicks.
  explicit DateTime(std::int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);
  // Throws std::out_of_range for a field outside its calendar range (month 13, 30 February,
  // hour 24, year 0 or 10000, ...).
  DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0,
           DateTimeKind kind = DateTimeKind::Unspecified);

  // The instant `milliseconds` after 1970-01-01 00:00 with the given kind. Throws
  // std::out_of_range when the result leaves the supported range.
  static DateTime FromUnixMilliseconds(std::int64_t milliseconds, DateTimeKind kind = DateTimeKind::Utc);

  std::int64_t Ticks() const { return ticks_; }
  DateTimeKind Kind() const { return kind_; }

  int Year() const;
  int Month() const;        // 1..12
  int Day() const;          // 1..31
  int Hour() const;         // 0..23
  int Minute() const;       // 0..59
  int Second() const;       // 0..59
  int Millisecond() const;  // 0..999
  int DayOfWeek() const;    // 0 = Sunday .. 6 = Saturday
  int DayOfYear() const;    // 1..366
  // Ticks since the start of the second (0..9'999'999), for fractions below a millisecond.
  int TicksOfSecond() const { return static_cast<int>(ticks_ % TimeSpan::TicksPerSecond); }

  // Each throws std::out_of_range when the result leaves the supported range, leaving the
  // value as it was. Fractional amounts are rounded to the nearest tick.
  DateTime Add(TimeSpan span) const;
  DateTime AddTicks(std::int64_t ticks) const;
  DateTime AddMilliseconds(double milliseconds) const;
  DateTime AddSeconds(double seconds) const;
  DateTime AddDays(double days) const;

  friend TimeSpan operator-(DateTime a, DateTime b) { return TimeSpan(a.ticks_ - b.ticks_); }
  friend bool operator==(DateTime a, DateTime b) { return a.ticks_ == b.ticks_; }
  friend auto operator<=>(DateTime a, DateTime b) { return a.ticks_ <=> b.ticks_; }

 private:
  struct Civil {
    int year, month, day, dayOfYear;
  };
  Civil CivilDate() const;

  std::int64_t ticks_ = 0;
  DateTimeKind kind_ = DateTimeKind::Unspecified;
};

}  // namespace BrindleCore
