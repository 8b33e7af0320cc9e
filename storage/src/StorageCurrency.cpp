// The currency records: the split of a resource amount, its random draw, and the field tables,
// constructors and overrides of the records, compiled once here.
#include "storage/StorageCurrency.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace BrindleCore::Storage {
namespace {

// The default source: r = n / 2^24 for a uniform integer n in 0..2^24, so every r from 0 to
// 1 is reachable, both ends included. Eight xoshiro128++ generators run side by side (one per
// lane; seeded once from the system's source through SplitMix64), each step giving one 32-bit
// word h per lane. n is the high word of h * (2^24 + 1), taken only when the low word is not
// below 2^32 mod (2^24 + 1) (Lemire's rule; about 0.4 % of the words are dropped), so that
// every n is exactly as likely as another. The product needs no multiplication: with
// low = (h << 24) + h (mod 2^32), the high word is (h >> 8) plus the carry of that sum, which
// is low < h. The draws are made a batch at a time into a table, from which SetValue reads
// them from the end: a draw in SetValue costs a load. The table and its count,
// g_safeCountDraws and g_safeCountDrawsLeft, sit in the header for SetValue's inline path;
// none are left while a source is injected. Main thread only, as the records are.
constexpr int kLanes = 8;
constexpr std::uint32_t kSurplus =
    static_cast<std::uint32_t>((std::uint64_t{1} << 32) % (static_cast<std::uint64_t>(StorageSafeCount::kExactLimit) + 1));
constexpr float kScale = 1.0f / static_cast<float>(StorageSafeCount::kExactLimit);

// The generators' state, word by word: state[w][lane].
alignas(16) std::uint32_t g_state[4][kLanes] = {};
bool g_seeded = false;

[[gnu::noinline]] void Seed() {
  std::random_device device;
  std::uint64_t seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  for (int lane = 0; lane < kLanes; ++lane) {
    for (int w = 0; w < 4; w += 2) {
      seed += 0x9e3779b97f4a7c15ull;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
      z ^= z >> 31;
      g_state[w][lane] = static_cast<std::uint32_t>(z);
      g_state[w + 1][lane] = static_cast<std::uint32_t>(z >> 32);
    }
    // xoshiro's one forbidden state is all zeros.
    if ((g_state[0][lane] | g_state[1][lane] | g_state[2][lane] | g_state[3][lane]) == 0) g_state[0][lane] = 1;
  }
  g_seeded = true;
}

#if defined(__SSE2__)

inline __m128i RotateLeft(__m128i x, int bits) {
  return _mm_or_si128(_mm_slli_epi32(x, bits), _mm_srli_epi32(x, 32 - bits));
}

// Four generators, one per lane of the vectors.
struct Lanes {
  __m128i s0, s1, s2, s3;

  explicit Lanes(int set)
      : s0(_mm_load_si128(reinterpret_cast<const __m128i*>(&g_state[0][set * 4]))),
        s1(_mm_load_si128(reinterpret_cast<const __m128i*>(&g_state[1][set * 4]))),
        s2(_mm_load_si128(reinterpret_cast<const __m128i*>(&g_state[2][set * 4]))),
        s3(_mm_load_si128(reinterpret_cast<const __m128i*>(&g_state[3][set * 4]))) {}

  void Store(int set) const {
    _mm_store_si128(reinterpret_cast<__m128i*>(&g_state[0][set * 4]), s0);
    _mm_store_si128(reinterpret_cast<__m128i*>(&g_state[1][set * 4]), s1);
    _mm_store_si128(reinterpret_cast<__m128i*>(&g_state[2][set * 4]), s2);
    _mm_store_si128(reinterpret_cast<__m128i*>(&g_state[3][set * 4]), s3);
  }

  // One step: a word per lane.
  __m128i Next() {
    const __m128i h = _mm_add_epi32(RotateLeft(_mm_add_epi32(s0, s3), 7), s0);
    const __m128i t = _mm_slli_epi32(s1, 9);
    s2 = _mm_xor_si128(s2, s0);
    s3 = _mm_xor_si128(s3, s1);
    s1 = _mm_xor_si128(s1, s2);
    s0 = _mm_xor_si128(s0, s3);
    s2 = _mm_xor_si128(s2, t);
    s3 = RotateLeft(s3, 11);
    return h;
  }
};

// Appends the draws of one word per lane to the table, in lane order, unless the rule drops
// them; stops at the table's end.
inline void Append(__m128i h, float* draws, int& filled) {
  // Unsigned comparisons as signed ones of the words with their top bit flipped.
  const __m128i flip = _mm_set1_epi32(std::numeric_limits<std::int32_t>::min());
  const __m128i low = _mm_add_epi32(_mm_slli_epi32(h, 24), h);
  const __m128i lowFlipped = _mm_xor_si128(low, flip);
  const __m128i carry = _mm_cmpgt_epi32(_mm_xor_si128(h, flip), lowFlipped);  // all ones where low < h
  const __m128i n = _mm_sub_epi32(_mm_srli_epi32(h, 8), carry);
  const __m128i surplus = _mm_set1_epi32(static_cast<std::int32_t>(kSurplus ^ 0x80000000u));
  const int dropped = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(surplus, lowFlipped)));
  const __m128 r = _mm_mul_ps(_mm_cvtepi32_ps(n), _mm_set1_ps(kScale));  // exact: n <= 2^24
  if (dropped == 0 && filled + 4 <= internal::kSafeCountDrawBatch) [[likely]] {
    _mm_storeu_ps(draws + filled, r);
    filled += 4;
    return;
  }
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, r);
  for (int lane = 0; lane < 4 && filled < internal::kSafeCountDrawBatch; ++lane) {
    if ((dropped & (1 << lane)) == 0) draws[filled++] = lanes[lane];
  }
}

void RefillDraws() {
  if (!g_seeded) [[unlikely]] Seed();
  float* const draws = internal::g_safeCountDraws;
  // Two sets of four lanes, stepped in turn, so that one set's step overlaps the other's.
  Lanes first(0);
  Lanes second(1);
  int filled = 0;
  while (filled < internal::kSafeCountDrawBatch) {
    const __m128i a = first.Next();
    const __m128i b = second.Next();
    Append(a, draws, filled);
    Append(b, draws, filled);
  }
  first.Store(0);
  second.Store(1);
  internal::g_safeCountDrawsLeft = internal::kSafeCountDrawBatch;
}

#else  // the same generators and rule, a lane at a time

void RefillDraws() {
  if (!g_seeded) [[unlikely]] Seed();
  float* const draws = internal::g_safeCountDraws;
  int filled = 0;
  while (filled < internal::kSafeCountDrawBatch) {
    for (int lane = 0; lane < kLanes && filled < internal::kSafeCountDrawBatch; ++lane) {
      std::uint32_t* const s[4] = {&g_state[0][lane], &g_state[1][lane], &g_state[2][lane], &g_state[3][lane]};
      const std::uint32_t h = std::rotl(*s[0] + *s[3], 7) + *s[0];
      const std::uint32_t t = *s[1] << 9;
      *s[2] ^= *s[0];
      *s[3] ^= *s[1];
      *s[1] ^= *s[2];
      *s[0] ^= *s[3];
      *s[2] ^= t;
      *s[3] = std::rotl(*s[3], 11);
      const std::uint32_t low = (h << 24) + h;
      if (low < kSurplus) continue;
      draws[filled++] = static_cast<float>((h >> 8) + (low < h ? 1u : 0u)) * kScale;
    }
  }
  internal::g_safeCountDrawsLeft = internal::kSafeCountDrawBatch;
}

#endif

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
  knownPair_ = 0;
  knownValue_ = 0;
  internal::CountChange(false, false);
}

StorageSafeCount::StorageSafeCount() {
  // StoredPair reads _vc0 and _vc1 as one word.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  static_assert(offsetof(StorageSafeCount, _vc1) == offsetof(StorageSafeCount, _vc0) + sizeof(float),
                "the pair's members lie side by side");
#pragma GCC diagnostic pop
}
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
  std::swap(knownPair_, other.knownPair_);
  std::swap(knownValue_, other.knownValue_);
}

BRINDLE_STORAGE_RECORD_DEFINITIONS(StorageItemData, BRINDLE_STORAGE_ITEM_DATA_FIELDS)
BRINDLE_STORAGE_RECORD_DEFINITIONS(StorageAutoClaimItem, BRINDLE_STORAGE_AUTO_CLAIM_ITEM_FIELDS)
BRINDLE_STORAGE_RECORD_DEFINITIONS(StorageCurrency, BRINDLE_STORAGE_CURRENCY_FIELDS)

}  // namespace BrindleCore::Storage
