// Duration and date texts of a count of seconds, as the game's timers and counters show
// them (in the global namespace, as the game's code names them). Any thread.
#pragma once

#include <cstdint>
#include <string>

class TimeSpanExtensions {
 public:
  // "HH:MM:SS" with the total hours (days included), minutes and seconds of `sec`
  // ("25:01:01" for a day, an hour, a minute and a second); a negative `sec` counts as 0.
  static std::string GetTimeStringByHourMinSec(std::int64_t sec);
  // "<days>D:HH:MM:SS" ("1D:01:01:01"); a negative `sec` counts as 0.
  static std::string GetTimeStringBy_DHMS(std::int64_t sec);
  // "<year>/<month>/<day> HH:MM:SS" of the UTC date-time of the Unix time `sec`, with
  // year, month and day unpadded ("1970/1/1 00:00:00" for 0). Throws std::out_of_range
  // when the date would leave the years 1..9999.
  static std::string GetDateTimeString(std::int64_t sec);
};
