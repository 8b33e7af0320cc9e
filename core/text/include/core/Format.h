// Composite formatting as the game's code writes it: "{index[,alignment][:format]}"
// placeholders over an argument list, doubled braces for literal braces, under the en-US
// culture (standard numeric formats N, C, F, D, X, E, P, G, R with precision; custom
// numeric patterns; date and time patterns for time values). Any thread.
#pragma once

#include "core/DateTime.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace BrindleCore {

// A malformed format string or a placeholder beyond the arguments.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One argument: null, a flag, a signed or unsigned integer, a float, a double, a character,
// text or a date-time. Anything else with a text form is given as its text.
//
// Without a format an argument is written as the game's code writes it by default: null as
// nothing, flags as "True" / "False", integers in decimal, floats and doubles in the
// shortest form that reads back to the same value ("0.1", "1E+20", "-0", "NaN", "∞"),
// date-times in the general pattern "M/d/yyyy h:mm:ss tt". Flags, characters and text
// ignore a format.
class FormatArg {
 public:
  using Value = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, float, double, char,
                             std::string, DateTime>;

  FormatArg() = default;
  FormatArg(std::nullptr_t) {}
  FormatArg(bool value) : value_(value) {}
  FormatArg(char value) : value_(value) {}
  template <class T>
    requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, bool>)
  FormatArg(T value) : value_(static_cast<std::int64_t>(value)), integerBytes_(sizeof(T)) {}
  template <class T>
    requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
  FormatArg(T value) : value_(static_cast<std::uint64_t>(value)), integerBytes_(sizeof(T)) {}
  // An enumeration value is written as its number.
  template <class T>
    requires std::is_enum_v<T>
  FormatArg(T value) : value_(static_cast<std::int64_t>(value)), integerBytes_(sizeof(T)) {}
  FormatArg(float value) : value_(value) {}
  FormatArg(double value) : value_(value) {}
  FormatArg(const char* value) : value_(value != nullptr ? std::string(value) : std::string()) {}
  FormatArg(std::string_view value) : value_(std::string(value)) {}
  FormatArg(const std::string& value) : value_(value) {}
  FormatArg(std::string&& value) : value_(std::move(value)) {}
  FormatArg(DateTime value) : value_(value) {}

  const Value& Get() const { return value_; }
  // The width in bytes of the integer type the value came from (1, 2, 4 or 8): the
  // hexadecimal form of a negative value has that many bytes ("X" of an int -1 is "FFFFFFFF").
  int IntegerBytes() const { return integerBytes_; }

 private:
  Value value_;
  std::uint8_t integerBytes_ = 8;
};

// Formats `format` with `args`. Throws FormatError on a malformed format (a lone brace,
// an unclosed item, an index or alignment that is not a number below 1,000,000, a brace
// inside an item's format), an index beyond `args`, or a format an argument does not
// accept ("D" for a double, an unknown standard format letter, an unclosed quote in a
// date pattern).
std::string Format(std::string_view format, std::span<const FormatArg> args);
// As Format, appending to `out`. On FormatError `out` holds what was written before the
// fault.
void AppendFormat(std::string& out, std::string_view format, std::span<const FormatArg> args);
// The text of one argument under `format` (empty: its default text), as a placeholder
// "{0:format}" writes it. Throws FormatError as Format does.
std::string ToString(const FormatArg& arg, std::string_view format = {});

template <class... Args>
std::string FormatWith(std::string_view format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg()};
  return Format(format, std::span<const FormatArg>(list, sizeof...(Args)));
}

}  // namespace BrindleCore
