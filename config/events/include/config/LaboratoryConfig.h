// The tables of the laboratory and their manager. Main thread.
#pragma once

#include "config/ConfigRow.h"
#include "config/EventColumns.h"
#include "config/LiveEventConfig.h"

#include <string_view>
#include <tuple>

namespace Quillmoor::Config::Laboratory {

using BrindleCore::Config::Table;

#define BRINDLE_LABORATORY_BASE_COLUMNS(C) \
  C(Columns::Int, Id)                      \
  C(Columns::Int, ItemId)                  \
  C(Columns::Text, LevelOut)
BRINDLE_CONFIG_ROW(Base, BRINDLE_LABORATORY_BASE_COLUMNS);

#define BRINDLE_LABORATORY_BOX_COLUMNS(C) \
  C(Columns::Int, Id)                     \
  C(Columns::Int, Cost)                   \
  C(Columns::Int, Target)                 \
  C(Columns::IntList, Rewards)            \
  C(Columns::IntList, Weight)             \
  C(Columns::Int, FirstReward)
BRINDLE_CONFIG_ROW(Box, BRINDLE_LABORATORY_BOX_COLUMNS);

#define BRINDLE_LABORATORY_POOL_COLUMNS(C) \
  C(Columns::Int, Id)                      \
  C(Columns::Int, RewardID)                \
  C(Columns::Int, RewardCnt)
BRINDLE_CONFIG_ROW(Pool, BRINDLE_LABORATORY_POOL_COLUMNS);

// Fills "base", "box", "pool" in that order.
class LaboratoryConfigManager
    : public BrindleCore::Config::LiveEventConfig<LaboratoryConfigManager, Base, Box, Pool> {
 public:
  static constexpr std::string_view kEvent = "Laboratory";
  // The manager, made on first use and kept for the process.
  static LaboratoryConfigManager& Instance();

  Table<Base> BaseList;
  Table<Box> BoxList;
  Table<Pool> PoolList;

 private:
  friend LiveEventConfig;
  auto Lists() { return std::tie(BaseList, BoxList, PoolList); }
};

}  // namespace Quillmoor::Config::Laboratory
