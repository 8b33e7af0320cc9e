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
