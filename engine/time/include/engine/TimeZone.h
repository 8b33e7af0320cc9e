// The local time zone as the game's time helpers need it: standard name and offset, the
// offset and daylight-saving state at an instant, and local calendar fields of an instant.
// The host's zone (from TZ) and a fixed zone for tests. Every call may come from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Calendar fields of an instant in some zone (proleptic Gregorian calendar).
struct LocalDateTime {
  int year = 1970;
  int month = 1;        // 1..12
  int day = 1;          // 1..31
  int hour = 0;         // 0..23
  int minute = 0;       // 0..59
  int second = 0;       // 0..59
  int millisecond = 0;  // 0..999
  int dayOfWeek = 4;    // 0 = Sunday .. 6 = Saturday
  int dayOfYear = 1;    // 1..366

  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

class TimeZone {
 public:
  virtual ~TimeZone() = default;

  // Name of the zone's standard (non-daylight) time, e.g. "CET", "UTC", "IST".
  virtual std::string StandardName() const = 0;
  // Standard offset from UTC, east positive (+01:00 for Berlin all year).
  virtual std::chrono::seconds BaseUtcOffset() const = 0;
  // Offset from UTC in effect at the instant, daylight saving included.
  virtual std::chrono::seconds UtcOffsetAt(std::int64_t utcMilliseconds) const = 0;
  virtual bool IsDaylightSavingTime(std::int64_t utcMilliseconds) const = 0;

  // The local calendar fields of the instant: UTC shifted by UtcOffsetAt(instant).
  LocalDateTime LocalTimeAt(std::int64_t utcMilliseconds) const;
};

// Calendar fields of a UTC instant shifted by `offset` (any instant, before 1970 too).
LocalDateTime CalendarFields(std::int64_t utcMilliseconds, std::chrono::seconds offset);

// The process's zone, from the TZ environment variable and the host's zone files. Reads
// TZ again on every call, so a change of TZ takes effect at once. Calls are serialised
// by one process-wide lock, since the C library's zone state is global.
class SystemTimeZone final : public TimeZone {
 public:
  // The standard name of the rules in effect now ("CET" for Europe/Berlin, also in summer).
  std::string StandardName() const override;
  std::chrono::seconds BaseUtcOffset() const override;
  std::chrono::seconds UtcOffsetAt(std::int64_t utcMilliseconds) const override;
  bool IsDaylightSavingTime(std::int64_t utcMilliseconds) const override;
};

// A zone with a fixed standard offset and, optionally, daylight saving given as a list
// of UTC intervals during which an extra offset applies.
class FixedTimeZone final : public TimeZone {
 public:
  struct DaylightInterval {
    std::int64_t startUtcMilliseconds = 0;  // inclusive
    std::int64_t endUtcMilliseconds = 0;    // exclusive
    std::chrono::seconds extraOffset = std::chrono::hours(1);
  };

  // Throws std::invalid_argument when an interval is empty or inverted (end <= start) or
  // when two intervals overlap.
  FixedTimeZone(std::string standardName, std::chrono::seconds baseUtcOffset,
                std::vector<DaylightInterval> daylight = {});

  std::string StandardName() const override { return standardName_; }
  std::chrono::seconds BaseUtcOffset() const override { return baseUtcOffset_; }
  std::chrono::seconds UtcOffsetAt(std::int64_t utcMilliseconds) const override;
  bool IsDaylightSavingTime(std::int64_t utcMilliseconds) const override;

 private:
  // The interval containing the instant, or nullptr.
  const DaylightInterval* IntervalAt(std::int64_t utcMilliseconds) const;

  std::string standardName_;
  std::chrono::seconds baseUtcOffset_;
  std::vector<DaylightInterval> daylight_;  // sorted by start, disjoint
};

}  // namespace engine
