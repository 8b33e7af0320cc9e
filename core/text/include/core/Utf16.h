// Text between UTF-8 (how the system stores text) and UTF-16 code units (how lengths,
// positions and a few byte forms count it). Any thread.
#pragma once

#include <string>
#include <string_view>

namespace BrindleCore {

// UTF-8 to UTF-16 code units. A byte that does not start a valid, shortest-form sequence
// of a scalar value reads as one U+FFFD, and decoding resumes at the next byte.
std::u16string ToUtf16(std::string_view text);
// UTF-16 code units to UTF-8; a lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

}  // namespace BrindleCore
