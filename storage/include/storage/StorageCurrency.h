// StorageCurrency, the save root of the player's resources (the amount of every resource,
// item stocks, energy, the ends of unlimited buffs and energy), its records and the resource
// ids. An amount is held as a StorageSafeCount pair; the amount itself is stored nowhere.
// Main thread only.
#pragma once

#include "core/GameEventPayloads.h"
#include "storage/StorageBase.h"
#include "storage/StorageDictionary.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

namespace BrindleCore::Storage {

// The resource ids, the keys of StorageCurrency's userResourceDic: the game events' own
// enumeration (core), so that a currency change event and the save name a resource alike.
using ResourceId = ::ResourceId;
static_assert(std::is_same_v<std::underlying_type_t<ResourceId>, std::int32_t>,
              "userResourceDic's keys are the int32 values of ResourceId");

// One resource amount (a signed 32-bit integer) held as two numbers: `_vc1`, a random part
// between 0 and the amount, and `_vc0`, the rest times the scale factor k. The two fields
// are saved and loaded like any record's, but have no property: Clear leaves them alone
// (clearing a StorageSafeCount changes nothing), and the amount is read and written only
// through GetValue and SetValue.
#define BRINDLE_STORAGE_SAFE_COUNT_FIELDS(VALUE, NESTED) \
  VALUE(_vc0, Vc0, kNoProperty, 0.0f, float)             \
  VALUE(_vc1, Vc1, kNoProperty, 0, std::int32_t)

class StorageSafeCount : public StorageBase {
 public:
  // The scale factor k: a power of two in (0, 1), so multiplying and dividing by it lose
  // nothing. It is part of the stored form and never changes.
  static constexpr float k = 1.0f / 16.0f;
  // Amounts up to this one are split as single-precision numbers and read back exactly.
  static constexpr std::int32_t kExactLimit = 1 << 24;

  // A source of the r that SetValue draws: a float in [0, 1], both ends included. Values
  // outside are taken as the nearer end, NaN as 0.
  using RandomSource = std::function<float()>;

  // The amount: float32(_vc0 / k) + float32(_vc1), summed in single precision, widened and
  // rounded to the nearest integer, ties to even. A pair whose exact sum lies beyond 2^24 in
  // magnitude is summed in double instead, so that the pairs SetValue writes for amounts
  // above 2^24 read back exactly. A pair that no SetValue wrote (a damaged save, a hand-made
  // profile) reads clamped to the int32 range, NaN as 0; the pair itself stays as it is.
  std::int32_t GetValue() const;

  // Stores `value`: nothing at all when it equals GetValue(); (0, 0) for a value of 0 or
  // less; otherwise a new split drawn with r from the random source: up to 2^24, _vc1 =
  // floor(float32(r * float32(value))); above it, _vc1 = value - 2^24 + floor(r * 2^24)
  // (uniform in [value - 2^24, value]); then _vc0 = float32(value - _vc1) * k. Both stores
  // count one change (StorageManager's LocalVersion += 1). Two calls with the same amount
  // may leave different pairs.
  void SetValue(std::int32_t value);

  // Replaces the random source of every StorageSafeCount; an empty function restores the
  // default, a uniform integer in 0..2^24 divided by 2^24.
  static void SetRandomSource(RandomSource source);

  // Seeds the default source with `seed` and makes it draw a lane at a time, or with the
  // processor's vector unit where it has one; the draws made ahead are dropped. Both ways give
  // the same draws from the same seed.
  static void SeedDrawsForTesting(std::uint64_t seed, bool vectorUnit);

  // The record's table and overrides, as BRINDLE_STORAGE_RECORD makes them, less the
  // properties. A swap exchanges the pairs and what each side knows of its amount.
  StorageSafeCount();
  ~StorageSafeCount() override;
  static const ::engine::RecordType& Fields();
  const ::engine::RecordType& Type() const override;
  std::unique_ptr<StorageBase> CreateEmpty() const override;
  void SwapContents(StorageBase& other) override;
  void SwapFields(StorageSafeCount& other);

 private:
  // The pair as one word: _vc0's bits in the low half, _vc1's in the high half.
  static std::uint64_t PairOf(float vc0, std::int32_t vc1);
  // The stored pair as PairOf gives it.
  std::uint64_t StoredPair() const;
  // Whether the stored pair is, bit for bit, the one SetValue wrote last.
  bool HoldsKnownPair() const;
  // GetValue's sum of a pair, computed in full.
  static std::int32_t SumOf(float vc0, std::int32_t vc1);
  // Stores the pair (vc0, vc1) of the amount `value` as the known one and counts one change.
  void Store(float vc0, std::int32_t vc1, std::int32_t value);
  // SetValue for every case: of a pair it did not write, of 0 or less, above 2^24, with a
  // new batch of draws or an injected source.
  void SetValueInFull(std::int32_t value);

  BRINDLE_STORAGE_SAFE_COUNT_FIELDS(BRINDLE_STORAGE_VALUE_MEMBER_, BRINDLE_STORAGE_NESTED_MEMBER_)

  // The pair SetValue wrote last (as StoredPair gives it) and its amount: while the stored pair
  // is still this one, GetValue reads the amount without summing. The stored pair may change
  // without SetValue (a fill or a copy through the field table writes the fields directly),
  // so GetValue compares before it trusts the amount. Not part of the stored form. The amount
  // sits between the pair and its copy, so that SetValue's two stores of the word are not
  // joined into one of sixteen bytes, which costs about 0.4 ns a call.
  std::int32_t knownValue_ = 0;
  std::uint64_t knownPair_ = 0;
};

// An item's stock.
#define BRINDLE_STORAGE_ITEM_DATA_FIELDS(VALUE, NESTED) \
  VALUE(id, Id, 0, 0, std::int32_t)                     \
  VALUE(count, Count, 0, 0, std::int32_t)               \
  VALUE(timestamp, Timestamp, 0, 0, std::uint64_t)

class StorageItemData : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageItemData, BRINDLE_STORAGE_ITEM_DATA_FIELDS)
};

// An item that is claimed automatically.
#define BRINDLE_STORAGE_AUTO_CLAIM_ITEM_FIELDS(VALUE, NESTED) \
  VALUE(id, Id, 0, 0, std::int32_t)                           \
  VALUE(timestamp, Timestamp, 0, 0, std::uint64_t)            \
  VALUE(isCD, IsCD, 0, false, bool)

class StorageAutoClaimItem : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageAutoClaimItem, BRINDLE_STORAGE_AUTO_CLAIM_ITEM_FIELDS)
};

// The root. userResourceDic holds the amount per ResourceId value; the unlimited periods end
// at UTC seconds.
#define BRINDLE_STORAGE_CURRENCY_FIELDS(VALUE, NESTED)                                                          \
  VALUE(removeAd, RemoveAd, 0, false, bool)                                                                    \
  NESTED(userResourceDic, UserResourceDic, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageSafeCount>>) \
  NESTED(unlimitBuffEndUTCTimeInSecondsDict, UnlimitBuffEndUTCTimeInSecondsDict, 0, (),                          \
         StorageDictionary<std::int32_t, std::int64_t>)                                                         \
  VALUE(energy, Energy, 0, 0, std::int32_t)                                                                    \
  VALUE(lastAddEnergyTime, LastAddEnergyTime, 0, 0, std::int64_t)                                              \
  VALUE(unlimitEnergyEndUTCTimeInSeconds, UnlimitEnergyEndUTCTimeInSeconds, 0, 0, std::int64_t)                \
  VALUE(isInit, IsInit, 0, false, bool)                                                                        \
  NESTED(items, Items, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageItemData>>)                \
  NESTED(autoClaimItems, AutoClaimItems, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageAutoClaimItem>>)

class StorageCurrency : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageCurrency, BRINDLE_STORAGE_CURRENCY_FIELDS)
};

}  // namespace BrindleCore::Storage

// GetValue and SetValue inline, for their common cases.
#include "storage/internal/StorageSafeCountInline.h"
