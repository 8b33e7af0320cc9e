#include "engine/TimeZone.h"

#include "engine/Math.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace engine {
namespace {

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

// tzset() and the tzname/timezone globals are process-wide; every use of them here goes
// through this lock.
std::mutex& ZoneMutex() {
  static std::mutex mutex;
  return mutex;
}

// Whole seconds of the instant, rounded down (so -1 ms is the second before the epoch).
std::time_t ToTimeT(std::int64_t utcMilliseconds) {
  return static_cast<std::time_t>(FloorDivide(utcMilliseconds, 1000));
}

// Re-reads the zone when TZ differs from what the last call saw. tzset() with TZ unset
// looks at the host's zone file (a file-system call) every time; a log line's time stamp
// alone would pay for that. Called under ZoneMutex().
void RefreshZoneLocked() {
  static bool seen = false;
  static std::optional<std::string> lastTz;
  const char* tz = std::getenv("TZ");
  std::optional<std::string> now = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
  if (seen && now == lastTz) return;
  ::tzset();
  seen = true;
  lastTz = std::move(now);
}

// Local broken-down time of the instant after re-reading TZ. Called under ZoneMutex().
std::tm LocalTmLocked(std::time_t when) {
  RefreshZoneLocked();
  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr) {
    // Outside what the C library can represent: report UTC with no daylight saving.
    local = std::tm{};
    local.tm_isdst = 0;
    local.tm_gmtoff = 0;
  }
  return local;
}

}  // namespace

LocalDateTime CalendarFields(std::int64_t utcMilliseconds, std::chrono::seconds offset) {
  using namespace std::chrono;
  const std::int64_t localMilliseconds = utcMilliseconds + offset.count() * 1000;
  const std::int64_t days = FloorDivide(localMilliseconds, kMillisecondsPerDay);
  const std::int64_t msOfDay = localMilliseconds - days * kMillisecondsPerDay;

  const sys_days date{std::chrono::days(days)};
  const year_month_day ymd{date};
  const sys_days newYear{ymd.year() / January / 1};

  LocalDateTime fields;
  fields.year = static_cast<int>(ymd.year());
  fields.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  fields.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  fields.hour = static_cast<int>(msOfDay / 3'600'000);
  fields.minute = static_cast<int>(msOfDay / 60'000 % 60);
  fields.second = static_cast<int>(msOfDay / 1000 % 60);
  fields.millisecond = static_cast<int>(msOfDay % 1000);
  fields.dayOfWeek = static_cast<int>(weekday{date}.c_encoding());
  fields.dayOfYear = static_cast<int>((date - newYear).count()) + 1;
  return fields;
}

LocalDateTime TimeZone::LocalTimeAt(std::int64_t utcMilliseconds) const {
  return CalendarFields(utcMilliseconds, UtcOffsetAt(utcMilliseconds));
}

std::string SystemTimeZone::StandardName() const {
  std::lock_guard lock(ZoneMutex());
  // Converting the current instant leaves tzname[] describing today's rules; a previous
  // conversion of a historical instant may have left older names there.
  LocalTmLocked(std::time(nullptr));
  const char* name = ::tzname[0];
  return name != nullptr ? name : "UTC";
}

std::chrono::seconds SystemTimeZone::BaseUtcOffset() const {
  std::lock_guard lock(ZoneMutex());
  LocalTmLocked(std::time(nullptr));
  // `timezone` is seconds west of UTC.
  return std::chrono::seconds(-::timezone);
}

std::chrono::seconds SystemTimeZone::UtcOffsetAt(std::int64_t utcMilliseconds) const {
  std::lock_guard lock(ZoneMutex());
  return std::chrono::seconds(LocalTmLocked(ToTimeT(utcMilliseconds)).tm_gmtoff);
}

bool SystemTimeZone::IsDaylightSavingTime(std::int64_t utcMilliseconds) const {
  std::lock_guard lock(ZoneMutex());
  return LocalTmLocked(ToTimeT(utcMilliseconds)).tm_isdst > 0;
}

FixedTimeZone::FixedTimeZone(std::string standardName, std::chrono::seconds baseUtcOffset,
                             std::vector<DaylightInterval> daylight)
    : standardName_(std::move(standardName)), baseUtcOffset_(baseUtcOffset), daylight_(std::move(daylight)) {
  for (const DaylightInterval& interval : daylight_) {
    if (interval.endUtcMilliseconds <= interval.startUtcMilliseconds) {
      throw std::invalid_argument("FixedTimeZone " + standardName_ + ": empty daylight interval [" +
                                  std::to_string(interval.startUtcMilliseconds) + ", " +
                                  std::to_string(interval.endUtcMilliseconds) + ")");
    }
  }
  std::sort(daylight_.begin(), daylight_.end(), [](const DaylightInterval& a, const DaylightInterval& b) {
    return a.startUtcMilliseconds < b.startUtcMilliseconds;
  });
  for (std::size_t i = 1; i < daylight_.size(); ++i) {
    if (daylight_[i].startUtcMilliseconds < daylight_[i - 1].endUtcMilliseconds) {
      throw std::invalid_argument("FixedTimeZone " + standardName_ + ": daylight intervals overlap at " +
                                  std::to_string(daylight_[i].startUtcMilliseconds));
    }
  }
}

const FixedTimeZone::DaylightInterval* FixedTimeZone::IntervalAt(std::int64_t utcMilliseconds) const {
  // The last interval starting at or before the instant is the only one that can hold it.
  auto next = std::upper_bound(daylight_.begin(), daylight_.end(), utcMilliseconds,
                               [](std::int64_t when, const DaylightInterval& interval) {
                                 return when < interval.startUtcMilliseconds;
                               });
  if (next == daylight_.begin()) return nullptr;
  const DaylightInterval& candidate = *std::prev(next);
  return utcMilliseconds < candidate.endUtcMilliseconds ? &candidate : nullptr;
}

std::chrono::seconds FixedTimeZone::UtcOffsetAt(std::int64_t utcMilliseconds) const {
  const DaylightInterval* interval = IntervalAt(utcMilliseconds);
  return interval != nullptr ? baseUtcOffset_ + interval->extraOffset : baseUtcOffset_;
}

bool FixedTimeZone::IsDaylightSavingTime(std::int64_t utcMilliseconds) const {
  return IntervalAt(utcMilliseconds) != nullptr;
}

}  // namespace engine
