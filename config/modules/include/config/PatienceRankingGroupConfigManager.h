// The patience-ranking group module "config_patiencerankinggroup": the ranking groups per
// player group. Main thread.
#pragma once

#include "config/ConfigRow.h"
#include "config/ModuleColumns.h"
#include "config/SegmentedModule.h"

#include <cstdint>
#include <string_view>
#include <tuple>

namespace Quillmoor::ConfigHub::PatienceRankingGroup {

using BrindleCore::Config::Table;

#define BRINDLE_PRG_MAPPING_COLUMNS(C) C(Columns::Int, Id) C(Columns::Int, UserGroup) C(Columns::Int, Resurrection)
BRINDLE_CONFIG_ROW(Mapping, BRINDLE_PRG_MAPPING_COLUMNS);

// AdUserGroup is an ordinary column: it filters nothing.
#define BRINDLE_PRG_RANKINGGROUP_COLUMNS(C) \
  C(Columns::Int, Id)                       \
  C(Columns::Int, MinLevel)                 \
  C(Columns::Int, MaxLevel)                 \
  C(Columns::Int, AdUserGroup)              \
  C(Columns::Int, RankingGroupID)
BRINDLE_CONFIG_ROW(RankingGroup, BRINDLE_PRG_RANKINGGROUP_COLUMNS);

BRINDLE_CONFIG_ROW(Rules, BRINDLE_MODULE_RULES_COLUMNS);

// Sub-modules "mapping" and "rankinggroup"; the built-in Mapping rows are kept for the
// group.
class PatienceRankingGroupConfigManager
    : public BrindleCore::Config::SegmentedModule<PatienceRankingGroupConfigManager, Rules, Mapping, RankingGroup> {
 public:
  static constexpr std::string_view kGuid = "config_patiencerankinggroup";
  static constexpr std::int32_t kVersionMinIOS = 1;
  static constexpr std::int32_t kVersionMinAndroid = 1;

  Table<Mapping> MappingList = std::make_shared<std::vector<Mapping>>();
  Table<RankingGroup> RankingGroupList = std::make_shared<std::vector<RankingGroup>>();

 private:
  friend SegmentedModule;
  auto Lists() { return std::tie(MappingList, RankingGroupList); }
};

}  // namespace Quillmoor::ConfigHub::PatienceRankingGroup
