// The currency records: the split of a resource amount, its random draw, and the field tables,
// constructors and overrides of the records, compiled once here.
#include "storage/StorageCurrency.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>

namespace BrindleCore::Storage {
namespace {

// The default source: r = n / 2^24 for a uniform integer n in 0..2^24, so every r from 0 to
// 1 is reachable, both ends included. n comes from one SplitMix64 step (seeded once from the
// system's source) scaled to the 2^24 + 1 values as the high word of z * (2^24 + 1), so each
// value is as likely as another to within 2^-40. The steps are taken a batch at a time into a
// table, from which SetValue reads them in the order they were made: a draw in SetValue costs
// a load, and the steps of a batch overlap. `g_drawsLeft` of them remain at the start of the
// table; none while a source is injected. Main thread only, as the records are.
constexpr int kDrawBatch = 64;
std::uint64_t g_state = 0;
bool g_seeded = false;
float g_draws[kDrawBatch];
int g_drawsLeft = 0;

void RefillDraws() {
  if (!g_seeded) {
    std::random_device device;
    g_state = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    g_seeded = true;
  }
  constexpr float kScale = 1.0f / static_cast<float>(StorageSafeCount::kExactLimit);
  // Taken from the end.
  for (int i = kDrawBatch - 1; i >= 0; --i) {
    g_state += 0x9e3779b97f4a7c15ull;
    std::uint64_t z = g_state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    // The high word of z * (2^24 + 1) = z * 2^24 + z, by a shift and an add with carry.
    const std::uint64_t low = z << 24;
    const auto step = static_cast<std::uint32_t>((z >> 40) + (low + z < low ? 1 : 0));
    g_draws[i] = static_cast<float>(step) * kScale;  // exact: step <= 2^24
  }
  g_drawsLeft = kDrawBatch;
}

StorageSafeCount::RandomSource& Source() {
  static StorageSafeCount::RandomSource source;
  return source;
}

float Draw() {
  const StorageSafeCount::RandomSource& source = Source();
  if (!source) {
    if (g_drawsLeft == 0) RefillDraws();
    return g_draws[--g_drawsLeft];
  }
  const float r = source();
  if (!(r > 0.0f)) return 0.0f;  // NaN too
  return r < 1.0f ? r : 1.0f;
}

}  // namespace

void StorageSafeCount::SetRandomSource(RandomSource source) {
  // An injected source empties the table, so that SetValue's common case leaves the draws to
  // SetValueInFull; the default one fills it again at its next draw. The draws left are
  // dropped, which leaves the sequence as uniform as it was.
  g_drawsLeft = 0;
  Source() = std::move(source);
}

// Kept out of line, so that the common paths stay short (only pairs that SetValue did not
// write are summed).
[[gnu::noinline]] std::int32_t StorageSafeCount::SumOf(float vc0, std::int32_t vc1) {
  constexpr double kLimit = kExactLimit;
  const float quotient = vc0 / k;
  const double exact = static_cast<double>(quotient) + static_cast<double>(vc1);
  const double sum =
      std::fabs(exact) <= kLimit ? static_cast<double>(quotient + static_cast<float>(vc1)) : exact;
  if (std::isnan(sum)) return 0;
  if (sum >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (sum <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  // Adding and taking away 1.5 * 2^52 rounds a double below 2^51 in magnitude to an integer
  // in the default rounding mode, ties to even, without a call into the math library.
  constexpr double kRound = 6755399441055744.0;
  return static_cast<std::int32_t>((sum + kRound) - kRound);
}

inline void StorageSafeCount::Split(std::int32_t value, float r) {
  // r * float32(value) is neither negative nor above `value`, so truncating it is its floor.
  if (value <= kExactLimit) {
    // float32 * float32 stays in single precision.
    _vc1 = static_cast<std::int32_t>(r * static_cast<float>(value));
  } else {
    // The rest value - _vc1 stays within 0..2^24, where float32 holds every integer.
    _vc1 = value - kExactLimit + static_cast<std::int32_t>(r * static_cast<float>(kExactLimit));
  }
  _vc0 = static_cast<float>(value - _vc1) * k;
  // Both splits read back exactly: the rest and _vc1 are integers whose sum is `value`.
  knownVc0_ = _vc0;
  knownVc1_ = _vc1;
  knownValue_ = value;
  internal::CountChange(false, false);
}

void StorageSafeCount::SetValue(std::int32_t value) {
  // The common case, which needs no call: a pair this record wrote, another amount above 0, a
  // draw of the default source at hand. Everything else goes through SetValueInFull.
  if (HoldsKnownPair() && value > 0 && g_drawsLeft > 0) [[likely]] {
    if (value != knownValue_) Split(value, g_draws[--g_drawsLeft]);
    return;
  }
  SetValueInFull(value);
}

[[gnu::noinline]] void StorageSafeCount::SetValueInFull(std::int32_t value) {
  if (value == GetValue()) return;
  if (value > 0) {
    Split(value, Draw());
    return;
  }
  _vc0 = 0.0f;
  _vc1 = 0;
  knownVc0_ = 0.0f;
  knownVc1_ = 0;
  knownValue_ = 0;
  internal::CountChange(false, false);
}

StorageSafeCount::StorageSafeCount() = default;
StorageSafeCount::~StorageSafeCount() = default;

const engine::RecordType& StorageSafeCount::Fields() {
  using Self = StorageSafeCount;
  static const engine::RecordType type = engine::Record<StorageSafeCount>(
      "StorageSafeCount",
      {BRINDLE_STORAGE_SAFE_COUNT_FIELDS(BRINDLE_STORAGE_ENTRY_, BRINDLE_STORAGE_ENTRY_)});
  return type;
}

const engine::RecordType& StorageSafeCount::Type() const { return Fields(); }

std::unique_ptr<StorageBase> StorageSafeCount::CreateEmpty() const {
  return std::make_unique<StorageSafeCount>();
}

void StorageSafeCount::SwapContents(StorageBase& other) { SwapFields(static_cast<StorageSafeCount&>(other)); }

void StorageSafeCount::SwapFields(StorageSafeCount& other) {
  if (&other == this) return;
  BRINDLE_STORAGE_SAFE_COUNT_FIELDS(BRINDLE_STORAGE_SWAP_, BRINDLE_STORAGE_SWAP_)
  std::swap(knownVc0_, other.knownVc0_);
  std::swap(knownVc1_, other.knownVc1_);
  std::swap(knownValue_, other.knownValue_);
}

BRINDLE_STORAGE_RECORD_DEFINITIONS(StorageItemData, BRINDLE_STORAGE_ITEM_DATA_FIELDS)
BRINDLE_STORAGE_RECORD_DEFINITIONS(StorageAutoClaimItem, BRINDLE_STORAGE_AUTO_CLAIM_ITEM_FIELDS)
BRINDLE_STORAGE_RECORD_DEFINITIONS(StorageCurrency, BRINDLE_STORAGE_CURRENCY_FIELDS)

}  // namespace BrindleCore::Storage
