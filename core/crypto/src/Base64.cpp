#include "core/Base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>

namespace BrindleCore {
namespace {

// The library takes int lengths; work through long inputs in pieces that keep whole groups.
constexpr std::size_t kEncodeChunk = 3u << 24;  // bytes in, a multiple of 3
constexpr std::size_t kDecodeChunk = 4u << 24;  // characters in, a multiple of 4

// What each byte is to the decoder, as bits that one pass can gather.
enum CharClass : std::uint8_t { kOther = 1, kAlphabet = 2, kBlank = 4, kFill = 8 };

constexpr std::array<std::uint8_t, 256> kClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  classes.fill(kOther);
  for (int c = 'A'; c <= 'Z'; ++c) classes[static_cast<std::size_t>(c)] = kAlphabet;
  for (int c = 'a'; c <= 'z'; ++c) classes[static_cast<std::size_t>(c)] = kAlphabet;
  for (int c = '0'; c <= '9'; ++c) classes[static_cast<std::size_t>(c)] = kAlphabet;
  classes['+'] = classes['/'] = kAlphabet;
  classes[' '] = classes['\t'] = classes['\r'] = classes['\n'] = kBlank;
  classes['='] = kFill;
  return classes;
}();

std::uint8_t ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }
bool IsBlank(char c) { return ClassOf(c) == kBlank; }
bool IsAlphabet(char c) { return ClassOf(c) == kAlphabet; }

// The classes of every character of `text`, or-ed together.
std::uint8_t ClassesIn(std::string_view text) {
  std::uint8_t seen = 0;
  for (char c : text) seen |= ClassOf(c);
  return seen;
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
  const std::uint8_t seen = ClassesIn(text);
  if ((seen & kBlank) != 0) {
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
  // Text of the alphabet alone, or with "=" only as the fill, needs no check by position.
  const bool plain = (seen & ~(kAlphabet | kFill)) == 0 &&
                     ((seen & kFill) == 0 || text.find('=') >= text.size() - padding);
  for (std::size_t i = 0; !plain && i < text.size() - padding; ++i) {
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
