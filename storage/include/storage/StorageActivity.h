// StorageActivity, the save root of the timed live events: the custom activities, the state
// the events share, and eleven maps from a key the game logic chooses to the state of one
// event (StorageBattlePass.h, StorageRiverRacing.h). Main thread only.
#pragma once

#include "storage/StorageBase.h"
#include "storage/StorageBattlePass.h"
#include "storage/StorageDictionary.h"
#include "storage/StorageList.h"
#include "storage/StorageRiverRacing.h"

#include <cstdint>
#include <memory>
#include <string>

namespace BrindleCore::Storage {

// One custom activity.
#define BRINDLE_STORAGE_ACTIVITY_CUSTOM_ITEM_FIELDS(VALUE, NESTED)   \
  VALUE(id, Id, 0, 0, std::int32_t)                                  \
  VALUE(activityType, ActivityType, 0, "", String)                   \
  VALUE(activityId, ActivityId, 0, "", String)                       \
  VALUE(userData, UserData, 0, "", String)                           \
  VALUE(startTime, StartTime, 0, 0, std::uint64_t)                   \
  VALUE(naturalEnd, NaturalEnd, 0, false, bool)                      \
  VALUE(naturalEndTime, NaturalEndTime, 0, 0, std::uint64_t)         \
  VALUE(manualEnd, ManualEnd, 0, false, bool)                        \
  VALUE(manualEndTime, ManualEndTime, 0, 0, std::uint64_t)

// The field list takes VALUE and NESTED as macro parameters, so the record macro decides what an
// entry expands to, and a field is added in the list, not in the class body. The natural and the
// manual end each have their own flag and time, so an item can hold both at once. The numeric id
// and the string activityId are separate fields too.
class StorageActivityCustomItem : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageActivityCustomItem, BRINDLE_STORAGE_ACTIVITY_CUSTOM_ITEM_FIELDS)
};

// One main activity (its end time's key is all lower case).
#define BRINDLE_STORAGE_ACTIVITY_MAIN_FIELDS(VALUE, NESTED)   \
  VALUE(id, Id, 0, "", String)                                \
  VALUE(endtime, Endtime, 0, 0, std::int64_t)                 \
  VALUE(activityMode, ActivityMode, 0, 0, std::int32_t)       \
  VALUE(isTest, IsTest, 0, false, bool)

// The id is a string here but an integer in the custom item. The end time is signed, while the
// custom item's times are unsigned: comparing the two directly converts the signed side, so an
// endtime of -1 would count as 18446744073709551615, later than any other time.
class StorageActivityMain : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageActivityMain, BRINDLE_STORAGE_ACTIVITY_MAIN_FIELDS)
};

// StorageActivity.custom: the custom activities in list order and the main activities.
#define BRINDLE_STORAGE_ACTIVITY_CUSTOM_FIELDS(VALUE, NESTED)                                            \
  VALUE(status, Status, 0, 0, std::int32_t)                                                              \
  VALUE(lastLoginTime, LastLoginTime, 0, 0, std::uint64_t)                                               \
  VALUE(loginTime, LoginTime, 0, 0, std::int32_t)                                                        \
  NESTED(customList, CustomList, 0, (), StorageList<std::shared_ptr<StorageActivityCustomItem>>)         \
  NESTED(mainActivity, MainActivity, 0, (), StorageDictionary<std::string, std::shared_ptr<StorageActivityMain>>)

// The item and main records are declared above because this field list names them. Both containers
// hold shared pointers, so a pointer copied out refers to the same record as the container, and a
// change made through it shows in both. The custom items are reached by position, the main
// activities by string key. loginTime has only 32 bits, unlike lastLoginTime, and can't hold a
// value above 2147483647.
class StorageActivityCustom : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageActivityCustom, BRINDLE_STORAGE_ACTIVITY_CUSTOM_FIELDS)
};

// StorageActivity.common: state the events share.
#define BRINDLE_STORAGE_ACTIVITY_COMMON_FIELDS(VALUE, NESTED) \
  VALUE(lastPiggyBankID, LastPiggyBankID, 0, 0, std::int32_t)

// Kept apart from the root's piggyBank map, so the value doesn't depend on any one entry there and
// outlasts an entry's removal. It is an integer while that map has string keys, so it would have
// to be converted before it could serve as a key.
class StorageActivityCommon : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageActivityCommon, BRINDLE_STORAGE_ACTIVITY_COMMON_FIELDS)
};

// The root, its members built in field order.
#define BRINDLE_STORAGE_ACTIVITY_FIELDS(VALUE, NESTED)                                                          \
  NESTED(custom, Custom, 0, (), StorageActivityCustom)                                                          \
  NESTED(common, Common, 0, (), StorageActivityCommon)                                                          \
  NESTED(piggyBank, PiggyBank, 0, (), StorageDictionary<std::string, std::shared_ptr<StoragePiggyBank>>)        \
  NESTED(battlePass, BattlePass, 0, (), StorageDictionary<std::string, std::shared_ptr<StorageBattlePass>>)     \
  NESTED(winStreak, WinStreak, 0, (), StorageDictionary<std::string, std::shared_ptr<StorageWinStreak>>)        \
  NESTED(battlePass2, BattlePass2, 0, (), StorageDictionary<std::string, std::shared_ptr<StorageBattlePass2>>)  \
  NESTED(riverRacing, RiverRacing, 0, (), StorageDictionary<std::string, std::shared_ptr<StorageRiverRacing>>)  \
  NESTED(battlePass3, BattlePass3, 0, (), StorageDictionary<std::string, std::shared_ptr<StorageBattlePass3>>)  \
  NESTED(laboratory, Laboratory, 0, (), StorageDictionary<std::string, std::shared_ptr<StorageLaboratory>>)     \
  NESTED(battlePass4, BattlePass4, 0, (), StorageDictionary<std::string, std::shared_ptr<StorageBattlePass4>>)  \
  NESTED(patienceRanking, PatienceRanking, 0, (),                                                               \
         StorageDictionary<std::string, std::shared_ptr<StoragePatienceRanking>>)                               \
  NESTED(gashapon, Gashapon, 0, (), StorageDictionary<std::string, std::shared_ptr<StorageGashapon>>)           \
  NESTED(battlePass5, BattlePass5, 0, (), StorageDictionary<std::string, std::shared_ptr<StorageBattlePass5>>)

// Each event kind has its own map, so the same key may occur in several of them without a clash.
// The five battle passes have five distinct state types, and an entry of one can't be stored in
// the map of another. The order of the list matters: C++ builds members in the order of their
// declaration and destroys them in reverse, so grouping the battle passes together would change
// both.
class StorageActivity : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageActivity, BRINDLE_STORAGE_ACTIVITY_FIELDS)
};

}  // namespace BrindleCore::Storage
