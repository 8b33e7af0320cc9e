// The save records of the game, one list per header, for code that walks every record type
// (the record tests, the save benchmark): LIST(X, LAST) expands X(Class, FIELDS) for each
// record of the header and LAST(Class, FIELDS) for its last one (so that a list of types
// needs no trailing comma), where FIELDS is the macro that declares the record's fields.
// Within a list each record comes after the records it holds, the root last.
// StorageSafeCount, which the currency records hold and which has no properties, is in no
// header's list; BRINDLE_STORAGE_RECORDS, every record, holds it too. Names only; any thread.
#pragma once

#include "storage/StorageActivity.h"
#include "storage/StorageBattlePass.h"
#include "storage/StorageCommon.h"
#include "storage/StorageCurrency.h"
#include "storage/StorageDecoration.h"
#include "storage/StorageGlobal.h"
#include "storage/StorageModule.h"
#include "storage/StorageRiverRacing.h"
#include "storage/StorageStore.h"
#include "storage/StorageWardline.h"

// The common record.
#define BRINDLE_STORAGE_COMMON_RECORDS(X, LAST)            \
  X(StorageMarketing, BRINDLE_STORAGE_MARKETING_FIELDS)    \
  X(StorageActiveData, BRINDLE_STORAGE_ACTIVE_DATA_FIELDS) \
  X(StorageConfigHub, BRINDLE_STORAGE_CONFIG_HUB_FIELDS)   \
  LAST(StorageCommon, BRINDLE_STORAGE_COMMON_FIELDS)

// Currency.
#define BRINDLE_STORAGE_CURRENCY_RECORDS(X, LAST)                 \
  X(StorageItemData, BRINDLE_STORAGE_ITEM_DATA_FIELDS)            \
  X(StorageAutoClaimItem, BRINDLE_STORAGE_AUTO_CLAIM_ITEM_FIELDS) \
  LAST(StorageCurrency, BRINDLE_STORAGE_CURRENCY_FIELDS)

// Map progress.
#define BRINDLE_STORAGE_WARDLINE_RECORDS(X, LAST)                    \
  X(StorageWardlineRole, BRINDLE_STORAGE_WARDLINE_ROLE_FIELDS)       \
  X(StorageWardlineUpgrade, BRINDLE_STORAGE_WARDLINE_UPGRADE_FIELDS) \
  X(StorageWardlineGuide, BRINDLE_STORAGE_WARDLINE_GUIDE_FIELDS)     \
  X(StorageMapCopy, BRINDLE_STORAGE_MAP_COPY_FIELDS)                 \
  X(StorageWardlineMap, BRINDLE_STORAGE_WARDLINE_MAP_FIELDS)         \
  LAST(StorageWardline, BRINDLE_STORAGE_WARDLINE_FIELDS)

// Decoration worlds.
#define BRINDLE_STORAGE_DECORATION_RECORDS(X, LAST)          \
  X(StorageItem, BRINDLE_STORAGE_ITEM_FIELDS)                \
  X(StorageNode, BRINDLE_STORAGE_NODE_FIELDS)                \
  X(StorageStage, BRINDLE_STORAGE_STAGE_FIELDS)              \
  X(StorageArea, BRINDLE_STORAGE_AREA_FIELDS)                \
  X(StorageWorld, BRINDLE_STORAGE_WORLD_FIELDS)              \
  X(StorageItemPremium, BRINDLE_STORAGE_ITEM_PREMIUM_FIELDS) \
  X(StorageDoctor, BRINDLE_STORAGE_DOCTOR_FIELDS)            \
  X(StorageDecoGuide, BRINDLE_STORAGE_DECO_GUIDE_FIELDS)     \
  LAST(StorageDecoration, BRINDLE_STORAGE_DECORATION_FIELDS)

// Store, gifts and ads.
#define BRINDLE_STORAGE_STORE_RECORDS(X, LAST)                     \
  X(StorageStoreItem, BRINDLE_STORAGE_STORE_ITEM_FIELDS)           \
  X(StorageStoreSaleItem, BRINDLE_STORAGE_STORE_SALE_ITEM_FIELDS)  \
  X(StorageStoreSale, BRINDLE_STORAGE_STORE_SALE_FIELDS)           \
  X(StorageStore, BRINDLE_STORAGE_STORE_FIELDS)                    \
  X(StorageGiftCommon, BRINDLE_STORAGE_GIFT_COMMON_FIELDS)         \
  X(StorageRemoveAds, BRINDLE_STORAGE_REMOVE_ADS_FIELDS)           \
  X(StorageBeginnerBundle, BRINDLE_STORAGE_BEGINNER_BUNDLE_FIELDS) \
  X(StorageGiftPack, BRINDLE_STORAGE_GIFT_PACK_FIELDS)             \
  X(StorageRVShop, BRINDLE_STORAGE_RV_SHOP_FIELDS)                 \
  X(StorageAdTaskSlot, BRINDLE_STORAGE_AD_TASK_SLOT_FIELDS)        \
  X(StorageAdTaskReward, BRINDLE_STORAGE_AD_TASK_REWARD_FIELDS)    \
  X(StorageAdTask, BRINDLE_STORAGE_AD_TASK_FIELDS)                 \
  X(StorageAdBox, BRINDLE_STORAGE_AD_BOX_FIELDS)                   \
  X(StorageReviveGift, BRINDLE_STORAGE_REVIVE_GIFT_FIELDS)         \
  LAST(StorageOpeningGift, BRINDLE_STORAGE_OPENING_GIFT_FIELDS)

// Feature modules.
#define BRINDLE_STORAGE_MODULE_RECORDS(X, LAST)                   \
  X(StorageGuide, BRINDLE_STORAGE_GUIDE_FIELDS)                   \
  X(StorageStory, BRINDLE_STORAGE_STORY_FIELDS)                   \
  X(StoragePatients, BRINDLE_STORAGE_PATIENTS_FIELDS)             \
  X(StorageMemoryReward, BRINDLE_STORAGE_MEMORY_REWARD_FIELDS)    \
  X(StorageMemory, BRINDLE_STORAGE_MEMORY_FIELDS)                 \
  X(StorageDecoCollect, BRINDLE_STORAGE_DECO_COLLECT_FIELDS)      \
  X(StorageAchievement, BRINDLE_STORAGE_ACHIEVEMENT_FIELDS)       \
  X(StorageGuestCollect, BRINDLE_STORAGE_GUEST_COLLECT_FIELDS)    \
  X(StorageMission, BRINDLE_STORAGE_MISSION_FIELDS)               \
  X(StorageMissionGroup, BRINDLE_STORAGE_MISSION_GROUP_FIELDS)    \
  X(StoragePlayerInfo, BRINDLE_STORAGE_PLAYER_INFO_FIELDS)        \
  X(StorageASMRLevelInfo, BRINDLE_STORAGE_ASMR_LEVEL_INFO_FIELDS) \
  X(StorageASMR, BRINDLE_STORAGE_ASMR_FIELDS)                     \
  X(StorageSmileCollect, BRINDLE_STORAGE_SMILE_COLLECT_FIELDS)    \
  X(StorageSevenDayLogin, BRINDLE_STORAGE_SEVEN_DAY_LOGIN_FIELDS) \
  X(StorageTimedCheckIn, BRINDLE_STORAGE_TIMED_CHECK_IN_FIELDS)   \
  LAST(StorageModule, BRINDLE_STORAGE_MODULE_FIELDS)

// Global player state.
#define BRINDLE_STORAGE_GLOBAL_RECORDS(X, LAST)                  \
  X(StorageAccount, BRINDLE_STORAGE_ACCOUNT_FIELDS)              \
  X(StorageAd, BRINDLE_STORAGE_AD_FIELDS)                        \
  X(StorageFB, BRINDLE_STORAGE_FB_FIELDS)                        \
  X(StorageRateUs, BRINDLE_STORAGE_RATE_US_FIELDS)               \
  X(StorageLikeUs, BRINDLE_STORAGE_LIKE_US_FIELDS)               \
  X(StorageMail, BRINDLE_STORAGE_MAIL_FIELDS)                    \
  X(StorageUpgradeReward, BRINDLE_STORAGE_UPGRADE_REWARD_FIELDS) \
  X(StorageSocialBind, BRINDLE_STORAGE_SOCIAL_BIND_FIELDS)       \
  X(StorageDataCenter, BRINDLE_STORAGE_DATA_CENTER_FIELDS)       \
  X(StorageNewVersion, BRINDLE_STORAGE_NEW_VERSION_FIELDS)       \
  X(StorageSaveDog, BRINDLE_STORAGE_SAVE_DOG_FIELDS)             \
  LAST(StorageGlobal, BRINDLE_STORAGE_GLOBAL_FIELDS)

// Activities.
#define BRINDLE_STORAGE_ACTIVITY_RECORDS(X, LAST)                           \
  X(StorageActivityCustomItem, BRINDLE_STORAGE_ACTIVITY_CUSTOM_ITEM_FIELDS) \
  X(StorageActivityMain, BRINDLE_STORAGE_ACTIVITY_MAIN_FIELDS)              \
  X(StorageActivityCustom, BRINDLE_STORAGE_ACTIVITY_CUSTOM_FIELDS)          \
  X(StorageActivityCommon, BRINDLE_STORAGE_ACTIVITY_COMMON_FIELDS)          \
  LAST(StorageActivity, BRINDLE_STORAGE_ACTIVITY_FIELDS)

// Battle passes.
#define BRINDLE_STORAGE_BATTLE_PASS_RECORDS(X, LAST)                       \
  X(StorageBattlePassReward, BRINDLE_STORAGE_BATTLE_PASS_REWARD_FIELDS)    \
  X(StorageBattlePass2Reward, BRINDLE_STORAGE_BATTLE_PASS_N_REWARD_FIELDS) \
  X(StorageBattlePass3Reward, BRINDLE_STORAGE_BATTLE_PASS_N_REWARD_FIELDS) \
  X(StorageBattlePass4Reward, BRINDLE_STORAGE_BATTLE_PASS_N_REWARD_FIELDS) \
  X(StorageBattlePass5Reward, BRINDLE_STORAGE_BATTLE_PASS_N_REWARD_FIELDS) \
  X(StorageBattlePass, BRINDLE_STORAGE_BATTLE_PASS_FIELDS)                 \
  X(StorageBattlePass2, BRINDLE_STORAGE_BATTLE_PASS2_FIELDS)               \
  X(StorageBattlePass3, BRINDLE_STORAGE_BATTLE_PASS3_FIELDS)               \
  X(StorageBattlePass4, BRINDLE_STORAGE_BATTLE_PASS4_FIELDS)               \
  LAST(StorageBattlePass5, BRINDLE_STORAGE_BATTLE_PASS5_FIELDS)

// The other live events.
#define BRINDLE_STORAGE_RIVER_RACING_RECORDS(X, LAST)                            \
  X(StorageRiverRacingTimeState, BRINDLE_STORAGE_RIVER_RACING_TIME_STATE_FIELDS) \
  X(StorageRiverRacingRoleInfo, BRINDLE_STORAGE_RIVER_RACING_ROLE_INFO_FIELDS)   \
  X(StorageRiverRacing, BRINDLE_STORAGE_RIVER_RACING_FIELDS)                     \
  X(StorageWinStreak, BRINDLE_STORAGE_WIN_STREAK_FIELDS)                         \
  X(StoragePatienceRanking, BRINDLE_STORAGE_PATIENCE_RANKING_FIELDS)             \
  X(StorageLaboratory, BRINDLE_STORAGE_LABORATORY_FIELDS)                        \
  X(StoragePiggyBank, BRINDLE_STORAGE_PIGGY_BANK_FIELDS)                         \
  LAST(StorageGashapon, BRINDLE_STORAGE_GASHAPON_FIELDS)

// Every record of the game's six roots (all but the common record), each after the records
// it holds: X(Class, FIELDS) for each. StorageSafeCount is not among them.
#define BRINDLE_STORAGE_GAME_RECORDS(X)      \
  BRINDLE_STORAGE_CURRENCY_RECORDS(X, X)     \
  BRINDLE_STORAGE_WARDLINE_RECORDS(X, X)     \
  BRINDLE_STORAGE_DECORATION_RECORDS(X, X)   \
  BRINDLE_STORAGE_STORE_RECORDS(X, X)        \
  BRINDLE_STORAGE_MODULE_RECORDS(X, X)       \
  BRINDLE_STORAGE_GLOBAL_RECORDS(X, X)       \
  BRINDLE_STORAGE_BATTLE_PASS_RECORDS(X, X)  \
  BRINDLE_STORAGE_RIVER_RACING_RECORDS(X, X) \
  BRINDLE_STORAGE_ACTIVITY_RECORDS(X, X)

// Every record of the seven roots, StorageSafeCount included, each after the records it
// holds: X(Class, FIELDS) for each.
#define BRINDLE_STORAGE_RECORDS(X)                       \
  BRINDLE_STORAGE_COMMON_RECORDS(X, X)                   \
  X(StorageSafeCount, BRINDLE_STORAGE_SAFE_COUNT_FIELDS) \
  BRINDLE_STORAGE_GAME_RECORDS(X)
