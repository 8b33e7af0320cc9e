// Entry names eight bytes at a time: hashes for the bundle room's look-up tables, one of
// the bytes as they are and one that ignores ASCII case (equal for names that differ only
// in the case of ASCII letters), and the checks for control characters. Pure functions;
// any thread. The words are read little-endian.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::internal {

static_assert(std::endian::native == std::endian::little, "names are read as little-endian words");

// `word` with each ASCII capital turned into its small letter; other bytes unchanged.
inline std::uint64_t LowerAsciiWord(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const std::uint64_t low7 = word & ~kHigh;
  const std::uint64_t aboveZ = low7 + (0x7F - 'Z') * kOnes;   // high bit: byte > 'Z'
  const std::uint64_t fromA = low7 + (0x80 - 'A') * kOnes;    // high bit: byte >= 'A'
  const std::uint64_t capital = ~word & (fromA ^ aboveZ) & kHigh;
  return word | (capital >> 2);
}

// Whether any byte of `word` is a control character (below 0x20, or 0x7F).
inline bool HasControlByte(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const std::uint64_t below20 = (word - 0x20 * kOnes) & ~word & kHigh;
  const std::uint64_t del = word ^ (0x7F * kOnes);
  const std::uint64_t is7F = (del - kOnes) & ~del & kHigh;
  return (below20 | is7F) != 0;
}

// Whether the `length` bytes at `name` hold no control character. REQUIRES: the 15 bytes
// after them may be read (they are not checked).
inline bool IsCleanNameBeforeBlock(const char* name, std::size_t length) {
#if defined(__SSE2__)
  // The bytes of a block that are neither below 0x20 (their maximum with 0x20 is not
  // themselves) nor 0x7F, as all-ones bytes.
  const auto printable = [](const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i atLeastSpace = _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(0x20)), bytes);
    return _mm_andnot_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)), atLeastSpace);
  };
  if (length < 16) {
    const unsigned wanted = (1u << length) - 1;
    return (static_cast<unsigned>(_mm_movemask_epi8(printable(name))) & wanted) == wanted;
  }
  // The first and the last block (which ends with the name) cover names of up to 32
  // bytes; longer ones add the blocks at each 16th byte between.
  __m128i all = _mm_and_si128(printable(name), printable(name + length - 16));
  for (std::size_t done = 16; done + 16 < length; done += 16) all = _mm_and_si128(all, printable(name + done));
  return _mm_movemask_epi8(all) == 0xFFFF;
#else
  std::uint64_t word;
  for (; length >= 8; name += 8, length -= 8) {
    std::memcpy(&word, name, 8);
    if (HasControlByte(word)) return false;
  }
  if (length == 0) return true;
  std::memcpy(&word, name, 8);
  // The bytes past the name read as spaces, which are not control characters.
  const std::uint64_t padding = ~std::uint64_t{0} << (8 * length);
  return !HasControlByte((word & ~padding) | (0x2020202020202020ull & padding));
#endif
}

// Whether the `size` bytes at `bytes` hold no control character; reads none past them.
inline bool IsCleanRun(const char* bytes, std::size_t size) {
  std::size_t done = 0;
#if defined(__SSE2__)
  // Over 32 bytes a step: the smallest byte seen, for those below 0x20, and any 0x7F.
  const __m128i del = _mm_set1_epi8(0x7F);
  __m128i least = _mm_set1_epi8(-1);
  __m128i deletes = _mm_setzero_si128();
  for (; done + 32 <= size; done += 32) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + done));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + done + 16));
    least = _mm_min_epu8(least, _mm_min_epu8(first, second));
    deletes = _mm_or_si128(deletes, _mm_or_si128(_mm_cmpeq_epi8(first, del), _mm_cmpeq_epi8(second, del)));
  }
  const __m128i atLeastSpace = _mm_cmpeq_epi8(_mm_max_epu8(least, _mm_set1_epi8(0x20)), least);
  if (_mm_movemask_epi8(_mm_andnot_si128(deletes, atLeastSpace)) != 0xFFFF) return false;
#endif
  std::uint64_t word;
  for (; done + 8 <= size; done += 8) {
    std::memcpy(&word, bytes + done, 8);
    if (HasControlByte(word)) return false;
  }
  if (done == size) return true;
  // The last bytes, padded with spaces, which are not control characters.
  word = 0x2020202020202020ull;
  std::memcpy(&word, bytes + done, size - done);
  return !HasControlByte(word);
}

// The hash of `name`.
template <bool kIgnoreCase>
std::uint64_t HashName(std::string_view name) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::uint64_t hash = name.size() * kMultiplier;
  const char* at = name.data();
  std::size_t left = name.size();
  const auto mix = [&](std::uint64_t word) {
    if constexpr (kIgnoreCase) word = LowerAsciiWord(word);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  };
  for (; left >= 8; at += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    mix(word);
  }
  if (left > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, left);
    mix(word);
  }
  hash *= kMultiplier;
  return hash ^ (hash >> 32);
}

}  // namespace engine::internal
