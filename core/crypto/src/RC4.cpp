#include "core/RC4.h"

#include "core/Base64.h"
#include "core/Utf16.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace {

// UTF-8 to UTF-16 little-endian bytes.
std::vector<std::uint8_t> Utf8ToUtf16Le(std::string_view text) {
  const std::u16string units = BrindleCore::ToUtf16(text);
  std::vector<std::uint8_t> out;
  out.reserve(units.size() * 2);
  for (const char16_t unit : units) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return out;
}

// UTF-16 little-endian bytes to UTF-8. A lone surrogate and an odd last byte become U+FFFD.
std::string Utf16LeToUtf8(std::span<const std::uint8_t> bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2 + 1);
  for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
    units.push_back(static_cast<char16_t>(bytes[k] | (bytes[k + 1] << 8)));
  }
  if (bytes.size() % 2 != 0) units.push_back(u'\uFFFD');
  return BrindleCore::ToUtf8(units);
}

}  // namespace

RC4::State RC4::EncryptInitalize(std::span<const std::uint8_t> key) {
  State s;
  for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
  // key[i mod length], walked with a wrapping index instead of a division per step.
  std::size_t k = 0;
  int j = 0;
  for (int i = 0; i < 256; ++i) {
    j = (j + key[k] + s[i]) & 0xFF;
    Swap(s, i, j);
    if (++k == key.size()) k = 0;
  }
  return s;
}

void RC4::Swap(State& s, int i, int j) {
  const std::uint8_t t = s[i];
  s[i] = s[j];
  s[j] = t;
}

void RC4::EncryptOutput(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data,
                        std::uint8_t* out) {
  State s = EncryptInitalize(key);
  const std::uint8_t* in = data.data();
  const std::size_t n = data.size();
  // The standard generator: i = i + 1, j = j + s[i], swap s[i] and s[j], emit
  // s[s[i] + s[j]]. Written so that the next s[i + 1] is read before this step's swap
  // stores (corrected when the swap wrote it, i.e. when j == i + 1): the loads of
  // successive steps then never wait on the stores before them. Eight key-stream bytes
  // are gathered into one word per XOR.
  std::uint8_t i = 1;
  std::uint8_t j = 0;
  std::uint8_t si = s[1];
  auto step = [&]() -> std::uint8_t {
    j = static_cast<std::uint8_t>(j + si);
    const std::uint8_t sj = s[j];
    const std::uint8_t next = static_cast<std::uint8_t>(i + 1);
    std::uint8_t sNext = s[next];
    s[j] = si;
    s[i] = sj;
    if (next == j) sNext = si;
    const std::uint8_t k = s[static_cast<std::uint8_t>(si + sj)];
    i = next;
    si = sNext;
    return k;
  };
  std::size_t at = 0;
  for (; at + 8 <= n; at += 8) {
    std::uint64_t stream = 0;
#pragma GCC unroll 8
    for (int b = 0; b < 8; ++b) stream |= static_cast<std::uint64_t>(step()) << (8 * b);
    std::uint64_t word;
    std::memcpy(&word, in + at, 8);
    // Little-endian byte order of the word matches the stream order of the bytes.
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    word ^= stream;
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(out + at, &word, 8);
  }
  for (; at < n; ++at) out[at] = in[at] ^ step();
}

std::vector<std::uint8_t> RC4::Encrypt(std::span<const std::uint8_t> key,
                                       std::span<const std::uint8_t> data) {
  if (key.empty()) throw std::out_of_range("RC4: the key is empty");
  std::vector<std::uint8_t> out(data.size());
  EncryptOutput(key, data, out.data());
  return out;
}

std::vector<std::uint8_t> RC4::Decrypt(std::span<const std::uint8_t> key,
                                       std::span<const std::uint8_t> data) {
  return Encrypt(key, data);
}

std::string RC4::Encrypt(std::string_view key, std::string_view data) {
  const std::vector<std::uint8_t> keyBytes = Utf8ToUtf16Le(key);
  return BrindleCore::Base64Encode(Encrypt(keyBytes, Utf8ToUtf16Le(data)));
}

std::string RC4::Decrypt(std::string_view key, std::string_view data) {
  const std::vector<std::uint8_t> keyBytes = Utf8ToUtf16Le(key);
  return Utf16LeToUtf8(Decrypt(keyBytes, BrindleCore::Base64Decode(data)));
}
