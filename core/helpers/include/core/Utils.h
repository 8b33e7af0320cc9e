// The SDK's static helpers: clocks, Unix time stamps, day arithmetic and duration texts
// (any thread; UTC now from the runtime's clock, local time from its zone), and the general
// helpers: number and size texts, text clean-up, random choices, array helpers, player-id
// display forms, enciphered preferences, query strings, digests, JSON re-indenting. The
// thread of each general helper is stated with it.
#pragma once

#include "core/DateTime.h"
#include "core/NameValueCollection.h"
#include "core/TextForm.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {
class Animator;
class SceneNode;
}  // namespace engine

namespace BrindleCore {

using AdvertisingIdCallback =
    std::function<void(const std::string& advertisingId, bool trackingEnabled, const std::string& error)>;

class Utils {
 public:
  // ---- time ----------------------------------------------------------------------------
  // Unix time stamps are seconds or milliseconds since 1970-01-01 00:00 UTC. Functions
  // returning a date-time throw std::out_of_range when it would leave the years 1..9999.

  // UTC now in whole seconds since the epoch, rounded to the nearest (a half to even).
  static std::int64_t TotalSeconds();
  // UTC now in whole milliseconds since the epoch, rounded the same way. Each rounds the
  // clock's own reading (to 100 ns), so 2.5004 s is 3 s and 2500 ms.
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

  // ---- texts and numbers (any thread) --------------------------------------------------

  // "{0:N0}" under en-US: thousands separators, no decimals (a float is rounded).
  static std::string FormatNumber(std::int64_t num);
  static std::string FormatNumber(float num);
  // "{0:C2}" under en-US: "$1,234.50", negative "-$1,234.50".
  static std::string FormatMoney(float num);
  // "0K" for a count <= 0, "0.1K" below 102.4 bytes, then one decimal of kilobytes below
  // 1048576 bytes ("1.0K") and of megabytes above ("1.0M").
  static std::string FormatSize(float fBytes);
  // `text` (UTF-8) without the characters the game's fonts cannot show, counted as UTF-16
  // code units of the Unicode category "other": controls, format characters, private use,
  // non-characters and every character above U+FFFF (each is a surrogate pair). Bytes that
  // are not UTF-8 are dropped too. Unassigned code points of the BMP are kept (there is no
  // Unicode database here).
  static std::string Validate(std::string_view text);
  // `levelId` % 100 in decimal; the sign follows `levelId`.
  static std::string GetLevelDisplay(std::int32_t levelId);
  // `playerId` plus kPlayerIdDisplayOffset (wrapping) in lower-case hexadecimal without
  // leading zeros.
  static std::string PlayerIdToString(std::uint64_t playerId);
  // The inverse of PlayerIdToString: `str` read as 1 to 16 hexadecimal digits (either case),
  // minus the offset. Throws FormatError for anything else (empty, a sign, a prefix, blanks,
  // more than 16 digits).
  static std::uint64_t StringToPlayerId(std::string_view str);
  static constexpr std::uint64_t kPlayerIdDisplayOffset = 0x1F3A5C7E9B2D4F60ull;
  // MD5 of `input` taken as ASCII: each UTF-16 code unit above 127 becomes "?" (so a
  // character above U+FFFF gives "??"). 32 upper-case hexadecimal digits.
  static std::string GetMD5Hash(std::string_view input);
  // `str` written again as JSON indented by four blanks per level; `str` itself when it is
  // empty (blanks only) or the JSON null. Throws boost::system::system_error (a
  // std::runtime_error) naming the parse fault for text that is not JSON.
  static std::string ConvertJsonString(const std::string& str);
  // The parameters of a link or query: the text after the first "?" (the whole text when
  // it holds none) split at "&" (empty pieces kept); a piece "n=v" adds n with v, any other
  // piece adds its text before the first "=" with "". Nothing is URL-decoded. Names ignore
  // case, so a=1&A=2 is one name "a" with the values 1 and 2. Every piece, name and value
  // is logged.
  static NameValueCollection ParseQueryString(std::string_view s);
  // True when `ex` is a std::system_error (std::filesystem::filesystem_error included) of
  // the disk-full codes: ENOSPC or EDQUOT, the counterparts of the results 0x80070070 and
  // 0x80070027. False for every other failure and for an empty `ex`.
  static bool IsDiskFull(const std::exception_ptr& ex);

  // ---- random choices (any thread; one process-wide generator under a lock) ---------------

  // An id drawn with probability proportional to its weight, walking the map in key order.
  // All weights 0: the last (largest) id; an empty map: 0. REQUIRES: no negative weight.
  static std::int32_t RandomByWeight(const std::map<std::int32_t, std::int32_t>& idWeights);
  // The index of the weight drawn, or 0 for no weights or a total of 0.
  // REQUIRES: no negative weight.
  static std::int32_t RandomByWeight(std::span<const std::int32_t> weightList);
  // beginInt..endInt inclusive in a uniformly shuffled order (Fisher-Yates); empty when
  // endInt < beginInt.
  static std::vector<std::int32_t> GetRandomList(std::int32_t beginInt, std::int32_t endInt);

  // ---- arrays (an absent array reads as an empty one) -------------------------------------------

  template <class T>
  static std::vector<T> ArrayAdd(const std::vector<T>& array, std::type_identity_t<T> item) {
    std::vector<T> out(array.begin(), array.end());
    out.push_back(std::move(item));
    return out;
  }
  // The first element for which `condition` holds; T{} when none does.
  template <class T>
  static T ArrayFind(const std::vector<T>& array,
                     const std::type_identity_t<std::function<bool(const T&)>>& condition) {
    const std::int32_t index = ArrayFindIndex(array, condition);
    return index >= 0 ? array[static_cast<std::size_t>(index)] : T{};
  }
  // The position of that element, or -1.
  template <class T>
  static std::int32_t ArrayFindIndex(const std::vector<T>& array,
                                     const std::type_identity_t<std::function<bool(const T&)>>& condition) {
    for (std::size_t i = 0; i < array.size(); ++i) {
      if (condition(array[i])) return static_cast<std::int32_t>(i);
    }
    return -1;
  }
  // The text forms of the elements joined by ","; an element without a value (an empty
  // optional) adds nothing between its commas.
  template <class T>
  static std::string ArrayToString(const std::vector<T>& array) {
    std::string out;
    for (std::size_t i = 0; i < array.size(); ++i) {
      if (i > 0) out += ',';
      out += TextForm(array[i]);
    }
    return out;
  }

  // ---- engine and storage (main thread) ------------------------------------------------

  // Snaps the local yaw of `building` to the nearest quarter turn (45 and 135, 225, 315
  // round down; above 315 gives 0), keeping pitch and roll.
  static void AmendBuildingRotation(engine::SceneNode& building);
  // Plays `stateName` on `layer` from `normalizedTime` (0 start, 1 end).
  static void JumpToAnimation(engine::Animator& animator, std::string_view stateName, float normalizedTime,
                              int layer);
  // Asks the platform's advertising-id service for the identifier; `callback` runs once on
  // a later frame with the identifier ("" when there is none), whether tracking is allowed
  // and an error text ("" on success).
  static void GetADIDByPlatformAsync(AdvertisingIdCallback callback);
  // Stores `data` enciphered (RijndaelManager, then Base64) under `key` in the engine
  // preferences and saves them. Throws ArgumentError "plainText" for empty `data` (nothing
  // stored) and the cipher's errors; returns Save()'s result (false: kept in memory only).
  // REQUIRES: a runtime exists.
  static bool SaveToLocal(std::string_view key, std::string_view data);
  // The text SaveToLocal stored under `key`; `defaultData` when the key is absent. Throws
  // Base64FormatError or CryptographicError for a stored value that does not decode or
  // decipher; the value is left as it is.
  static std::string ReadFromLocal(std::string_view key, std::string_view defaultData);
  // The text at the file path or file:// URL `fileName`. Empty text, with a logged warning,
  // for any failure (missing or unreadable file, a file over 64 MiB) and for http(s) URLs,
  // which no client serves yet. Never throws. Blocks the calling thread while reading;
  // not for the frame thread.
  static std::string WWWLoadText(std::string_view fileName);
};

}  // namespace BrindleCore
