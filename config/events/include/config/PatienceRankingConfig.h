// The tables of the patience ranking and their manager. Main thread.
#pragma once

#include "config/ConfigRow.h"
#include "config/EventColumns.h"
#include "config/LiveEventConfig.h"
#include "core/Manager.h"

#include <string_view>
#include <tuple>

namespace Quillmoor::Config::PatienceRanking {

using BrindleCore::Config::Table;

// DisplayPeriod and RequestInterval are bare integers that carry no unit, so the table and its
// readers have to agree on one. AddPatienceValue is a list and can be absent.
#define BRINDLE_PATIENCERANKING_PRCONFIG_COLUMNS(C) \
  C(Columns::Int, Id)                               \
  C(Columns::Int, MaxRows)                          \
  C(Columns::IntList, AddPatienceValue)             \
  C(Columns::Int, DisplayPeriod)                    \
  C(Columns::Int, RequestInterval)
BRINDLE_CONFIG_ROW(PRConfig, BRINDLE_PATIENCERANKING_PRCONFIG_COLUMNS);

// StartRanking and EndRanking are plain columns of one row; that the first is not above the
// second, and that rows do not overlap, is up to the table data.
#define BRINDLE_PATIENCERANKING_PRREWARD_COLUMNS(C) \
  C(Columns::Int, Id)                               \
  C(Columns::Int, StartRanking)                     \
  C(Columns::Int, EndRanking)                       \
  C(Columns::IntList, RewardIDs)                    \
  C(Columns::IntList, RewardCounts)                 \
  C(Columns::Text, BoxIcon)
BRINDLE_CONFIG_ROW(PRReward, BRINDLE_PATIENCERANKING_PRREWARD_COLUMNS);

// A singleton behaviour (Manager<T>::Instance); fills "prconfig", "prreward" in that order.
class PatienceRankingConfigManager
    : public Manager<PatienceRankingConfigManager>,
      public BrindleCore::Config::LiveEventConfig<PatienceRankingConfigManager, PRConfig, PRReward> {
 public:
  // Gives the built-in path "Configs/Events/PatienceRanking/eventpatienceranking".
  static constexpr std::string_view kEvent = "PatienceRanking";

  Table<PRConfig> PRConfigList;
  Table<PRReward> PRRewardList;

 private:
  friend LiveEventConfig;
  // These are references to the public lists, not copies, so the assignments in InitConfig reach
  // the manager itself.
  auto Lists() { return std::tie(PRConfigList, PRRewardList); }
};

}  // namespace Quillmoor::Config::PatienceRanking
