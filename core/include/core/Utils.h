// The SDK's static helpers: clocks, Unix time stamps, day arithmetic and duration texts.
// UTC now comes from the runtime's clock and local time from its zone (both injectable;
// the host's when no runtime exists). Any thread.
#pragma once

#include "core/DateTime.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace BrindleCore {

class Utils {
 public:
  // ---- time ----------------------------------------------------------------------------
  // Unix time stamps are seconds or milliseconds since 1970-01-01 00:00 UTC. Functions
  // returning a date-time throw std::out_of_range when it would leave the years 1..9999.

  // UTC now in whole seconds since the epoch, rounded to the nearest (a half to even).
  static std::int64_t TotalSeconds();
  // UTC now in whole milliseconds since the epoch.
  static std::int64_t TotalMilliseconds();

  // Local now minus the local time of the epoch (under the zone's rules of 1970), in
  // milliseconds. Equals the Unix time while the zone's offset now equals its offset of
  // January 1970, and differs by the difference of the two otherwise (it jumps when
  // daylight saving starts or ends). For showing and storing; code that measures elapsed
  // time uses engine::Time::MonotonicNow() instead.
  static std::int64_t GetTimeStamp();
  // `date` minus the epoch in milliseconds, truncated toward zero: the epoch as UTC for a
  // UTC date, as the local time of the epoch otherwise.
  static std::int64_t GetTimeStamp(DateTime date);
  // GetTimeStamp() in seconds, truncated.
  static std::int64_t GetTimeStampSeconds();

  // UTC now (kind UTC).
  static DateTime Now();
  // The epoch plus `seconds` / `milliseconds` (kind UTC).
  static DateTime ParseTime(std::int64_t seconds);
  static DateTime ParseTimeMilliSecond(std::int64_t milliseconds);
  // UTC now plus `countdown` seconds (kind UTC).
  static DateTime ParseTimeFromNow(double countdown);
  // `dt` minus UTC now in fractional seconds (positive while `dt` lies ahead; kinds are
  // not converted).
  static double Countdown(DateTime dt);
  // The Unix time `seconds` minus the fractional Unix seconds of now.
  static double Countdown(std::int64_t seconds);
  // UTC now minus `pastTime` in fractional seconds.
  static double PastTime(DateTime pastTime);

  // `seconds` / 86400 truncated toward zero: the day number of a Unix time.
  static std::int32_t GetDayBySeconds(std::int64_t seconds);
  // The absolute difference of the two day numbers.
  static std::int32_t GetDayInterval(std::int64_t seconds1, std::int64_t seconds2);
  // True when the two day numbers are equal (the same UTC day, for times from 1970 on).
  static bool IsSameDay(std::int64_t seconds1, std::int64_t seconds2);
  // The Unix time in seconds of the next UTC midnight.
  static std::int64_t GetTomorrowTimestamp();

  // Local now in the en-US general pattern "M/d/yyyy h:mm:ss tt".
  static std::string GetDateString();
  // A duration written into a token template: "%dd"/"%d" days, "%hh"/"%h" hours, "%mm"/"%m"
  // minutes, "%ss"/"%s" seconds, "%ms" milliseconds. A unit is reduced modulo the next
  // larger one only when that unit's token is present, so "%mm:%ss" shows total minutes.
  // The doubled tokens are zero-padded to two digits. Tests and replacements run in this
  // order on the text as replaced so far; a template without tokens comes back unchanged.
  // Milliseconds are counted in 64 bits, so long durations do not wrap.
  static std::string GetTimeString(std::string_view format, std::int32_t seconds);
  // The local date-time of the Unix time stamp `timeStamp` (milliseconds, fractional) in
  // the date-time pattern `format`, with the zone's offset at that instant. Throws
  // std::out_of_range for a stamp that is not finite or leaves the years 1..9999, and
  // FormatError for a malformed pattern.
  static std::string GetTimeStampDateString(double timeStamp, std::string_view format);
};

}  // namespace BrindleCore
