/*
 * Lays out a count of seconds as display text. The two duration layouts raise a negative count to
 * zero first; the calendar layout goes through Utils::ParseTime, so it shows UTC.
 */
#include "core/TimeSpanExtensions.h"

#include "core/Format.h"
#include "core/Utils.h"

#include <algorithm>

std::string TimeSpanExtensions::GetTimeStringByHourMinSec(std::int64_t sec) {
  sec = std::max<std::int64_t>(sec, 0);
  return BrindleCore::FormatWith("{0:D2}:{1:D2}:{2:D2}", sec / 3600, sec / 60 % 60, sec % 60);
}

// Days take what the first layout leaves in hours: 90061 is "1D:01:01:01" here and "25:01:01"
// there.
std::string TimeSpanExtensions::GetTimeStringBy_DHMS(std::int64_t sec) {
  sec = std::max<std::int64_t>(sec, 0);
  return BrindleCore::FormatWith("{0}D:{1:D2}:{2:D2}:{3:D2}", sec / 86400, sec / 3600 % 24, sec / 60 % 60,
                                 sec % 60);
}

std::string TimeSpanExtensions::GetDateTimeString(std::int64_t sec) {
  const BrindleCore::DateTime date = BrindleCore::Utils::ParseTime(sec);
  return BrindleCore::FormatWith("{0}/{1}/{2} {3:D2}:{4:D2}:{5:D2}", date.Year(), date.Month(), date.Day(),
                                 date.Hour(), date.Minute(), date.Second());
}
