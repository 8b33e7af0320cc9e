// The relaxation mode's tables: its levels and their rewards, the steps of each level, the
// actions that steps and time lines perform, the customers' time lines and the map
// collections, in "Configs/Tables/ASMR". The game logic sets `ActionCofnig.FinishAction`
// of loaded rows. Loading on the main thread.
#pragma once

#include "config/GameColumns.h"
#include "config/ConfigRow.h"
#include "config/GameTableFile.h"

#include <string_view>

namespace Quillmoor::Config::ASMR {

#define BRINDLE_ASMR_LEVEL_COLUMNS(C)     \
  C(Col::Int, Id)                         \
  C(Col::Int, LevelId)                    \
  C(Col::Int, SubID)                      \
  C(Col::Text, Icon)                      \
  C(Col::Int, UnlockLevelID)              \
  C(Col::IntList, LevelRewardsPercentage) \
  C(Col::IntList, LevelRewards1)          \
  C(Col::IntList, LevelRewardsAmount1)    \
  C(Col::IntList, LevelRewards2)          \
  C(Col::IntList, LevelRewardsAmount2)    \
  C(Col::IntList, LevelRewards3)          \
  C(Col::IntList, LevelRewardsAmount3)    \
  C(Col::Text, ResName)
BRINDLE_CONFIG_ROW(Level, BRINDLE_ASMR_LEVEL_COLUMNS);

#define BRINDLE_ASMR_STEP_COLUMNS(C) \
  C(Col::Int, Id)                    \
  C(Col::Int, LevelId)               \
  C(Col::Int, FinishedCount)         \
  C(Col::Int, StartTrigger)          \
  C(Col::Int, FinishedTrigger)
BRINDLE_CONFIG_ROW(Step, BRINDLE_ASMR_STEP_COLUMNS);

// The class name's spelling is the table's name ("actioncofnig").
#define BRINDLE_ASMR_ACTIONCOFNIG_COLUMNS(C) \
  C(Col::Int, Id)                            \
  C(Col::Int, ActionType)                    \
  C(Col::IntList, Parameters)                \
  C(Col::TextList, Parameters1)              \
  C(Col::TextList, Parameters2)              \
  C(Col::Int, FinishAction)
BRINDLE_CONFIG_ROW(ActionCofnig, BRINDLE_ASMR_ACTIONCOFNIG_COLUMNS);

#define BRINDLE_ASMR_CUSTOMERTIMELINE_COLUMNS(C) \
  C(Col::Int, Id)                                \
  C(Col::IntList, StartTime)                     \
  C(Col::IntList, Actions)                       \
  C(Col::IntList, NeedWatingActionFinished)      \
  C(Col::Bool, IsEndTriggerStepCount)            \
  C(Col::IntList, FinishAction)
BRINDLE_CONFIG_ROW(CustomerTimeLine, BRINDLE_ASMR_CUSTOMERTIMELINE_COLUMNS);

#define BRINDLE_ASMR_MAPCOLLECTION_COLUMNS(C) \
  C(Col::Int, Id)                             \
  C(Col::IntList, LevelsContent)              \
  C(Col::IntList, MapRewardsPercentage)       \
  C(Col::IntList, MapRewards1)                \
  C(Col::IntList, MapRewardsAmount1)          \
  C(Col::IntList, MapRewards2)                \
  C(Col::IntList, MapRewardsAmount2)
BRINDLE_CONFIG_ROW(MapCollection, BRINDLE_ASMR_MAPCOLLECTION_COLUMNS);

// "Configs/Tables/ASMR": "level", "step", "actioncofnig", "customertimeline",
// "mapcollection".
struct Tables : GameTableFile<Tables, Level, Step, ActionCofnig, CustomerTimeLine, MapCollection> {
  static constexpr std::string_view kFile = "ASMR";
};

}  // namespace Quillmoor::Config::ASMR
