// Date and time patterns under en-US: the standard pattern letters and custom patterns of
// day, month, year, hour, minute, second and fraction specifiers, the AM/PM designator,
// separators and literals.
#include "core/internal/FormatInternal.h"
#include "core/Culture.h"

#include <charconv>

namespace BrindleCore::internal {
namespace {

using Culture = EnUsCulture;

// Callers pass the format string as the user gave it, not the expanded pattern, so the message
// quotes what was asked for. Being noreturn, it can also end a switch case without a break.
[[noreturn]] void ThrowDateFormat(std::string_view format, std::string_view why) {
  throw FormatError("date-time format \"" + std::string(format) + "\": " + std::string(why));
}

// The custom pattern of a standard pattern letter; empty when the letter is not one.
std::string_view StandardPattern(char letter) {
  // Case matters for most letters: "d" is the short date and "D" the long one, while "M"/"m" and
  // "Y"/"y" are pairs with one meaning.
  switch (letter) {
    case 'd': return "M/d/yyyy";
    case 'D': return "dddd, MMMM d, yyyy";
    case 'f': return "dddd, MMMM d, yyyy h:mm tt";
    case 'F': return "dddd, MMMM d, yyyy h:mm:ss tt";
    case 'g': return "M/d/yyyy h:mm tt";
    case 'G': return "M/d/yyyy h:mm:ss tt";
    case 'M':
    case 'm': return "MMMM d";
    // The quotes make AppendCustom copy the hyphens and colons as they are, so the culture's time
    // separator cannot alter this form.
    case 's': return "yyyy'-'MM'-'dd'T'HH':'mm':'ss";
    case 't': return "h:mm tt";
    case 'T': return "h:mm:ss tt";
    case 'u': return "yyyy'-'MM'-'dd HH':'mm':'ss'Z'";
    case 'Y':
    case 'y': return "MMMM yyyy";
    default: return {};
  }
}

// `value` in decimal, zero-padded to at least `minDigits`.
void AppendPadded(std::string& out, std::int64_t value, int minDigits) {
  // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of room
  // and its error code needs no check.
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  const auto length = static_cast<int>(result.ptr - text);
  if (minDigits > length) out.append(static_cast<std::size_t>(minDigits - length), '0');
  out.append(text, result.ptr);
}

// Length of the run of equal characters starting at `at`, which must be inside the string; the
// result is at least 1.
std::size_t RepeatCount(std::string_view format, std::size_t at) {
  std::size_t end = at + 1;
  while (end < format.size() && format[end] == format[at]) ++end;
  return end - at;
}

// All members are int and are filled by position in AppendDateTime, so a reordering must be made
// in both places; the compiler would not notice a swap.
struct Fields {
  int year, month, day, hour, minute, second, dayOfWeek, ticksOfSecond;
};

// Writes one specifier `c` repeated `count` times.
void AppendSpecifier(std::string& out, const Fields& f, char c, std::size_t count, std::string_view format) {
  // The cap keeps the cast to int in range and limits the zero padding that a very long run of "y"
  // can request.
  const int n = static_cast<int>(std::min<std::size_t>(count, 100));
  switch (c) {
    case 'd':
      if (n <= 2)
        AppendPadded(out, f.day, n);
      else
        out += n == 3 ? Culture::AbbreviatedDayNames[f.dayOfWeek] : Culture::DayNames[f.dayOfWeek];
      return;
    case 'M':
      // Months count from 1 while the name tables are indexed from 0, hence the subtraction for
      // the named forms.
      if (n <= 2)
        AppendPadded(out, f.month, n);
      else
        out += n == 3 ? Culture::AbbreviatedMonthNames[f.month - 1] : Culture::MonthNames[f.month - 1];
      return;
    case 'y':
      // For the year 2005, "y" gives "5", "yy" gives "05", "yyyy" gives "2005" and "yyyyy" gives
      // "02005".
      if (n <= 2)
        AppendPadded(out, f.year % 100, n);
      else
        AppendPadded(out, f.year, n);
      return;
    case 'h': {
      // Hours 0 and 12 both show as 12, and 13 shows as 1.
      const int hour12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
      AppendPadded(out, hour12, std::min(n, 2));
      return;
    }
    case 'H': AppendPadded(out, f.hour, std::min(n, 2)); return;
    case 'm': AppendPadded(out, f.minute, std::min(n, 2)); return;
    case 's': AppendPadded(out, f.second, std::min(n, 2)); return;
    case 'f':
    case 'F': {
      if (n > 7) ThrowDateFormat(format, "more than seven fraction digits");
      int fraction = f.ticksOfSecond;
      // Drops digits without rounding, so 9999999 ticks under "fff" give 999 and never carry into
      // the seconds, which are written separately.
      for (int i = n; i < 7; ++i) fraction /= 10;
      if (c == 'f') {
        AppendPadded(out, fraction, n);
        return;
      }
      // "F": the fraction without trailing zeros; nothing (and no point before it) for zero.
      int digits = n;
      // With 500000 ticks, "FFF" starts from 50 and ends as 5 with two digits left, which the
      // padding writes as "05".
      while (digits > 0 && fraction % 10 == 0) {
        fraction /= 10;
        --digits;
      }
      if (digits > 0) {
        AppendPadded(out, fraction, digits);
      } else if (!out.empty() && out.back() == '.') {
        out.pop_back();
      }
      return;
    }
    case 't': {
      const std::string_view designator = f.hour < 12 ? Culture::AMDesignator : Culture::PMDesignator;
      out += n == 1 ? designator.substr(0, 1) : designator;
      return;
    }
    case 'g': out += Culture::EraName; return;
    case 'z':
    // IsSpecifier lists these two letters so that they reach this error instead of being copied as
    // literal text.
    case 'K': ThrowDateFormat(format, "zone specifiers are not supported");
    default: return;
  }
}

// Must stay in step with the switch in AppendSpecifier: a letter known only here would vanish from
// the output, and one known only there would be copied as a literal.
bool IsSpecifier(char c) {
  switch (c) {
    case 'd':
    case 'M':
    case 'y':
    case 'h':
    case 'H':
    case 'm':
    case 's':
    case 'f':
    case 'F':
    case 't':
    case 'g':
    case 'z':
    case 'K': return true;
    default: return false;
  }
}

// Only `pattern` is scanned; `format` serves the error messages. Text written before an error
// stays in `out`.
void AppendCustom(std::string& out, const Fields& fields, std::string_view pattern, std::string_view format) {
  std::size_t at = 0;
  while (at < pattern.size()) {
    const char c = pattern[at];
    if (IsSpecifier(c)) {
      const std::size_t count = RepeatCount(pattern, at);
      AppendSpecifier(out, fields, c, count, format);
      at += count;
      continue;
    }
    switch (c) {
      case ':':
        out += Culture::TimeSeparator;
        ++at;
        break;
      case '/':
        out += Culture::DateSeparator;
        ++at;
        break;
      case '\'':
      // The other kind of quote is ordinary text inside the literal, so "it's" can be written
      // between double quotes.
      case '"': {
        // A literal up to the matching quote; a backslash inside takes the next character.
        ++at;
        bool closed = false;
        while (at < pattern.size()) {
          const char q = pattern[at++];
          if (q == c) {
            closed = true;
            break;
          }
          if (q == '\\') {
            if (at == pattern.size()) ThrowDateFormat(format, "backslash at the end");
            out += pattern[at++];
          } else {
            out += q;
          }
        }
        if (!closed) ThrowDateFormat(format, "unclosed quote");
        break;
      }
      case '%':
        // "%d": the single specifier d as a custom pattern.
        if (at + 1 >= pattern.size() || pattern[at + 1] == '%')
          ThrowDateFormat(format, "\"%\" without a specifier");
        // The count is fixed at 1 even when the letter repeats: "%dd" on day 5 writes "5" twice,
        // as the second d is read as a new specifier.
        if (IsSpecifier(pattern[at + 1]))
          AppendSpecifier(out, fields, pattern[at + 1], 1, format);
        else
          out += pattern[at + 1];
        at += 2;
        break;
      case '\\':
        if (at + 1 >= pattern.size()) ThrowDateFormat(format, "backslash at the end");
        out += pattern[at + 1];
        at += 2;
        break;
      default:
        out += c;
        ++at;
        break;
    }
  }
}

}  // namespace

void AppendDateTime(std::string& out, DateTime value, std::string_view format) {
  std::string_view pattern = format.empty() ? std::string_view("M/d/yyyy h:mm:ss tt") : format;
  // A single character is looked up only as a standard letter, so "d" gives the whole short date
  // and "%d" the day alone.
  if (format.size() == 1) {
    pattern = StandardPattern(format[0]);
    if (pattern.empty())
      ThrowDateFormat(
          format, "not a standard pattern letter (write \"%" + std::string(format) + "\" for the specifier)");
  }
  const Fields fields{value.Year(),   value.Month(),  value.Day(),       value.Hour(),
                      value.Minute(), value.Second(), value.DayOfWeek(), value.TicksOfSecond()};
  AppendCustom(out, fields, pattern, format);
}

}  // namespace BrindleCore::internal
