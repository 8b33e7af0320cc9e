// Hashes of entry names for the bundle room's look-up tables, eight bytes at a time: one
// of the bytes as they are, and one that ignores ASCII case (equal for names that differ
// only in the case of ASCII letters). Pure functions; any thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace engine::internal {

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

// The hash of `name`; with kCheck, also whether it holds no control character (`clean`).
template <bool kIgnoreCase, bool kCheck = false>
std::uint64_t HashName(std::string_view name, bool* clean = nullptr) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::uint64_t hash = name.size() * kMultiplier;
  const char* at = name.data();
  std::size_t left = name.size();
  bool control = false;
  const auto mix = [&](std::uint64_t word) {
    if constexpr (kIgnoreCase) word = LowerAsciiWord(word);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  };
  for (; left >= 8; at += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    if constexpr (kCheck) control |= HasControlByte(word);
    mix(word);
  }
  if (left > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, left);
    if constexpr (kCheck) {
      // The bytes past the name read as spaces, which are not control characters.
      const std::uint64_t padding = ~std::uint64_t{0} << (8 * left);
      control |= HasControlByte(word | (0x2020202020202020ull & padding));
    }
    mix(word);
  }
  if constexpr (kCheck) *clean = !control;
  hash *= kMultiplier;
  return hash ^ (hash >> 32);
}

}  // namespace engine::internal
