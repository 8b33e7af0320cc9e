#include "core/Base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>

namespace BrindleCore {
namespace {

// The library takes int lengths; work through long inputs in pieces that keep whole groups.
constexpr std::size_t kEncodeChunk = 3u << 24;  // bytes in, a multiple of 3
constexpr std::size_t kDecodeChunk = 4u << 24;  // characters in, a multiple of 4

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
  std::string text;
  // One extra byte for the terminating NUL the library writes.
  text.resize((bytes.size() + 2) / 3 * 4 + 1);
  std::size_t written = 0;
  for (std::size_t at = 0; at < bytes.size(); at += kEncodeChunk) {
    const std::size_t count = std::min(kEncodeChunk, bytes.size() - at);
    written += static_cast<std::size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(text.data() + written), bytes.data() + at, static_cast<int>(count)));
  }
  text.resize(written);
  return text;
}

std::vector<std::uint8_t> Base64Decode(std::string_view text) {
  std::string compact;
  if (std::any_of(text.begin(), text.end(), IsBlank)) {
    compact.reserve(text.size());
    for (char c : text) {
      if (!IsBlank(c)) compact.push_back(c);
    }
    text = compact;
  }
  if (text.size() % 4 != 0) {
    throw Base64FormatError("Base64 text of " + std::to_string(text.size()) +
                            " characters is not a whole number of 4-character groups");
  }
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    if (!IsAlphabet(text[i])) {
      throw Base64FormatError("Base64 text holds a character outside the alphabet at position " +
                              std::to_string(i));
    }
  }

  std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
  std::size_t written = 0;
  for (std::size_t at = 0; at < text.size(); at += kDecodeChunk) {
    const std::size_t count = std::min(kDecodeChunk, text.size() - at);
    const int n =
        EVP_DecodeBlock(bytes.data() + written, reinterpret_cast<const unsigned char*>(text.data() + at),
                        static_cast<int>(count));
    if (n < 0) throw Base64FormatError("Base64 text could not be decoded");
    written += static_cast<std::size_t>(n);
  }
  // The library counts the padded group as three bytes.
  bytes.resize(written - padding);
  return bytes;
}

}  // namespace BrindleCore
