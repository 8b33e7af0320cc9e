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
// 1 is reachable, both ends included. Each SplitMix64 step (seeded once from the system's
// source) gives two draws, one from each 32-bit half h: n is the high word of h * (2^24 + 1),
// taken only when the low word is not below 2^32 mod (2^24 + 1) (Lemire's rule; about 0.4 %
// of the halves are dropped), so that every n is exactly as likely as another. The draws are
// made a batch at a time into a table, from which SetValue reads them in the order they were
// made: a draw in SetValue costs a load, and the steps of a batch overlap. The table and its
// count, g_safeCountDraws and g_safeCountDrawsLeft, sit in the header for SetValue's inline
// path; none are left while a source is injected. Main thread only, as the records are.
std::uint64_t g_state = 0;
bool g_seeded = false;

void RefillDraws() {
  if (!g_seeded) {
    std::random_device device;
    g_state = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    g_seeded = true;
  }
  constexpr float kScale = 1.0f / static_cast<float>(StorageSafeCount::kExactLimit);
  constexpr std::uint64_t kValues = static_cast<std::uint64_t>(StorageSafeCount::kExactLimit) + 1;
  constexpr std::uint32_t kSurplus = static_cast<std::uint32_t>((std::uint64_t{1} << 32) % kValues);
  float* const draws = internal::g_safeCountDraws;
  int left = internal::kSafeCountDrawBatch;
  // Stores the draw of one half, unless the rule drops the half.
  const auto take = [&](std::uint32_t half) {
    const std::uint64_t product = half * kValues;
    if (static_cast<std::uint32_t>(product) < kSurplus) [[unlikely]] return;
    draws[--left] = static_cast<float>(static_cast<std::uint32_t>(product >> 32)) * kScale;  // exact: <= 2^24
  };
  while (left > 0) {
    g_state += 0x9e3779b97f4a7c15ull;
    std::uint64_t z = g_state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    take(static_cast<std::uint32_t>(z >> 32));
    if (left > 0) take(static_cast<std::uint32_t>(z));
  }
  internal::g_safeCountDrawsLeft = internal::kSafeCountDrawBatch;
}

StorageSafeCount::RandomSource& Source() {
  static StorageSafeCount::RandomSource source;
  return source;
}

float Draw() {
  const StorageSafeCount::RandomSource& source = Source();
  if (!source) {
    if (internal::g_safeCountDrawsLeft == 0) RefillDraws();
    return internal::g_safeCountDraws[--internal::g_safeCountDrawsLeft];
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
  internal::g_safeCountDrawsLeft = 0;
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
