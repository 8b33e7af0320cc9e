// StorageModule, the save root of the game's feature modules (tutorial and story progress,
// collections, memories, achievements, missions, the player's avatar and name, the seven-day
// login, the timed check-in, the relaxation mode, the smile collection, and the store, gift
// and ad records of StorageStore.h), with its progress records. Main thread only.
#pragma once

#include "storage/StorageBase.h"
#include "storage/StorageDictionary.h"
#include "storage/StorageList.h"
#include "storage/StorageStore.h"

#include <cstdint>
#include <memory>
#include <string>

namespace BrindleCore::Storage {

// StorageModule.guide: finished tutorials, the one in progress, world introductions shown.
#define BRINDLE_STORAGE_GUIDE_FIELDS(VALUE, NESTED)                                         \
  NESTED(guideFinished, GuideFinished, 0, (), StorageDictionary<std::string, String>)       \
  VALUE(guidingId, GuidingId, 0, 0, std::int32_t)                                           \
  NESTED(worldIntroFinished, WorldIntroFinished, 0, (), StorageDictionary<std::int32_t, bool>)

// Saves match members by name, so a field renamed in one of these lists no longer finds its saved
// value and keeps its default. The field macro stays defined after the class because
// BRINDLE_STORAGE_MODULE_RECORDS hands it on to code that expands it again.
class StorageGuide : public StorageBase {
  // The type stands last in each field entry because a type such as
  // StorageDictionary<std::int32_t, bool> has a bare comma, which the preprocessor reads as two
  // arguments. A macro passed as NESTED must therefore take its tail as a variadic parameter.
  BRINDLE_STORAGE_RECORD(StorageGuide, BRINDLE_STORAGE_GUIDE_FIELDS)
};

// StorageModule.storyData: finished dialogs and skip information.
#define BRINDLE_STORAGE_STORY_FIELDS(VALUE, NESTED)                        \
  NESTED(finishedDialog, FinishedDialog, 0, (), StorageList<std::int32_t>) \
  NESTED(skipInfoDic, SkipInfoDic, 0, (), StorageDictionary<std::int32_t, std::int32_t>)

// The two containers behave differently when JSON is filled over existing content. A
// finishedDialog of [3, 5] filled with [3, 5] becomes [3, 5, 3, 5], while skipInfoDic still has
// one entry per key. Replacing progress instead of adding to it needs a cleared record first.
class StorageStory : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageStory, BRINDLE_STORAGE_STORY_FIELDS)
};

// The collection state of one patient.
#define BRINDLE_STORAGE_PATIENTS_FIELDS(VALUE, NESTED)                              \
  NESTED(isClaimDict, IsClaimDict, 0, (), StorageDictionary<std::int32_t, bool>)    \
  NESTED(isFinishDict, IsFinishDict, 0, (), StorageDictionary<std::int32_t, bool>)

// The patient's id is not stored here; it is the key of this record in StorageModule.patients. The
// two maps are independent, so a key found in one may be absent from the other.
class StoragePatients : public StorageBase {
  BRINDLE_STORAGE_RECORD(StoragePatients, BRINDLE_STORAGE_PATIENTS_FIELDS)
};

// The rewards of one memory group: ready to claim, and claimed.
#define BRINDLE_STORAGE_MEMORY_REWARD_FIELDS(VALUE, NESTED)              \
  NESTED(canGetReward, CanGetReward, 0, (), StorageList<std::int32_t>)   \
  NESTED(hasGetReward, HasGetReward, 0, (), StorageList<std::int32_t>)

// No field links the two lists, so code that moves a reward from canGetReward to hasGetReward has
// to change both.
class StorageMemoryReward : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageMemoryReward, BRINDLE_STORAGE_MEMORY_REWARD_FIELDS)
};

// StorageModule.memory.
#define BRINDLE_STORAGE_MEMORY_FIELDS(VALUE, NESTED) \
  NESTED(rewardGroup, RewardGroup, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageMemoryReward>>)

// The groups are held by shared_ptr, so a group someone still points to outlives its removal from
// the map, but it is then no longer part of the save.
class StorageMemory : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageMemory, BRINDLE_STORAGE_MEMORY_FIELDS)
};

// The rewards obtained of one decoration collection.
#define BRINDLE_STORAGE_DECO_COLLECT_FIELDS(VALUE, NESTED) \
  NESTED(rewardIdList, RewardIdList, 0, (), StorageList<std::int32_t>)

// The collection's id is the key in StorageModule.decoCollect. Keeping a record there instead of a
// bare list leaves room for more fields: an older save lacks the new member, and the fill then
// keeps its default.
class StorageDecoCollect : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageDecoCollect, BRINDLE_STORAGE_DECO_COLLECT_FIELDS)
};

// The state of one achievement.
#define BRINDLE_STORAGE_ACHIEVEMENT_FIELDS(VALUE, NESTED)                                \
  VALUE(countLong, CountLong, 0, 0, std::int64_t)                                        \
  NESTED(isFinish, IsFinish, 0, (), StorageDictionary<std::int32_t, bool>)               \
  NESTED(isConverFinish, IsConverFinish, 0, (), StorageDictionary<std::int32_t, bool>)   \
  NESTED(isClaim, IsClaim, 0, (), StorageDictionary<std::int32_t, bool>)                 \
  NESTED(isStart, IsStart, 0, (), StorageDictionary<std::int32_t, bool>)                 \
  NESTED(hasShowTipList, HasShowTipList, 0, (), StorageDictionary<std::int32_t, bool>)

// countLong is 64-bit, so it can pass 2147483647, the limit of the 32-bit counts in the guest and
// mission records; copying it into one of those can lose the value. The five maps have separate
// keys, and an entry in one implies nothing about the others.
class StorageAchievement : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageAchievement, BRINDLE_STORAGE_ACHIEVEMENT_FIELDS)
};

// The collection state of one guest.
#define BRINDLE_STORAGE_GUEST_COLLECT_FIELDS(VALUE, NESTED) \
  VALUE(count, Count, 0, 0, std::int32_t)                   \
  VALUE(claimReward, ClaimReward, 0, false, bool)

// claimReward is a single flag for the whole guest, unlike the per-key claim maps of
// StorageAchievement, so it cannot tell several rewards apart.
class StorageGuestCollect : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageGuestCollect, BRINDLE_STORAGE_GUEST_COLLECT_FIELDS)
};

// One mission.
#define BRINDLE_STORAGE_MISSION_FIELDS(VALUE, NESTED) \
  VALUE(id, Id, 0, 0, std::int32_t)                   \
  VALUE(lastCount, LastCount, 0, 0, std::int32_t)     \
  VALUE(count, Count, 0, 0, std::int32_t)             \
  VALUE(status, Status, 0, 0, std::int32_t)

// The mission carries its own id because StorageMissionGroup keeps missions in a list, which has
// no key to identify them by.
class StorageMission : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageMission, BRINDLE_STORAGE_MISSION_FIELDS)
};

// One mission group: its current missions in order and when they were generated.
#define BRINDLE_STORAGE_MISSION_GROUP_FIELDS(VALUE, NESTED)                                       \
  NESTED(currentMission, CurrentMission, 0, (), StorageList<std::shared_ptr<StorageMission>>)     \
  VALUE(generateTime, GenerateTime, 0, 0, std::uint64_t)

// generateTime is unsigned, so subtracting it from an earlier time wraps instead of going
// negative: 5 - 8 gives 18446744073709551613. Compare the two times before taking an age.
class StorageMissionGroup : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageMissionGroup, BRINDLE_STORAGE_MISSION_GROUP_FIELDS)
};

// StorageModule.playerInfo: the avatar and its frame, the unlocked ones, the display name.
#define BRINDLE_STORAGE_PLAYER_INFO_FIELDS(VALUE, NESTED)                    \
  VALUE(headIconId, HeadIconId, 0, 0, std::int32_t)                          \
  VALUE(configVersion, ConfigVersion, 0, 0, std::int32_t)                    \
  NESTED(unlockHeads, UnlockHeads, 0, (), StorageList<std::int32_t>)         \
  NESTED(unlockHeadFrames, UnlockHeadFrames, 0, (), StorageList<std::int32_t>) \
  VALUE(displayName, DisplayName, 0, "", String)                             \
  VALUE(headIconFrameId, HeadIconFrameId, 0, 0, std::int32_t)

// displayName starts as empty text but can also be null. The profile form writes null as null and
// a fill skips nulls, so a null name filled into a fresh record comes back as the empty text.
class StoragePlayerInfo : public StorageBase {
  BRINDLE_STORAGE_RECORD(StoragePlayerInfo, BRINDLE_STORAGE_PLAYER_INFO_FIELDS)
};

// The state of one level of the relaxation mode.
#define BRINDLE_STORAGE_ASMR_LEVEL_INFO_FIELDS(VALUE, NESTED)           \
  VALUE(id, Id, 0, 0, std::int32_t)                                     \
  VALUE(isFinished, IsFinished, 0, false, bool)                         \
  VALUE(maxComplete, MaxComplete, 0, 0, std::int32_t)                   \
  NESTED(getRewardId, GetRewardId, 0, (), StorageList<std::int32_t>)    \
  VALUE(passTime, PassTime, 0, 0, std::int32_t)

// getRewardId is a list and can hold several ids. The level is identified by id, not by its place
// in StorageASMR.levelInfos.
class StorageASMRLevelInfo : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageASMRLevelInfo, BRINDLE_STORAGE_ASMR_LEVEL_INFO_FIELDS)
};

// StorageModule.asmr, the relaxation mode.
#define BRINDLE_STORAGE_ASMR_FIELDS(VALUE, NESTED)                  \
  VALUE(startTime, StartTime, 0, 0, std::uint64_t)                  \
  VALUE(isPopGuide, IsPopGuide, 0, false, bool)                     \
  NESTED(levelInfos, LevelInfos, 0, (), StorageList<std::shared_ptr<StorageASMRLevelInfo>>)

// Finding a level means searching levelInfos for its id. Since a fill appends to lists, filling
// over a record that already has levels can leave two entries with one id.
class StorageASMR : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageASMR, BRINDLE_STORAGE_ASMR_FIELDS)
};

// StorageModule.smileCollect: the level, the smiles, and the next reward's item ids with,
// in their order, the amounts.
#define BRINDLE_STORAGE_SMILE_COLLECT_FIELDS(VALUE, NESTED)                        \
  VALUE(level, Level, 0, 0, std::int32_t)                                          \
  VALUE(lastTime, LastTime, 0, 0, std::uint64_t)                                   \
  VALUE(num, Num, 0, 0, std::int32_t)                                              \
  VALUE(reward, Reward, 0, 0, std::int32_t)                                        \
  VALUE(claimTime, ClaimTime, 0, 0, std::int32_t)                                  \
  NESTED(nextRewardItemIds, NextRewardItemIds, 0, (), StorageList<std::int32_t>)   \
  NESTED(nextRewardItemNums, NextRewardItemNums, 0, (), StorageList<std::int32_t>) \
  VALUE(nextRewardCreated, NextRewardCreated, 0, false, bool)

// The two reward lists are read by the same index: with ids [101, 102] and amounts [5, 1], item
// 102 has amount 1. Every change must keep them equally long and in the same order. claimTime is a
// signed 32-bit value while lastTime is unsigned 64-bit, so a lastTime value may not fit into it.
class StorageSmileCollect : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageSmileCollect, BRINDLE_STORAGE_SMILE_COLLECT_FIELDS)
};

// StorageModule.sevenDayLogin.
#define BRINDLE_STORAGE_SEVEN_DAY_LOGIN_FIELDS(VALUE, NESTED) \
  VALUE(id, Id, 0, 0, std::int32_t)                           \
  VALUE(time, Time, 0, 0, std::uint64_t)                      \
  VALUE(inited, Inited, 0, false, bool)

// A fresh record has id 0 and time 0, which could also be stored values; inited, false at first,
// is the field that can tell the two cases apart.
class StorageSevenDayLogin : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageSevenDayLogin, BRINDLE_STORAGE_SEVEN_DAY_LOGIN_FIELDS)
};

// StorageModule.timedCheckIn.
#define BRINDLE_STORAGE_TIMED_CHECK_IN_FIELDS(VALUE, NESTED)     \
  VALUE(nextReceiveTime, NextReceiveTime, 0, 0, std::uint64_t)   \
  VALUE(isReceived, IsReceived, 0, false, bool)

// nextReceiveTime starts at 0, and any unsigned time compared with it is at or past it, so a fresh
// record never looks as if it were still waiting.
class StorageTimedCheckIn : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageTimedCheckIn, BRINDLE_STORAGE_TIMED_CHECK_IN_FIELDS)
};

// The root: fifteen nested records, built in this order, and five maps.
#define BRINDLE_STORAGE_MODULE_FIELDS(VALUE, NESTED)                                                         \
  NESTED(guide, Guide, 0, (), StorageGuide)                                                                  \
  NESTED(storyData, StoryData, 0, (), StorageStory)                                                          \
  NESTED(store, Store, 0, (), StorageStore)                                                                  \
  NESTED(patients, Patients, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StoragePatients>>)       \
  NESTED(memory, Memory, 0, (), StorageMemory)                                                               \
  NESTED(decoCollect, DecoCollect, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageDecoCollect>>) \
  NESTED(achievement, Achievement, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageAchievement>>) \
  NESTED(adTask, AdTask, 0, (), StorageAdTask)                                                               \
  NESTED(gift, Gift, 0, (), StorageGiftPack)                                                                 \
  NESTED(rvShop, RvShop, 0, (), StorageRVShop)                                                               \
  NESTED(sevenDayLogin, SevenDayLogin, 0, (), StorageSevenDayLogin)                                          \
  NESTED(storageAdsBox, StorageAdsBox, 0, (), StorageAdBox)                                                  \
  NESTED(playerInfo, PlayerInfo, 0, (), StoragePlayerInfo)                                                   \
  NESTED(timedCheckIn, TimedCheckIn, 0, (), StorageTimedCheckIn)                                             \
  NESTED(guestCollect, GuestCollect, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageGuestCollect>>) \
  NESTED(missionDic, MissionDic, 0, (), StorageDictionary<std::string, std::shared_ptr<StorageMissionGroup>>) \
  NESTED(reviveGift, ReviveGift, 0, (), StorageReviveGift)                                                   \
  NESTED(openingGift, OpeningGift, 0, (), StorageOpeningGift)                                                \
  NESTED(asmr, Asmr, 0, (), StorageASMR)                                                                     \
  NESTED(smileCollect, SmileCollect, 0, (), StorageSmileCollect)

// The class name is this root's key in the registry and its member name in the JSON, so renaming
// the class would leave its saved section unmatched. It comes last because its field list names
// the records above. A record added to this header also belongs in BRINDLE_STORAGE_MODULE_RECORDS,
// ahead of the record that holds it, with StorageModule staying as LAST.
class StorageModule : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageModule, BRINDLE_STORAGE_MODULE_FIELDS)
};

}  // namespace BrindleCore::Storage
