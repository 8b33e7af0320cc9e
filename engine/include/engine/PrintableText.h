// Making text from outside (member names and keys of a document, say) safe to put into an
// error text or a log line. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// `text` as it may stand in one log line: printable ASCII and well-formed UTF-8 stay as
// they are (so names in any script remain readable); a backslash becomes "\\"; tab, line
// feed and carriage return become "\t", "\n", "\r"; other control characters, DEL, the C1
// controls, the line and paragraph separators and the bidirectional formatting characters
// become "\uXXXX"; bytes that are not UTF-8 become "\xNN". Output longer than `maxBytes`
// is cut after the last whole character or escape that fits and ends in "...".
std::string PrintableText(std::string_view text, std::size_t maxBytes);

}  // namespace engine
