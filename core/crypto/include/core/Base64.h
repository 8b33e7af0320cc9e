// Base64 text of bytes as every stored or shipped byte string of the system uses it: the
// standard alphabet, "=" padding, no line breaks. Any thread.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace BrindleCore {

// Text that is not Base64.
class Base64FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The Base64 text of `bytes`; empty for no bytes.
std::string Base64Encode(std::span<const std::uint8_t> bytes);

// The bytes of Base64 `text`. Blanks, tabs and line breaks anywhere are ignored; what is
// left must be whole groups of four characters of the standard alphabet, with at most two
// "=" that only end the text. Empty text gives no bytes.
// Throws Base64FormatError otherwise.
std::vector<std::uint8_t> Base64Decode(std::string_view text);

}  // namespace BrindleCore
