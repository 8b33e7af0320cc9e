// StorageSafeCount's common cases inline: GetValue of a pair that SetValue wrote, and
// SetValue of an amount from 1 to 2^24 while a draw of the default source is at hand. Their
// pairs in bench/compare are BM_SafeCount_GetValue / BM_TrackedInt32_Get and
// BM_SafeCount_SetValue / BM_TrackedInt32_Set (out of line, SetValue took about 5 ns a call
// instead of 3). Included by storage/StorageCurrency.h only. Main thread only, as the records
// are.
#pragma once

#include "storage/StorageCurrency.h"

#include <cstdint>
#include <cstring>

namespace BrindleCore::Storage {
namespace internal {

// The default random source's draws made ahead (StorageCurrency.cpp fills them), read from
// the end: `left` of them remain, none while a source is injected.
struct SafeCountDraws {
  static constexpr unsigned kBatch = 256;
  float table[kBatch] = {};
  unsigned left = 0;
};
extern SafeCountDraws g_safeCountDraws;

}  // namespace internal

inline std::uint64_t StorageSafeCount::PairOf(float vc0, std::int32_t vc1) {
  std::uint32_t vc0Bits;
  std::memcpy(&vc0Bits, &vc0, sizeof vc0Bits);
  return static_cast<std::uint64_t>(vc0Bits) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(vc1)) << 32;
}

// The two members lie side by side (StorageCurrency.cpp checks it), so the pair is read and
// written with one access each. SetValue writes the whole word at once, so that a later read
// takes it straight from that store: a one-word read of two four-byte stores waits for both
// to drain (SetValue then took 7.5 ns a call), and read field by field GetValue took twice as
// long (0.7 against 0.35 ns).
inline std::uint64_t StorageSafeCount::StoredPair() const {
  std::uint64_t word;
  std::memcpy(&word, &_vc0, sizeof word);
  return word;
}

inline bool StorageSafeCount::HoldsKnownPair() const { return StoredPair() == knownPair_; }

inline std::int32_t StorageSafeCount::GetValue() const {
  if (HoldsKnownPair()) [[likely]] return knownValue_;
  return SumOf(_vc0, _vc1);
}

inline void StorageSafeCount::Store(float vc0, std::int32_t vc1, std::int32_t value) {
  knownPair_ = PairOf(vc0, vc1);
  std::memcpy(&_vc0, &knownPair_, sizeof knownPair_);
  knownValue_ = value;
  internal::CountChange(false, false);
}

inline void StorageSafeCount::SetValue(std::int32_t value) {
  // A pair this record wrote, another amount from 1 to 2^24, a draw at hand: _vc1 =
  // floor(r * float32(value)) (r * float32(value) is neither negative nor above `value`, so
  // truncating it is its floor), and the rest times k, exact below 2^24. Everything else
  // goes through SetValueInFull. Plain code: the same steps kept in the vector registers
  // (SSE2) saved about 0.2 ns a call (BM_SafeCount_SetValue 2.7 to 2.9 against 3.0 ns, the
  // fastest of ten runs), too little on a path that runs a handful of times per frame.
  const bool upTo2p24 = static_cast<std::uint32_t>(value) - 1u < static_cast<std::uint32_t>(kExactLimit);
  internal::SafeCountDraws& draws = internal::g_safeCountDraws;
  if (HoldsKnownPair() && upTo2p24 && draws.left != 0) [[likely]] {
    if (value == knownValue_) return;
    const float r = draws.table[--draws.left];
    const auto vc1 = static_cast<std::int32_t>(r * static_cast<float>(value));
    Store(static_cast<float>(value - vc1) * k, vc1, value);
    return;
  }
  SetValueInFull(value);
}

}  // namespace BrindleCore::Storage
