// The five battle passes' tables and their managers. The first pass has one reward table;
// passes 2 to 5 share one family (`BPBase`, `BPReward`, `BPGift`, and from pass 3 on
// `BPTask`), declared anew in each pass's namespace so that each pass's rows are a type of
// its own. Main thread.
#pragma once

#include "config/ConfigRow.h"
#include "config/EventColumns.h"
#include "config/LiveEventConfig.h"
#include "core/Manager.h"

#include <string_view>
#include <tuple>

// Battle pass 1, table "base".
#define BRINDLE_BATTLEPASS_BASE_COLUMNS(C) \
  C(Columns::Int, Id)                      \
  C(Columns::Int, Target)                  \
  C(Columns::Int, NormalRewardID)          \
  C(Columns::Int, NormalRewardCount)       \
  C(Columns::Int, SpecialRewardID)         \
  C(Columns::Int, SpecialRewardCount)
// "bpbase" of pass 2.
#define BRINDLE_BP2_BASE_COLUMNS(C)        \
  C(Columns::Int, Id)                      \
  C(Columns::Int, TicketShopId)            \
  C(Columns::Int, WinBPCoin)               \
  C(Columns::Float, WarmUpTime)            \
  C(Columns::Float, EndTipsTime)           \
  C(Columns::IntList, BuyTicketTipsLevel)  \
  C(Columns::Int, BuyTicketGetHeadFrameID) \
  C(Columns::IntList, StoreItemShowList)   \
  C(Columns::Text, BpCoinResName)          \
  C(Columns::Text, TopBarPrefabName)
// "bpbase" of passes 3 to 5: RefreshTime and RefreshCost in place of WinBPCoin and
// BuyTicketGetHeadFrameID.
#define BRINDLE_BP_BASE_COLUMNS(C)        \
  C(Columns::Int, Id)                     \
  C(Columns::Int, TicketShopId)           \
  C(Columns::Float, WarmUpTime)           \
  C(Columns::Float, EndTipsTime)          \
  C(Columns::IntList, BuyTicketTipsLevel) \
  C(Columns::Int, RefreshTime)            \
  C(Columns::Int, RefreshCost)            \
  C(Columns::IntList, StoreItemShowList)  \
  C(Columns::Text, BpCoinResName)         \
  C(Columns::Text, TopBarPrefabName)
// "bpreward", passes 2 to 5.
#define BRINDLE_BP_REWARD_COLUMNS(C)      \
  C(Columns::Int, Id)                     \
  C(Columns::Int, Target)                 \
  C(Columns::Int, NormalRewardType)       \
  C(Columns::IntList, NormalRewardID)     \
  C(Columns::IntList, NormalRewardCount)  \
  C(Columns::Text, NormalRewardBoxImage)  \
  C(Columns::Int, SpecialRewardType)      \
  C(Columns::IntList, SpecialRewardID)    \
  C(Columns::IntList, SpecialRewardCount) \
  C(Columns::Text, SpecialRewardBoxImage)
// "bpgift", passes 2 to 5.
#define BRINDLE_BP_GIFT_COLUMNS(C)             \
  C(Columns::Int, Id)                          \
  C(Columns::Int, ShopID)                      \
  C(Columns::Float, Price)                     \
  C(Columns::Text, Discount)                   \
  C(Columns::IntList, TopRewardItemIdArray)    \
  C(Columns::IntList, TopRewardItemCountArray) \
  C(Columns::IntList, ItemIdArray)             \
  C(Columns::IntList, ItemCountArray)
// "bptask", passes 3 to 5.
#define BRINDLE_BP_TASK_COLUMNS(C) \
  C(Columns::Int, Id)              \
  C(Columns::Text, Desc)           \
  C(Columns::Int, TaskType)        \
  C(Columns::Int, TaskParam)       \
  C(Columns::Int, RewardCnt)       \
  C(Columns::Int, RandomWeight)

namespace Quillmoor::Config::BattlePass {

using BrindleCore::Config::Table;

BRINDLE_CONFIG_ROW(Base, BRINDLE_BATTLEPASS_BASE_COLUMNS);

class BattlePassConfigManager : public BrindleCore::Config::LiveEventConfig<BattlePassConfigManager, Base> {
 public:
  static constexpr std::string_view kEvent = "BattlePass";
  // The manager, made on first use and kept for the process.
  static BattlePassConfigManager& Instance();

  Table<Base> BaseList;

 private:
  friend LiveEventConfig;
  auto Lists() { return std::tie(BaseList); }
};

}  // namespace Quillmoor::Config::BattlePass

namespace Quillmoor::Config::BattlePass2 {

using BrindleCore::Config::Table;

BRINDLE_CONFIG_ROW(BPBase, BRINDLE_BP2_BASE_COLUMNS);
BRINDLE_CONFIG_ROW(BPReward, BRINDLE_BP_REWARD_COLUMNS);
BRINDLE_CONFIG_ROW(BPGift, BRINDLE_BP_GIFT_COLUMNS);

// No task table: a "bptask" in its text is neither needed nor read.
class BattlePass2ConfigManager
    : public BrindleCore::Config::LiveEventConfig<BattlePass2ConfigManager, BPBase, BPReward, BPGift> {
 public:
  static constexpr std::string_view kEvent = "BattlePass2";
  static BattlePass2ConfigManager& Instance();

  Table<BPBase> BPBaseList;
  Table<BPReward> BPRewardList;
  Table<BPGift> BPGiftList;

 private:
  friend LiveEventConfig;
  auto Lists() { return std::tie(BPBaseList, BPRewardList, BPGiftList); }
};

}  // namespace Quillmoor::Config::BattlePass2

// The tables of passes 3 to 5, one set per namespace.
#define BRINDLE_BP_FAMILY_ROWS()                           \
  BRINDLE_CONFIG_ROW(BPBase, BRINDLE_BP_BASE_COLUMNS);     \
  BRINDLE_CONFIG_ROW(BPReward, BRINDLE_BP_REWARD_COLUMNS); \
  BRINDLE_CONFIG_ROW(BPGift, BRINDLE_BP_GIFT_COLUMNS);     \
  BRINDLE_CONFIG_ROW(BPTask, BRINDLE_BP_TASK_COLUMNS)

namespace Quillmoor::Config::BattlePass3 {

using BrindleCore::Config::Table;

BRINDLE_BP_FAMILY_ROWS();

// Fills in the order "bpbase", "bpreward", "bpgift", "bptask".
class BattlePass3ConfigManager : public BrindleCore::Config::LiveEventConfig<BattlePass3ConfigManager, BPBase,
                                                                             BPReward, BPGift, BPTask> {
 public:
  static constexpr std::string_view kEvent = "BattlePass3";
  static BattlePass3ConfigManager& Instance();

  Table<BPBase> BPBaseList;
  Table<BPReward> BPRewardList;
  Table<BPGift> BPGiftList;
  Table<BPTask> BPTaskList;

 private:
  friend LiveEventConfig;
  auto Lists() { return std::tie(BPBaseList, BPRewardList, BPGiftList, BPTaskList); }
};

}  // namespace Quillmoor::Config::BattlePass3

namespace Quillmoor::Config::BattlePass4 {

using BrindleCore::Config::Table;

BRINDLE_BP_FAMILY_ROWS();

// Fills in the order "bpbase", "bptask", "bpreward", "bpgift".
class BattlePass4ConfigManager : public BrindleCore::Config::LiveEventConfig<BattlePass4ConfigManager, BPBase,
                                                                             BPTask, BPReward, BPGift> {
 public:
  static constexpr std::string_view kEvent = "BattlePass4";
  static BattlePass4ConfigManager& Instance();

  Table<BPBase> BPBaseList;
  Table<BPTask> BPTaskList;
  Table<BPReward> BPRewardList;
  Table<BPGift> BPGiftList;

 private:
  friend LiveEventConfig;
  auto Lists() { return std::tie(BPBaseList, BPTaskList, BPRewardList, BPGiftList); }
};

}  // namespace Quillmoor::Config::BattlePass4

namespace Quillmoor::Config::BattlePass5 {

using BrindleCore::Config::Table;

BRINDLE_BP_FAMILY_ROWS();

// A singleton behaviour (Manager<T>::Instance); fills as pass 4 does.
class BattlePass5ConfigManager : public Manager<BattlePass5ConfigManager>,
                                 public BrindleCore::Config::LiveEventConfig<BattlePass5ConfigManager, BPBase,
                                                                             BPTask, BPReward, BPGift> {
 public:
  static constexpr std::string_view kEvent = "BattlePass5";

  Table<BPBase> BPBaseList;
  Table<BPTask> BPTaskList;
  Table<BPReward> BPRewardList;
  Table<BPGift> BPGiftList;

 private:
  friend LiveEventConfig;
  auto Lists() { return std::tie(BPBaseList, BPTaskList, BPRewardList, BPGiftList); }
};

}  // namespace Quillmoor::Config::BattlePass5
