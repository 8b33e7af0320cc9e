// The live-event records of StorageActivity other than the battle passes: the river race
// with its racers and their timed count increases, the win streak, the patience ranking,
// the laboratory, the piggy bank and the gashapon. Main thread only.
#pragma once

#include "storage/StorageBase.h"
#include "storage/StorageDictionary.h"
#include "storage/StorageList.h"

#include <cstdint>
#include <memory>

namespace BrindleCore::Storage {

// One timed count increase of a racer.
#define BRINDLE_STORAGE_RIVER_RACING_TIME_STATE_FIELDS(VALUE, NESTED) \
  VALUE(addCountTime, AddCountTime, 0, 0, std::uint64_t)              \
  VALUE(addCountState, AddCountState, 0, false, bool)

// Declares the saved state of several live events, a class per record whose members come from a
// field list macro. A VALUE entry gives member, accessor name, save flags, default and type; a
// NESTED entry does the same for a container or another record. Data is reached from the outside
// in: a StorageRiverRacing holds its racers, and a racer holds its timed increases. The flags are
// 0 throughout, so a setter here counts a change without forcing a save. The rules of the events
// lie with the callers, since the records hold state and no logic.
class StorageRiverRacingTimeState : public StorageBase {
  // The field list takes VALUE and NESTED as parameters, so one list can be expanded with
  // different macros for different purposes. A field is therefore added or removed in the list
  // alone, not in the class body.
  BRINDLE_STORAGE_RECORD(StorageRiverRacingTimeState, BRINDLE_STORAGE_RIVER_RACING_TIME_STATE_FIELDS)
};

// One racer; the script host converts the game logic's predicates over it.
#define BRINDLE_STORAGE_RIVER_RACING_ROLE_INFO_FIELDS(VALUE, NESTED)          \
  VALUE(winStreakCount, WinStreakCount, 0, 0, std::int32_t)                  \
  VALUE(lastWinStreakCount, LastWinStreakCount, 0, 0, std::int32_t)          \
  VALUE(roleType, RoleType, 0, 0, std::int32_t)                              \
  VALUE(roleID, RoleID, 0, 0, std::int32_t)                                  \
  VALUE(resetCount, ResetCount, 0, 0, std::int32_t)                          \
  VALUE(target, Target, 0, 0, std::int32_t)                                  \
  NESTED(addCountTimeStateList, AddCountTimeStateList, 0, (),                \
         StorageList<std::shared_ptr<StorageRiverRacingTimeState>>)

// A new racer has target 0 and winStreakCount 0, so a test such as winStreakCount >= target
// already holds (0 >= 0) until target is set. The increases are held through shared_ptr: a caller
// that keeps a pointer from the list works on the same object, not on a copy.
class StorageRiverRacingRoleInfo : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageRiverRacingRoleInfo, BRINDLE_STORAGE_RIVER_RACING_ROLE_INFO_FIELDS)
};

// A river race: the racers in order, then the race's own state.
#define BRINDLE_STORAGE_RIVER_RACING_FIELDS(VALUE, NESTED)                                               \
  NESTED(roleInfoList, RoleInfoList, 0, (), StorageList<std::shared_ptr<StorageRiverRacingRoleInfo>>)    \
  VALUE(lastLevel, LastLevel, 0, 0, std::int32_t)                                                      \
  VALUE(currentLevel, CurrentLevel, 0, 0, std::int32_t)                                                \
  VALUE(robotWinGroup, RobotWinGroup, 0, 0, std::int32_t)                                              \
  VALUE(robotWinTime, RobotWinTime, 0, 0, std::int32_t)                                                \
  VALUE(robotWinTimeStamp, RobotWinTimeStamp, 0, 0, std::uint64_t)                                     \
  VALUE(inGame, InGame, 0, false, bool)                                                                \
  VALUE(raceState, RaceState, 0, 0, std::int32_t)                                                      \
  VALUE(buyGift, BuyGift, 0, false, bool)                                                              \
  VALUE(biLastShowEntryTimeStamp, BiLastShowEntryTimeStamp, 0, 0, std::uint64_t)

// The racer type has to be declared above this class, because the field list is expanded here and
// names it. robotWinTime has 32 bits and robotWinTimeStamp 64, so the two are not interchangeable:
// 2^32 + 5 narrowed to 32 bits becomes 5.
class StorageRiverRacing : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageRiverRacing, BRINDLE_STORAGE_RIVER_RACING_FIELDS)
};

// A win streak.
#define BRINDLE_STORAGE_WIN_STREAK_FIELDS(VALUE, NESTED)        \
  VALUE(winStreakCount, WinStreakCount, 0, 0, std::int32_t)     \
  VALUE(currentRewardId, CurrentRewardId, 0, 0, std::int32_t)   \
  VALUE(inGame, InGame, 0, false, bool)

// Shares the names winStreakCount and inGame with the river race records but no storage: a change
// to one leaves the other as it was.
class StorageWinStreak : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageWinStreak, BRINDLE_STORAGE_WIN_STREAK_FIELDS)
};

// A patience ranking.
#define BRINDLE_STORAGE_PATIENCE_RANKING_FIELDS(VALUE, NESTED)                       \
  VALUE(patienceValue, PatienceValue, 0, 0, std::int32_t)                            \
  VALUE(endTimestamp, EndTimestamp, 0, 0, std::uint64_t)                             \
  VALUE(hasJoined, HasJoined, 0, false, bool)                                        \
  VALUE(lastAutoShowPageTimestamp, LastAutoShowPageTimestamp, 0, 0, std::uint64_t)   \
  VALUE(currentRankingGroup, CurrentRankingGroup, 0, 0, std::int32_t)                \
  VALUE(hasInit, HasInit, 0, false, bool)                                            \
  VALUE(hasReceivedRewards, HasReceivedRewards, 0, false, bool)

// endTimestamp starts at 0, which a plain comparison with the current time takes for an event
// already over; hasInit is the separate mark that can tell a new record from an ended one. The
// time is unsigned, so compare before subtracting: 100 - 130 gives 18446744073709551586, not -30.
class StoragePatienceRanking : public StorageBase {
  BRINDLE_STORAGE_RECORD(StoragePatienceRanking, BRINDLE_STORAGE_PATIENCE_RANKING_FIELDS)
};

// A laboratory event.
#define BRINDLE_STORAGE_LABORATORY_FIELDS(VALUE, NESTED)                                 \
  VALUE(endTimestamp, EndTimestamp, 0, 0, std::uint64_t)                                 \
  VALUE(curLevel, CurLevel, 0, 0, std::int32_t)                                          \
  VALUE(progress, Progress, 0, 0, std::int32_t)                                          \
  NESTED(rewardList, RewardList, 0, (), StorageDictionary<std::int32_t, std::int32_t>)   \
  VALUE(autoShowPage, AutoShowPage, 0, false, bool)                                      \
  VALUE(usedFreeCollect, UsedFreeCollect, 0, false, bool)                                \
  VALUE(sendBiShowEntry, SendBiShowEntry, 0, false, bool)

// rewardList is a dictionary despite its name, so its entries are found by key, not by position,
// and a key has one amount. There is no hasInit here as in StoragePatienceRanking, so a new record
// shows itself by its defaults, such as endTimestamp 0.
class StorageLaboratory : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageLaboratory, BRINDLE_STORAGE_LABORATORY_FIELDS)
};

// A piggy bank.
#define BRINDLE_STORAGE_PIGGY_BANK_FIELDS(VALUE, NESTED)                 \
  VALUE(id, Id, 0, 0, std::int32_t)                                      \
  VALUE(progress, Progress, 0, 0, std::int32_t)                          \
  VALUE(isBought, IsBought, 0, false, bool)                              \
  VALUE(isPop, IsPop, 0, false, bool)                                    \
  VALUE(lastSendBITimestamp, LastSendBITimestamp, 0, 0, std::uint64_t)

// The fields are independent of one another. Code that moves id from 1 to 2 must also reset
// progress, isBought and isPop, or the new bank starts with the old one's state.
class StoragePiggyBank : public StorageBase {
  BRINDLE_STORAGE_RECORD(StoragePiggyBank, BRINDLE_STORAGE_PIGGY_BANK_FIELDS)
};

// A gashapon: the rewards opened in opening order and the special rewards received.
#define BRINDLE_STORAGE_GASHAPON_FIELDS(VALUE, NESTED)                                            \
  VALUE(endTimestamp, EndTimestamp, 0, 0, std::uint64_t)                                          \
  NESTED(openRewardList, OpenRewardList, 0, (), StorageList<std::int32_t>)                        \
  VALUE(buyGiftCount, BuyGiftCount, 0, 0, std::int32_t)                                           \
  NESTED(receivedSpecialRewardList, ReceivedSpecialRewardList, 0, (), StorageList<std::int32_t>)  \
  VALUE(hasInit, HasInit, 0, false, bool)                                                         \
  VALUE(biLastShowEntryTimeStamp, BiLastShowEntryTimeStamp, 0, 0, std::uint64_t)                  \
  VALUE(isOpenedPage, IsOpenedPage, 0, false, bool)

// Both reward lists hold plain ids, and a list keeps duplicates: opening reward 7 twice can stand
// as 7, 7. Removing repeats would lose both the count and the order of the openings.
class StorageGashapon : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageGashapon, BRINDLE_STORAGE_GASHAPON_FIELDS)
};

}  // namespace BrindleCore::Storage
