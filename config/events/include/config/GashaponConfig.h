// The tables of the gacha and their manager. Main thread.
#pragma once

#include "config/ConfigRow.h"
#include "config/EventColumns.h"
#include "config/LiveEventConfig.h"
#include "core/Manager.h"

#include <string_view>
#include <tuple>

namespace Quillmoor::Config::Gashapon {

using BrindleCore::Config::Table;

// A column list is itself a macro over C, which gets one type and one name per column; the row
// macro below receives the list by name. LevelNum is a list despite its singular name, and can be
// absent as well as empty.
#define BRINDLE_GASHAPON_GABASECONFIG_COLUMNS(C) \
  C(Columns::Int, Id)                            \
  C(Columns::Int, ItemId)                        \
  C(Columns::IntList, LevelNum)
BRINDLE_CONFIG_ROW(GABaseConfig, BRINDLE_GASHAPON_GABASECONFIG_COLUMNS);

// RewardIDs and RewardCounts are independent optionals, so code that pairs them by index must
// first check that both are present and equally long.
#define BRINDLE_GASHAPON_GAGRIDCONFIG_COLUMNS(C) \
  C(Columns::Int, Id)                            \
  C(Columns::Int, UnlockItemCount)               \
  C(Columns::IntList, RewardIDs)                 \
  C(Columns::IntList, RewardCounts)
BRINDLE_CONFIG_ROW(GAGridConfig, BRINDLE_GASHAPON_GAGRIDCONFIG_COLUMNS);

// Group is a list, so matching a row to a group means searching it, not comparing one number.
#define BRINDLE_GASHAPON_GASPECIALREWARDCONFIG_COLUMNS(C) \
  C(Columns::Int, Id)                                     \
  C(Columns::IntList, Group)                              \
  C(Columns::IntList, RewardIDs)                          \
  C(Columns::IntList, RewardCounts)                       \
  C(Columns::Text, NameKey)
BRINDLE_CONFIG_ROW(GASpecialRewardConfig, BRINDLE_GASHAPON_GASPECIALREWARDCONFIG_COLUMNS);

// Spelled RewardIds here but RewardIDs in the two tables above, and the members keep that
// difference.
#define BRINDLE_GASHAPON_GAGIFTCONFIG_COLUMNS(C) \
  C(Columns::Int, Id)                            \
  C(Columns::Int, ShopId)                        \
  C(Columns::Text, Discount)                     \
  C(Columns::IntList, RewardIds)                 \
  C(Columns::IntList, RewardCounts)
BRINDLE_CONFIG_ROW(GAGiftConfig, BRINDLE_GASHAPON_GAGIFTCONFIG_COLUMNS);

// A singleton behaviour (Manager<T>::Instance); fills "gabaseconfig", "gagridconfig",
// "gaspecialrewardconfig", "gagiftconfig" in that order.
class GashaponConfigManager
    : public Manager<GashaponConfigManager>,
      public BrindleCore::Config::LiveEventConfig<GashaponConfigManager, GABaseConfig, GAGridConfig,
                                                  GASpecialRewardConfig, GAGiftConfig> {
 public:
  // Gives the built-in path "Configs/Events/Gashapon/eventgashapon": the folder keeps the case,
  // the file name is lowered.
  static constexpr std::string_view kEvent = "Gashapon";

  Table<GABaseConfig> GABaseConfigList;
  Table<GAGridConfig> GAGridConfigList;
  Table<GASpecialRewardConfig> GASpecialRewardConfigList;
  Table<GAGiftConfig> GAGiftConfigList;

 private:
  friend LiveEventConfig;
  // InitConfig picks each reference by its type, so the order here does not matter, but a table
  // left out of the tie does not compile.
  auto Lists() {
    return std::tie(GABaseConfigList, GAGridConfigList, GASpecialRewardConfigList, GAGiftConfigList);
  }
};

}  // namespace Quillmoor::Config::Gashapon
