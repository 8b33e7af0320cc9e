#include "core/RC4.h"

#include "core/Base64.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace {

// UTF-8 to UTF-16 little-endian bytes. A byte that does not start a valid, shortest-form
// sequence of a scalar value becomes U+FFFD, and decoding resumes at the next byte.
std::vector<std::uint8_t> Utf8ToUtf16Le(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 2);
  auto unit = [&out](std::uint32_t u) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  };
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char lead = p[i];
    std::uint32_t cp = 0xFFFD;
    std::size_t length = 1;
    auto cont = [&](std::size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
    if (lead < 0x80) {
      cp = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF && cont(1)) {
      cp = ((lead & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF && cont(1) && cont(2)) {
      const std::uint32_t v = ((lead & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
      if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
        cp = v;
        length = 3;
      }
    } else if (lead >= 0xF0 && lead <= 0xF4 && cont(1) && cont(2) && cont(3)) {
      const std::uint32_t v = ((lead & 0x07u) << 18) | ((p[i + 1] & 0x3Fu) << 12) |
                              ((p[i + 2] & 0x3Fu) << 6) | (p[i + 3] & 0x3Fu);
      if (v >= 0x10000 && v <= 0x10FFFF) {
        cp = v;
        length = 4;
      }
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 | (cp >> 10));
      unit(0xDC00 | (cp & 0x3FF));
    } else {
      unit(cp);
    }
    i += length;
  }
  return out;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// UTF-16 little-endian bytes to UTF-8. A lone surrogate and an odd last byte become U+FFFD.
std::string Utf16LeToUtf8(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;
  auto at = [&bytes](std::size_t k) {
    return static_cast<std::uint32_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
  };
  for (std::size_t k = 0; k < units; ++k) {
    const std::uint32_t u = at(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && at(k + 1) >= 0xDC00 && at(k + 1) <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (at(k + 1) - 0xDC00));
      ++k;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, u);
    }
  }
  if (bytes.size() % 2 != 0) AppendUtf8(out, 0xFFFD);
  return out;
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
