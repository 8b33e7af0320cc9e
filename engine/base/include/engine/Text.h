// Small text helpers that the engine and the folders above it share: trimming, ASCII
// lower-casing and comparison, and making text from outside (member names and keys of a
// document, say) safe to put into an error text or a log line. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// `text` without its leading and trailing ASCII white space (space, \t, \n, \v, \f, \r).
constexpr std::string_view Trim(std::string_view text) {
  constexpr std::string_view kWhite = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(kWhite);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhite) - first + 1);
}

// `c` lower-cased when it is an ASCII capital (A to Z); any other byte as it is, whatever the
// process's locale.
constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` with its ASCII capitals lower-cased; every other byte (UTF-8 included) as it is.
std::string LowerAscii(std::string_view text);

// Whether `a` and `b` are the same text but for the case of ASCII letters.
constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// `text` as it may stand in one log line: printable ASCII and well-formed UTF-8 stay as
// they are (so names in any script remain readable); a backslash becomes "\\"; tab, line
// feed and carriage return become "\t", "\n", "\r"; other control characters, DEL, the C1
// controls, the line and paragraph separators and the bidirectional formatting characters
// become "\uXXXX"; bytes that are not UTF-8 become "\xNN". Output longer than `maxBytes`
// is cut after the last whole character or escape that fits and ends in "...".
std::string PrintableText(std::string_view text, std::size_t maxBytes);

}  // namespace engine
