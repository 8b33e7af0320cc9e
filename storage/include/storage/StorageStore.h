// The records of the store, the gift packs, the rewarded-ad shop, the ad tasks, the ad box
// and the revive and opening gifts, all below StorageModule. The setters of StorageAdBox's
// totals, today's count and its time also ask for a local save on the next frame. Main
// thread only.
#pragma once

#include "storage/StorageBase.h"
#include "storage/StorageDictionary.h"
#include "storage/StorageList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace BrindleCore::Storage {

// The purchase state of one store item.
#define BRINDLE_STORAGE_STORE_ITEM_FIELDS(VALUE, NESTED) \
  VALUE(buyTime, BuyTime, 0, 0, std::int64_t)            \
  VALUE(buyCount, BuyCount, 0, 0, std::int32_t)

// Declares the saved state of the shop features as records built from field lists, from the
// innermost record outwards, since a container record names the types it holds. Features with many
// entries keep them in dictionaries of shared_ptr, where a missing key means that nothing is
// stored for that entry yet. Single sub-records are held directly. Setters count a change for the
// next save, and those of StorageAdBox marked kForcesLocalSave also request one. Prices, limits
// and cooldown rules are left to the callers.
class StorageStoreItem : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageStoreItem, BRINDLE_STORAGE_STORE_ITEM_FIELDS)
};

// The state of one offer of a sale.
#define BRINDLE_STORAGE_STORE_SALE_ITEM_FIELDS(VALUE, NESTED) \
  VALUE(buyCount, BuyCount, 0, 0, std::int32_t)               \
  VALUE(isClaimCard, IsClaimCard, 0, false, bool)             \
  VALUE(isIgnoreOpenType, IsIgnoreOpenType, 0, false, bool)   \
  VALUE(spinRewardId, SpinRewardId, 0, 0, std::int32_t)

// A new offer has buyCount 0 and both flags false, the same values as an offer that was stored but
// not yet used. Whether the offer has an entry at all is known from the dictionary that holds it,
// not from these fields.
class StorageStoreSaleItem : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageStoreSaleItem, BRINDLE_STORAGE_STORE_SALE_ITEM_FIELDS)
};

// One sale: the state per offer key.
#define BRINDLE_STORAGE_STORE_SALE_FIELDS(VALUE, NESTED) \
  NESTED(buyInfo, BuyInfo, 0, (), StorageDictionary<std::string, std::shared_ptr<StorageStoreSaleItem>>)

// The second level of a two-step lookup: storeSaleData gives the sale by number, then buyInfo
// gives the offer by string key. Either step can find nothing, so code that records a first
// purchase may have to add the sale, then the offer.
class StorageStoreSale : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageStoreSale, BRINDLE_STORAGE_STORE_SALE_FIELDS)
};

// StorageModule.store.
#define BRINDLE_STORAGE_STORE_FIELDS(VALUE, NESTED)                                                       \
  NESTED(storeItems, StoreItems, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageStoreItem>>) \
  VALUE(curFreeShopIdx, CurFreeShopIdx, 0, 0, std::int32_t)                                               \
  VALUE(gotShopFreeTime, GotShopFreeTime, 0, 0, std::uint64_t)                                            \
  VALUE(hasGotStarterPack, HasGotStarterPack, 0, false, bool)                                             \
  NESTED(storeSaleData, StoreSaleData, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageStoreSale>>) \
  VALUE(storeLastBuyTime, StoreLastBuyTime, 0, 0, std::uint64_t)

// The times here are unsigned, while StorageStoreItem's buyTime is signed. Comparing the two
// directly converts the signed one, so a buyTime of -1 would count as 18446744073709551615 and
// look later than any storeLastBuyTime below that; convert to one type first.
class StorageStore : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageStore, BRINDLE_STORAGE_STORE_FIELDS)
};

// The state of one gift pack.
#define BRINDLE_STORAGE_GIFT_COMMON_FIELDS(VALUE, NESTED)       \
  VALUE(id, Id, 0, 0, std::int32_t)                             \
  VALUE(duration, Duration, 0, 0, std::uint64_t)                \
  VALUE(cd, Cd, 0, 0, std::uint64_t)                            \
  VALUE(buyCount, BuyCount, 0, 0, std::int32_t)                 \
  VALUE(lastAutoPopupTime, LastAutoPopupTime, 0, 0, std::uint64_t)

// The record carries its own id besides the key it has in giftCommons. Nothing in the declaration
// ties the two together, so code that adds a pack sets both. The times are unsigned, so a
// difference that would be negative wraps to a huge value.
class StorageGiftCommon : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageGiftCommon, BRINDLE_STORAGE_GIFT_COMMON_FIELDS)
};

// The interstitial-ad state of the gift packs.
#define BRINDLE_STORAGE_REMOVE_ADS_FIELDS(VALUE, NESTED)               \
  VALUE(showInterstitialCount, ShowInterstitialCount, 0, 0, std::int32_t) \
  VALUE(removeInterstitialAd, RemoveInterstitialAd, 0, false, bool)

// The count and the removal flag are separate fields: setting removeInterstitialAd leaves
// showInterstitialCount at its last value.
class StorageRemoveAds : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageRemoveAds, BRINDLE_STORAGE_REMOVE_ADS_FIELDS)
};

// The beginner bundle.
#define BRINDLE_STORAGE_BEGINNER_BUNDLE_FIELDS(VALUE, NESTED) \
  VALUE(gift2BuyCount, Gift2BuyCount, 0, 0, std::int32_t)

class StorageBeginnerBundle : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageBeginnerBundle, BRINDLE_STORAGE_BEGINNER_BUNDLE_FIELDS)
};

// StorageModule.gift.
#define BRINDLE_STORAGE_GIFT_PACK_FIELDS(VALUE, NESTED)                                                         \
  NESTED(giftCommons, GiftCommons, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageGiftCommon>>)  \
  NESTED(removeAds, RemoveAds, 0, (), StorageRemoveAds)                                                         \
  NESTED(beginnerBundle, BeginnerBundle, 0, (), StorageBeginnerBundle)

// removeAds and beginnerBundle are members of record type, so they exist as long as this record
// does and need no null check, and their classes must be fully defined above. The packs in
// giftCommons are shared_ptr entries instead and may be absent.
class StorageGiftPack : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageGiftPack, BRINDLE_STORAGE_GIFT_PACK_FIELDS)
};

// StorageModule.rvShop, the rewarded-ad shop.
#define BRINDLE_STORAGE_RV_SHOP_FIELDS(VALUE, NESTED)                                  \
  VALUE(state, State, 0, 0, std::int32_t)                                             \
  VALUE(redPointState, RedPointState, 0, false, bool)                                 \
  VALUE(lastRefreshTime, LastRefreshTime, 0, 0, std::uint64_t)                        \
  VALUE(vipFlag, VipFlag, 0, false, bool)                                             \
  VALUE(vipRemainderDays, VipRemainderDays, 0, 0, std::int32_t)                       \
  NESTED(slotState, SlotState, 0, (), StorageDictionary<std::int32_t, std::int32_t>)  \
  VALUE(curUserGroupMappingId, CurUserGroupMappingId, 0, 0, std::int32_t)             \
  NESTED(slotTallyMap, SlotTallyMap, 0, (), StorageDictionary<std::int32_t, std::int32_t>)

// slotState and slotTallyMap are two separate dictionaries with the same key type. A key present
// in one need not be in the other, so adding or clearing a slot takes a step in each. vipFlag and
// vipRemainderDays are likewise set independently.
class StorageRVShop : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageRVShop, BRINDLE_STORAGE_RV_SHOP_FIELDS)
};

// One reward slot of the ad tasks: reward item ids and, in their order, the amounts.
#define BRINDLE_STORAGE_AD_TASK_SLOT_FIELDS(VALUE, NESTED)               \
  NESTED(rewardsID, RewardsID, 0, (), StorageList<std::int32_t>)         \
  NESTED(rewardsCount, RewardsCount, 0, (), StorageList<std::int32_t>)   \
  VALUE(claimCount, ClaimCount, 0, 0, std::int32_t)                      \
  VALUE(refreshCount, RefreshCount, 0, 0, std::int32_t)

// The two lists are paired by position: ids 101, 205 with amounts 3, 1 mean three of 101 and one
// of 205. Insert, remove or reorder in both alike, or amounts attach to the wrong items.
class StorageAdTaskSlot : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageAdTaskSlot, BRINDLE_STORAGE_AD_TASK_SLOT_FIELDS)
};

// One reward of the ad tasks.
#define BRINDLE_STORAGE_AD_TASK_REWARD_FIELDS(VALUE, NESTED)             \
  NESTED(rewardsID, RewardsID, 0, (), StorageList<std::int32_t>)         \
  NESTED(rewardsCount, RewardsCount, 0, (), StorageList<std::int32_t>)   \
  VALUE(isReceive, IsReceive, 0, false, bool)                            \
  VALUE(itemPackID, ItemPackID, 0, 0, std::int32_t)

// Uses the same pairing by position as StorageAdTaskSlot, but marks the claim with a flag instead
// of a count, so it can tell whether a reward was taken and not how often.
class StorageAdTaskReward : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageAdTaskReward, BRINDLE_STORAGE_AD_TASK_REWARD_FIELDS)
};

// StorageModule.adTask.
#define BRINDLE_STORAGE_AD_TASK_FIELDS(VALUE, NESTED)                                                         \
  VALUE(adsTaskCount, AdsTaskCount, 0, 0, std::int32_t)                                                     \
  VALUE(adsTaskResetTime, AdsTaskResetTime, 0, 0, std::int64_t)                                             \
  VALUE(adsTaskCDFinishTime, AdsTaskCDFinishTime, 0, 0, std::int64_t)                                       \
  VALUE(adsTaskFinishTime, AdsTaskFinishTime, 0, 0, std::int64_t)                                           \
  VALUE(adsTaskCacheCD, AdsTaskCacheCD, 0, 0, std::int64_t)                                                 \
  NESTED(adsTaskRewardList, AdsTaskRewardList, 0, (),                                                       \
         StorageDictionary<std::int32_t, std::shared_ptr<StorageAdTaskSlot>>)                               \
  NESTED(typeRefreshCount, TypeRefreshCount, 0, (), StorageDictionary<std::int32_t, std::int32_t>)          \
  NESTED(allAdsTaskRewardList, AllAdsTaskRewardList, 0, (),                                                 \
         StorageDictionary<std::int32_t, std::shared_ptr<StorageAdTaskReward>>)

// The two reward dictionaries hold different record types, slots with counts and rewards with a
// flag, so an entry cannot move from one to the other. The times are signed, unlike most in these
// records: 100 - 130 gives -30 here, so a remaining time can be tested against 0 after
// subtracting.
class StorageAdTask : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageAdTask, BRINDLE_STORAGE_AD_TASK_FIELDS)
};

// StorageModule.storageAdsBox. Every setter but taodayClickCount's also forces a local save.
#define BRINDLE_STORAGE_AD_BOX_FIELDS(VALUE, NESTED)                         \
  VALUE(totalCount, TotalCount, kForcesLocalSave, 0, std::int32_t)           \
  VALUE(totalClickCount, TotalClickCount, kForcesLocalSave, 0, std::int32_t) \
  VALUE(todayCount, TodayCount, kForcesLocalSave, 0, std::int32_t)           \
  VALUE(taodayClickCount, TaodayClickCount, 0, 0, std::int32_t)              \
  VALUE(occurTime, OccurTime, kForcesLocalSave, 0, std::uint64_t)

// A forced save is requested by a flag that stays set, while the change counter rises by one per
// counted change. Changing totalCount, todayCount and occurTime together thus adds three to the
// counter but leaves a single request. A change of taodayClickCount alone is counted and waits for
// a save requested elsewhere.
class StorageAdBox : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageAdBox, BRINDLE_STORAGE_AD_BOX_FIELDS)
};

// StorageModule.reviveGift: the gift pack ids in order and the current one.
#define BRINDLE_STORAGE_REVIVE_GIFT_FIELDS(VALUE, NESTED)                 \
  VALUE(currentIndex, CurrentIndex, 0, 0, std::int32_t)                   \
  NESTED(giftPackList, GiftPackList, 0, (), StorageList<std::int32_t>)    \
  VALUE(nextUpdateTime, NextUpdateTime, 0, 0, std::uint64_t)

// A new record has currentIndex 0 and an empty giftPackList, so index 0 has no element yet. Check
// the list's size before using the index, and again after the list is replaced by a shorter one.
class StorageReviveGift : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageReviveGift, BRINDLE_STORAGE_REVIVE_GIFT_FIELDS)
};

// StorageModule.openingGift.
#define BRINDLE_STORAGE_OPENING_GIFT_FIELDS(VALUE, NESTED) \
  VALUE(currentIndex, CurrentIndex, 0, 0, std::int32_t)    \
  VALUE(nextUpdateTime, NextUpdateTime, 0, 0, std::uint64_t)

// Has an index and an update time like StorageReviveGift but no list of its own, so the range of
// currentIndex cannot be checked from this record.
class StorageOpeningGift : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageOpeningGift, BRINDLE_STORAGE_OPENING_GIFT_FIELDS)
};

}  // namespace BrindleCore::Storage
