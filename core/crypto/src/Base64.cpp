#include "core/Base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <climits>

namespace BrindleCore {
namespace {

// The library takes int lengths; work through long inputs in pieces that keep whole groups.
constexpr std::size_t kEncodeChunk = 3u << 24;  // bytes in, a multiple of 3
constexpr std::size_t kDecodeChunk = 4u << 24;  // characters in, a multiple of 4

// What each byte is to the decoder, looked up once per character.
enum CharClass : std::uint8_t { kOther = 0, kAlphabet = 1, kBlank = 2 };

constexpr std::array<std::uint8_t, 256> MakeClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 'A'; c <= 'Z'; ++c) classes[static_cast<std::size_t>(c)] = kAlphabet;
  for (int c = 'a'; c <= 'z'; ++c) classes[static_cast<std::size_t>(c)] = kAlphabet;
  for (int c = '0'; c <= '9'; ++c) classes[static_cast<std::size_t>(c)] = kAlphabet;
  classes['+'] = kAlphabet;
  classes['/'] = kAlphabet;
  for (const char c : {' ', '\t', '\r', '\n'}) classes[static_cast<unsigned char>(c)] = kBlank;
  return classes;
}
constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

std::uint8_t ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }
bool IsBlank(char c) { return ClassOf(c) == kBlank; }

// The padding of a text whose length is a multiple of 4: its trailing "=" or "==".
std::size_t PaddingOf(std::string_view text) {
  if (text.empty() || text.back() != '=') return 0;
  return text[text.size() - 2] == '=' ? 2 : 1;
}

// Whether the text is whole groups of alphabet characters before its padding: the common
// case, checked without a branch per character so that it costs little beside the decoding.
bool IsPlainBase64(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  const std::size_t end = text.size() - PaddingOf(text);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  unsigned misses = 0;
  std::size_t i = 0;
  for (; i + 8 <= end; i += 8) {
    for (std::size_t k = 0; k < 8; ++k) misses |= kClasses[bytes[i + k]] ^ kAlphabet;
    if (misses != 0) return false;
  }
  for (; i < end; ++i) misses |= kClasses[bytes[i]] ^ kAlphabet;
  return misses == 0;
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
  const bool plain = IsPlainBase64(text);
  std::string compact;
  if (!plain && std::any_of(text.begin(), text.end(), IsBlank)) {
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
  const std::size_t padding = PaddingOf(text);
  for (std::size_t i = 0; !plain && i < text.size() - padding; ++i) {
    if (ClassOf(text[i]) != kAlphabet) {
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
