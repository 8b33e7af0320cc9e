// Lower-casing of UTF-16 text by the Unicode simple case mapping, as the process culture
// lower-cases (the word filter, the names of a query). Internal to core; any thread.
#pragma once

#include <string>

namespace BrindleCore::internal {

// Lower-cases `text` code point by code point in place; lone surrogates stay. The
// mapping never changes the length in code units, so positions in the result are
// positions in the original text.
void LowerInPlace(std::u16string& text);

}  // namespace BrindleCore::internal
