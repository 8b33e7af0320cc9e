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

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace BrindleCore::Storage {

internal::SafeCountDraws internal::g_safeCountDraws;

namespace {

// The default source: r = n / 2^24 for a uniform integer n in 0..2^24, so every r from 0 to
// 1 is reachable, both ends included. Eight xoshiro128++ generators run side by side (one per
// lane; seeded once from the system's source through SplitMix64), each step giving one 32-bit
// word h per lane: in one vector where the processor has AVX2, else a lane at a time, both
// giving the same draws. n is the high word of h * (2^24 + 1), taken only when the low word is not
// below 2^32 mod (2^24 + 1) (Lemire's rule; about 0.4 % of the words are dropped), so that
// every n is exactly as likely as another. The product needs no multiplication: with
// low = (h << 24) + h (mod 2^32), the high word is (h >> 8) plus the carry of that sum, which
// is low < h. The draws are made a batch at a time into a table, from which SetValue reads
// them from the end: a draw in SetValue costs a load. The table sits in
// storage/internal/StorageSafeCountInline.h for SetValue's inline case; none are left while
// a source is injected. Main thread only, as the records are.
constexpr int kLanes = 8;
constexpr int kDrawBatch = static_cast<int>(internal::SafeCountDraws::kBatch);
constexpr std::uint32_t kSurplus =
    static_cast<std::uint32_t>((std::uint64_t{1} << 32) % (static_cast<std::uint64_t>(StorageSafeCount::kExactLimit) + 1));
constexpr float kScale = 1.0f / static_cast<float>(StorageSafeCount::kExactLimit);

// The generators' state, word by word: state[w][lane].
alignas(32) std::uint32_t g_state[4][kLanes] = {};
// The draws made ahead (internal::g_safeCountDraws, which SetValue's inline case reads).
float* const g_draws = internal::g_safeCountDraws.table;
unsigned& g_drawsLeft = internal::g_safeCountDraws.left;
bool g_seeded = false;

void SeedFrom(std::uint64_t seed) {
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

[[gnu::noinline]] void Seed() {
  std::random_device device;
  SeedFrom((static_cast<std::uint64_t>(device()) << 32) ^ device());
}

// Whether the draws are made with the vector unit; tests may turn it off.
bool VectorUnitAvailable() {
#if defined(__x86_64__)
  // This runs while the program's statics are made, possibly before the compiler runtime
  // has looked at the processor; looking again costs nothing.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}
bool g_vectorDraws = VectorUnitAvailable();

// One step of the generators, a lane at a time: a word h per lane and the draw it gives,
// appended to the table unless the rule drops it or the table is full.
void StepLanes(float* draws, int& filled) {
  for (int lane = 0; lane < kLanes; ++lane) {
    std::uint32_t& s0 = g_state[0][lane];
    std::uint32_t& s1 = g_state[1][lane];
    std::uint32_t& s2 = g_state[2][lane];
    std::uint32_t& s3 = g_state[3][lane];
    const std::uint32_t h = std::rotl(s0 + s3, 7) + s0;
    const std::uint32_t t = s1 << 9;
    s2 ^= s0;
    s3 ^= s1;
    s1 ^= s2;
    s0 ^= s3;
    s2 ^= t;
    s3 = std::rotl(s3, 11);
    const std::uint32_t low = (h << 24) + h;
    if (low < kSurplus || filled == kDrawBatch) continue;
    draws[filled++] = static_cast<float>((h >> 8) + (low < h ? 1u : 0u)) * kScale;  // exact: <= 2^24
  }
}

void RefillDrawsByLane() {
  int filled = 0;
  while (filled < kDrawBatch) StepLanes(g_draws, filled);
}

#if defined(__x86_64__)

inline __attribute__((target("avx2"))) __m256i RotateLeft(__m256i x, int bits) {
  return _mm256_or_si256(_mm256_slli_epi32(x, bits), _mm256_srli_epi32(x, 32 - bits));
}

// The same steps with the eight lanes in one vector, giving the draws StepLanes gives. Its
// pair in bench/compare is BM_SafeCount_SetValue / BM_TrackedInt32_Set: with the draws made a
// lane at a time, SetValue takes about 2 ns a call more (6 against 3.8 ns).
__attribute__((target("avx2"))) void RefillDrawsAvx2() {
  float* const draws = g_draws;
  auto* const state = reinterpret_cast<__m256i*>(g_state);
  // Unsigned comparisons as signed ones of the words with their top bit flipped.
  const __m256i flip = _mm256_set1_epi32(std::numeric_limits<std::int32_t>::min());
  const __m256i surplus = _mm256_set1_epi32(static_cast<std::int32_t>(kSurplus ^ 0x80000000u));
  const __m256 scale = _mm256_set1_ps(kScale);
  __m256i s0 = _mm256_load_si256(&state[0]);
  __m256i s1 = _mm256_load_si256(&state[1]);
  __m256i s2 = _mm256_load_si256(&state[2]);
  __m256i s3 = _mm256_load_si256(&state[3]);
  int filled = 0;
  while (filled < kDrawBatch) {
    const __m256i h = _mm256_add_epi32(RotateLeft(_mm256_add_epi32(s0, s3), 7), s0);
    const __m256i t = _mm256_slli_epi32(s1, 9);
    s2 = _mm256_xor_si256(s2, s0);
    s3 = _mm256_xor_si256(s3, s1);
    s1 = _mm256_xor_si256(s1, s2);
    s0 = _mm256_xor_si256(s0, s3);
    s2 = _mm256_xor_si256(s2, t);
    s3 = RotateLeft(s3, 11);

    const __m256i low = _mm256_add_epi32(_mm256_slli_epi32(h, 24), h);
    const __m256i lowFlipped = _mm256_xor_si256(low, flip);
    const __m256i carry = _mm256_cmpgt_epi32(_mm256_xor_si256(h, flip), lowFlipped);  // all ones where low < h
    const __m256i n = _mm256_sub_epi32(_mm256_srli_epi32(h, 8), carry);
    const __m256 r = _mm256_mul_ps(_mm256_cvtepi32_ps(n), scale);  // exact: n <= 2^24
    const int dropped = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(surplus, lowFlipped)));
    if (dropped == 0 && filled + kLanes <= kDrawBatch) [[likely]] {
      _mm256_storeu_ps(draws + filled, r);
      filled += kLanes;
      continue;
    }
    alignas(32) float lanes[kLanes];
    _mm256_store_ps(lanes, r);
    for (int lane = 0; lane < kLanes && filled < kDrawBatch; ++lane) {
      if ((dropped & (1 << lane)) == 0) draws[filled++] = lanes[lane];
    }
  }
  _mm256_store_si256(&state[0], s0);
  _mm256_store_si256(&state[1], s1);
  _mm256_store_si256(&state[2], s2);
  _mm256_store_si256(&state[3], s3);
}

#endif

void RefillDraws() {
  if (!g_seeded) [[unlikely]] Seed();
#if defined(__x86_64__)
  if (g_vectorDraws) {
    RefillDrawsAvx2();
  } else {
    RefillDrawsByLane();
  }
#else
  RefillDrawsByLane();
#endif
  g_drawsLeft = kDrawBatch;
}

StorageSafeCount::RandomSource& Source() {
  static StorageSafeCount::RandomSource source;
  return source;
}

// A draw when none is at hand: from the injected source, or from a new batch of the default.
[[gnu::noinline]] float DrawInFull() {
  const StorageSafeCount::RandomSource& source = Source();
  if (!source) {
    RefillDraws();
    return g_draws[--g_drawsLeft];
  }
  const float r = source();
  if (!(r > 0.0f)) return 0.0f;  // NaN too
  return r < 1.0f ? r : 1.0f;
}

// The next r: a load from the table while draws are at hand (never while a source is
// injected), otherwise DrawInFull.
float Draw() {
  if (g_drawsLeft != 0) [[likely]] return g_draws[--g_drawsLeft];
  return DrawInFull();
}

}  // namespace

void StorageSafeCount::SeedDrawsForTesting(std::uint64_t seed, bool vectorUnit) {
  SeedFrom(seed);
  g_vectorDraws = vectorUnit && VectorUnitAvailable();
  g_drawsLeft = 0;
}

void StorageSafeCount::SetRandomSource(RandomSource source) {
  // An injected source empties the table; the default one fills it again at its next draw.
  // The draws left are dropped, which leaves the sequence as uniform as it was.
  g_drawsLeft = 0;
  Source() = std::move(source);
}

// Kept out of line, so that GetValue's inline read stays short (only pairs that SetValue did
// not write are summed).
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

// Out of line, so that SetValue's inline case stays short.
[[gnu::noinline]] void StorageSafeCount::SetValueInFull(std::int32_t value) {
  if (value == GetValue()) return;
  if (value <= 0) {
    Store(0.0f, 0, 0);
    return;
  }
  // As SetValue's inline case up to 2^24. Above: _vc1 = value - 2^24 + floor(r * 2^24), so
  // that the rest value - _vc1 stays within 0..2^24, where float32 holds every integer. Both
  // read back exactly: the rest and _vc1 are integers whose sum is `value`.
  const float r = Draw();
  std::int32_t vc1;
  if (value <= kExactLimit) {
    vc1 = static_cast<std::int32_t>(r * static_cast<float>(value));
  } else {
    vc1 = value - kExactLimit + static_cast<std::int32_t>(r * static_cast<float>(kExactLimit));
  }
  Store(static_cast<float>(value - vc1) * k, vc1, value);
}

StorageSafeCount::StorageSafeCount() {
  // StoredPair and Store access _vc0 and _vc1 as one word.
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
