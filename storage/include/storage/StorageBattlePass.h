// The five battle passes of StorageActivity and their reward records. The five pass types
// and the five reward types stay distinct types even where their layouts agree: passes 3,
// 4 and 5 share one layout of fourteen fields, pass 2 has its first twelve, and the first
// pass has a layout of its own with a signed end time. Main thread only.
#pragma once

#include "storage/StorageBase.h"
#include "storage/StorageDictionary.h"

#include <cstdint>
#include <memory>

namespace BrindleCore::Storage {

// The first pass's reward record.
#define BRINDLE_STORAGE_BATTLE_PASS_REWARD_FIELDS(VALUE, NESTED)       \
  VALUE(normalRewardReceived, NormalRewardReceived, 0, false, bool)    \
  VALUE(specialRewardReceived, SpecialRewardReceived, 0, false, bool)  \
  VALUE(watchedAdvert, WatchedAdvert, 0, false, bool)

class StorageBattlePassReward : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageBattlePassReward, BRINDLE_STORAGE_BATTLE_PASS_REWARD_FIELDS)
};

// The reward record of passes 2 to 5.
#define BRINDLE_STORAGE_BATTLE_PASS_N_REWARD_FIELDS(VALUE, NESTED)  \
  VALUE(normalRewardReceived, NormalRewardReceived, 0, false, bool) \
  VALUE(specialRewardReceived, SpecialRewardReceived, 0, false, bool)

class StorageBattlePass2Reward : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageBattlePass2Reward, BRINDLE_STORAGE_BATTLE_PASS_N_REWARD_FIELDS)
};
class StorageBattlePass3Reward : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageBattlePass3Reward, BRINDLE_STORAGE_BATTLE_PASS_N_REWARD_FIELDS)
};
class StorageBattlePass4Reward : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageBattlePass4Reward, BRINDLE_STORAGE_BATTLE_PASS_N_REWARD_FIELDS)
};
class StorageBattlePass5Reward : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageBattlePass5Reward, BRINDLE_STORAGE_BATTLE_PASS_N_REWARD_FIELDS)
};

// The first pass.
#define BRINDLE_STORAGE_BATTLE_PASS_FIELDS(VALUE, NESTED)                                                     \
  VALUE(configStr, ConfigStr, 0, "", String)                                                                \
  VALUE(forceSettleRewards, ForceSettleRewards, 0, false, bool)                                             \
  VALUE(endTimestamp, EndTimestamp, 0, 0, std::int64_t)                                                     \
  VALUE(startLevel, StartLevel, 0, 0, std::int32_t)                                                         \
  VALUE(buyRemoveAd, BuyRemoveAd, 0, false, bool)                                                           \
  VALUE(curTaskID, CurTaskID, 0, 0, std::int32_t)                                                           \
  VALUE(curTaskProgress, CurTaskProgress, 0, 0, std::int32_t)                                               \
  NESTED(rewardDic, RewardDic, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageBattlePassReward>>) \
  VALUE(allFinish, AllFinish, 0, false, bool)                                                               \
  VALUE(userGroup, UserGroup, 0, 0, std::int32_t)                                                           \
  VALUE(userGroupEnable, UserGroupEnable, 0, false, bool)

class StorageBattlePass : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageBattlePass, BRINDLE_STORAGE_BATTLE_PASS_FIELDS)
};

// The first twelve fields of the later passes' layout, with the pass's own reward record.
#define BRINDLE_STORAGE_BATTLE_PASS_LAYOUT_(VALUE, NESTED, Reward)                                \
  VALUE(endTimestamp, EndTimestamp, 0, 0, std::uint64_t)                                        \
  VALUE(buyTicket, BuyTicket, 0, false, bool)                                                   \
  NESTED(buyGiftDic, BuyGiftDic, 0, (), StorageDictionary<std::int32_t, bool>)                  \
  VALUE(curTaskID, CurTaskID, 0, 0, std::int32_t)                                               \
  NESTED(rewardDic, RewardDic, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<Reward>>) \
  VALUE(allFinish, AllFinish, 0, false, bool)                                                   \
  VALUE(lastPopBuyTicketLevel, LastPopBuyTicketLevel, 0, 0, std::int32_t)                       \
  VALUE(lastPopOpenNoticeTimestamp, LastPopOpenNoticeTimestamp, 0, 0, std::uint64_t)            \
  VALUE(lastPopEndNoticeTimestamp, LastPopEndNoticeTimestamp, 0, 0, std::uint64_t)              \
  VALUE(lastPopGiftTimestamp, LastPopGiftTimestamp, 0, 0, std::uint64_t)                        \
  VALUE(sendBiShowEntry, SendBiShowEntry, 0, false, bool)                                       \
  VALUE(isFirstOpenWarmUpPage, IsFirstOpenWarmUpPage, 0, false, bool)

// The last two fields of passes 3, 4 and 5.
#define BRINDLE_STORAGE_BATTLE_PASS_TAIL_(VALUE, NESTED)           \
  VALUE(forceSettleRewards, ForceSettleRewards, 0, false, bool)  \
  VALUE(configStr, ConfigStr, 0, "", String)

// The second pass: the twelve fields only. A save that carries forceSettleRewards or
// configStr for it loads without error, and without effect.
#define BRINDLE_STORAGE_BATTLE_PASS2_FIELDS(VALUE, NESTED) \
  BRINDLE_STORAGE_BATTLE_PASS_LAYOUT_(VALUE, NESTED, StorageBattlePass2Reward)

class StorageBattlePass2 : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageBattlePass2, BRINDLE_STORAGE_BATTLE_PASS2_FIELDS)
};

#define BRINDLE_STORAGE_BATTLE_PASS3_FIELDS(VALUE, NESTED)                     \
  BRINDLE_STORAGE_BATTLE_PASS_LAYOUT_(VALUE, NESTED, StorageBattlePass3Reward) \
  BRINDLE_STORAGE_BATTLE_PASS_TAIL_(VALUE, NESTED)

class StorageBattlePass3 : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageBattlePass3, BRINDLE_STORAGE_BATTLE_PASS3_FIELDS)
};

#define BRINDLE_STORAGE_BATTLE_PASS4_FIELDS(VALUE, NESTED)                     \
  BRINDLE_STORAGE_BATTLE_PASS_LAYOUT_(VALUE, NESTED, StorageBattlePass4Reward) \
  BRINDLE_STORAGE_BATTLE_PASS_TAIL_(VALUE, NESTED)

class StorageBattlePass4 : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageBattlePass4, BRINDLE_STORAGE_BATTLE_PASS4_FIELDS)
};

#define BRINDLE_STORAGE_BATTLE_PASS5_FIELDS(VALUE, NESTED)                     \
  BRINDLE_STORAGE_BATTLE_PASS_LAYOUT_(VALUE, NESTED, StorageBattlePass5Reward) \
  BRINDLE_STORAGE_BATTLE_PASS_TAIL_(VALUE, NESTED)

class StorageBattlePass5 : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageBattlePass5, BRINDLE_STORAGE_BATTLE_PASS5_FIELDS)
};

}  // namespace BrindleCore::Storage
