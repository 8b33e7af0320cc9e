// The tables of the river race and their manager. Main thread.
#pragma once

#include "config/ConfigRow.h"
#include "config/EventColumns.h"
#include "config/LiveEventConfig.h"

#include <string_view>
#include <tuple>

namespace Quillmoor::Config::RiverRacing {

using BrindleCore::Config::Table;

// CarSpeed is the one Float column of this event; comparing it for exact equality with a computed
// speed is unreliable.
#define BRINDLE_RIVERRACING_RACELEVEL_COLUMNS(C) \
  C(Columns::Int, Id)                            \
  C(Columns::Int, Target)                        \
  C(Columns::Float, CarSpeed)                    \
  C(Columns::IntList, RewardIDs)                 \
  C(Columns::IntList, RewardCounts)
BRINDLE_CONFIG_ROW(RaceLevel, BRINDLE_RIVERRACING_RACELEVEL_COLUMNS);

// The three RaceLevel columns hold lists of bare integers, not RaceLevel rows, and each of them
// can be absent on its own.
#define BRINDLE_RIVERRACING_WINGROUP_COLUMNS(C) \
  C(Columns::Int, Id)                           \
  C(Columns::IntList, RaceLevel1)               \
  C(Columns::IntList, RaceLevel2)               \
  C(Columns::IntList, RaceLevel3)
BRINDLE_CONFIG_ROW(WinGroup, BRINDLE_RIVERRACING_WINGROUP_COLUMNS);

#define BRINDLE_RIVERRACING_ROBOTCONTROL_COLUMNS(C) \
  C(Columns::Int, Id)                               \
  C(Columns::Int, Type)                             \
  C(Columns::Int, ResetWeight)                      \
  C(Columns::Int, ResetMaxCount)
BRINDLE_CONFIG_ROW(RobotControl, BRINDLE_RIVERRACING_ROBOTCONTROL_COLUMNS);

// Name is an optional text, so an absent name and an empty one are different cases for the reader.
#define BRINDLE_RIVERRACING_ROBOTNAME_COLUMNS(C) \
  C(Columns::Int, Id)                            \
  C(Columns::Text, Name)                         \
  C(Columns::Int, HeadID)                        \
  C(Columns::Int, HeadFrameID)
BRINDLE_CONFIG_ROW(RobotName, BRINDLE_RIVERRACING_ROBOTNAME_COLUMNS);

// DiamondRewardCount is a single number beside the two lists, so a reader that walks only
// OtherRewardIds and OtherRewardCounts misses it.
#define BRINDLE_RIVERRACING_RRGIFT_COLUMNS(C) \
  C(Columns::Int, Id)                         \
  C(Columns::Int, ShopID)                     \
  C(Columns::Text, Discount)                  \
  C(Columns::Int, DiamondRewardCount)         \
  C(Columns::IntList, OtherRewardIds)         \
  C(Columns::IntList, OtherRewardCounts)
BRINDLE_CONFIG_ROW(RRGift, BRINDLE_RIVERRACING_RRGIFT_COLUMNS);

// Fills "racelevel", "wingroup", "robotcontrol", "robotname", "rrgift" in that order.
class RiverRacingConfigManager
    : public BrindleCore::Config::LiveEventConfig<RiverRacingConfigManager, RaceLevel, WinGroup, RobotControl,
                                                  RobotName, RRGift> {
 public:
  // Gives the built-in path "Configs/Events/RiverRacing/eventriverracing".
  static constexpr std::string_view kEvent = "RiverRacing";
  // The manager, made on first use and kept for the process.
  static RiverRacingConfigManager& Instance();

  // A successful InitConfig replaces all five lists together, so anything derived from their rows
  // has to be worked out again after it.
  Table<RaceLevel> RaceLevelList;
  Table<WinGroup> WinGroupList;
  Table<RobotControl> RobotControlList;
  Table<RobotName> RobotNameList;
  Table<RRGift> RRGiftList;

 private:
  // Lists is private, and the base calls it on the derived object. The bare name is the base's own
  // injected name, so the five row types need not be repeated.
  friend LiveEventConfig;
  // A new table has to be added in three places: the base's template arguments, which set the fill
  // order, a public list, and this tie.
  auto Lists() { return std::tie(RaceLevelList, WinGroupList, RobotControlList, RobotNameList, RRGiftList); }
};

}  // namespace Quillmoor::Config::RiverRacing
