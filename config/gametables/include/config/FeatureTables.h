// The smaller game features' tables, one namespace and one file "Configs/Tables/<feature>"
// each: the map story, the treasure box, the control center, the data center, head icons
// and head icon frames, gift packs, the seven-day login reward, the smile collection, the
// timed check-in, and the mission list (`Quillmoor::Config::MissionConfig`,
// "Configs/Tables/Mission"). The game logic sets `DataEventEnum.DataType` of loaded rows.
// Loading on the main thread.
#pragma once

#include "config/GameColumns.h"
#include "config/ConfigRow.h"
#include "config/GameTableFile.h"

#include <string_view>

// "configversion" of head icons and head icon frames.
#define BRINDLE_HEADICON_CONFIGVERSION_COLUMNS(C) \
  C(Col::Int, Id)                                 \
  C(Col::Int, Version)

namespace Quillmoor::Config::Story {

// RewardCount is a list although its name is singular, like RewardIds beside it. Id and MapId are
// separate columns, so finding the story of a map means comparing MapId, and several rows can name
// the same map.
#define BRINDLE_STORY_STORYCONFIG_COLUMNS(C) \
  C(Col::Int, Id)                            \
  C(Col::Int, MapId)                         \
  C(Col::Int, LevelId)                       \
  C(Col::Text, Des)                          \
  C(Col::IntList, RewardIds)                 \
  C(Col::IntList, RewardCount)               \
  C(Col::Int, UnlockLevel)                   \
  C(Col::Text, IconName)
BRINDLE_CONFIG_ROW(StoryConfig, BRINDLE_STORY_STORYCONFIG_COLUMNS);

// Shares MapId, Des, UnlockLevel and IconName with StoryConfig but has no LevelId, so a row
// belongs to a map and not to a level.
#define BRINDLE_STORY_MAPDESC_COLUMNS(C) \
  C(Col::Int, Id)                        \
  C(Col::Int, MapId)                     \
  C(Col::Text, Des)                      \
  C(Col::Int, UnlockLevel)               \
  C(Col::Text, IconName)
BRINDLE_CONFIG_ROW(MapDesc, BRINDLE_STORY_MAPDESC_COLUMNS);

// The struct passes itself to its base, which can then read kFile from it. Inheritance is public
// because this is a struct; with class, the base's members would be hidden from callers. The row
// types listed here are the tables of the file, so a row declared above but not listed is not part
// of it.
struct Tables : GameTableFile<Tables, StoryConfig, MapDesc> {
  // Completes the path to "Configs/Tables/Story".
  static constexpr std::string_view kFile = "Story";
};

}  // namespace Quillmoor::Config::Story

namespace Quillmoor::Config::TreasureBox {

// There is no Id column: MapId comes first and identifies the row, so generic code cannot expect
// an Id in each row type.
#define BRINDLE_TREASUREBOX_TBBASE_COLUMNS(C) \
  C(Col::Int, MapId)                          \
  C(Col::Int, RewardKeys)                     \
  C(Col::Int, MaxGroup)
BRINDLE_CONFIG_ROW(TBBase, BRINDLE_TREASUREBOX_TBBASE_COLUMNS);

// Id and MapId are separate, so one map can have several rows.
#define BRINDLE_TREASUREBOX_TBNORMALCONFIG_COLUMNS(C) \
  C(Col::Int, Id)                                     \
  C(Col::Int, MapId)                                  \
  C(Col::IntList, RewardIds)                          \
  C(Col::IntList, RewardCounts)
BRINDLE_CONFIG_ROW(TBNormalConfig, BRINDLE_TREASUREBOX_TBNORMALCONFIG_COLUMNS);

// The same columns as TBNormalConfig plus Weight. It is still a type of its own, so the two tables
// cannot be mixed up when fetched by row type, and a column meant for both has to be added twice.
#define BRINDLE_TREASUREBOX_TBRANDOMCONFIG_COLUMNS(C) \
  C(Col::Int, Id)                                     \
  C(Col::Int, MapId)                                  \
  C(Col::IntList, RewardIds)                          \
  C(Col::IntList, RewardCounts)                       \
  C(Col::Int, Weight)
BRINDLE_CONFIG_ROW(TBRandomConfig, BRINDLE_TREASUREBOX_TBRANDOMCONFIG_COLUMNS);

// Table names are the row type names in lower case, here "tbbase", "tbnormalconfig" and
// "tbrandomconfig", so renaming a row type changes the table that is looked for.
struct Tables : GameTableFile<Tables, TBBase, TBNormalConfig, TBRandomConfig> {
  static constexpr std::string_view kFile = "TreasureBox";
};

}  // namespace Quillmoor::Config::TreasureBox

namespace Quillmoor::Config::ControlCenter {

// The control center's ids are texts.
#define BRINDLE_CONTROLCENTER_MAINCONTROL_COLUMNS(C) \
  C(Col::Text, Id)                                   \
  C(Col::IntList, UnlockType)                        \
  C(Col::IntList, UnlockParam)                       \
  C(Col::TextList, MapMode)
BRINDLE_CONFIG_ROW(MainControl, BRINDLE_CONTROLCENTER_MAINCONTROL_COLUMNS);

// Show is an Int and not a Bool, so the column itself does not limit it to 0 and 1.
#define BRINDLE_CONTROLCENTER_MAINUI_COLUMNS(C) \
  C(Col::Text, Id)                              \
  C(Col::Int, Show)                             \
  C(Col::TextList, MapMode)
BRINDLE_CONFIG_ROW(MainUI, BRINDLE_CONTROLCENTER_MAINUI_COLUMNS);

// Order1 and Order2 are two independent sort numbers, while Area is a list, so one entrance can
// name several areas. IsVisible is an Int, like Show in MainUI.
#define BRINDLE_CONTROLCENTER_MAINUIENTRANCE_COLUMNS(C) \
  C(Col::Text, Id)                                      \
  C(Col::TextList, Area)                                \
  C(Col::Int, Order1)                                   \
  C(Col::Int, Order2)                                   \
  C(Col::TextList, MapMode)                             \
  C(Col::Int, IsVisible)
BRINDLE_CONFIG_ROW(MainUIEntrance, BRINDLE_CONTROLCENTER_MAINUIENTRANCE_COLUMNS);

// MapMode is a text list here as in the other three tables of this file, so one check of it can
// serve them all.
#define BRINDLE_CONTROLCENTER_SCHEDULE_COLUMNS(C) \
  C(Col::Text, Id)                                \
  C(Col::Int, Order)                              \
  C(Col::TextList, MapMode)
BRINDLE_CONFIG_ROW(Schedule, BRINDLE_CONTROLCENTER_SCHEDULE_COLUMNS);

struct Tables : GameTableFile<Tables, MainControl, MainUI, MainUIEntrance, Schedule> {
  static constexpr std::string_view kFile = "ControlCenter";
};

}  // namespace Quillmoor::Config::ControlCenter

namespace Quillmoor::Config::DataCenter {

// DataType is written by the game logic after loading, so loaded rows cannot be treated as
// constant, and a value copied from DataType earlier can be out of date.
#define BRINDLE_DATACENTER_DATAEVENTENUM_COLUMNS(C) \
  C(Col::Int, Id)                                   \
  C(Col::Text, DataName)                            \
  C(Col::Text, DataType)                            \
  C(Col::Text, DataUpdate)
BRINDLE_CONFIG_ROW(DataEventEnum, BRINDLE_DATACENTER_DATAEVENTENUM_COLUMNS);

struct Tables : GameTableFile<Tables, DataEventEnum> {
  static constexpr std::string_view kFile = "DataCenter";
};

}  // namespace Quillmoor::Config::DataCenter

namespace Quillmoor::Config::HeadIcon {

// The shared column list is expanded here and again in HeadIconFrame, which makes two unrelated
// types with the same name and columns. Changing the list changes both tables.
BRINDLE_CONFIG_ROW(ConfigVersion, BRINDLE_HEADICON_CONFIGVERSION_COLUMNS);

// Param is a text, so a numeric parameter has to be parsed by its reader.
#define BRINDLE_HEADICON_HEADICONCONFIG_COLUMNS(C) \
  C(Col::Int, Id)                                  \
  C(Col::Text, IconName)                           \
  C(Col::Int, BgImage)                             \
  C(Col::Int, Type)                                \
  C(Col::Text, UnlockTipsKey)                      \
  C(Col::Text, Param)
BRINDLE_CONFIG_ROW(HeadIconConfig, BRINDLE_HEADICON_HEADICONCONFIG_COLUMNS);

struct Tables : GameTableFile<Tables, ConfigVersion, HeadIconConfig> {
  static constexpr std::string_view kFile = "HeadIcon";
};

}  // namespace Quillmoor::Config::HeadIcon

namespace Quillmoor::Config::HeadIconFrame {

// A type distinct from HeadIcon::ConfigVersion: a row of one cannot be passed where the other is
// expected, and each is read from its own file.
BRINDLE_CONFIG_ROW(ConfigVersion, BRINDLE_HEADICON_CONFIGVERSION_COLUMNS);

// The columns of HeadIconConfig without BgImage. The two lists are written out separately, so a
// change to a common column has to be made in both.
#define BRINDLE_HEADICONFRAME_HEADICONFRAMECONFIG_COLUMNS(C) \
  C(Col::Int, Id)                                            \
  C(Col::Text, IconName)                                     \
  C(Col::Int, Type)                                          \
  C(Col::Text, UnlockTipsKey)                                \
  C(Col::Text, Param)
BRINDLE_CONFIG_ROW(HeadIconFrameConfig, BRINDLE_HEADICONFRAME_HEADICONFRAMECONFIG_COLUMNS);

struct Tables : GameTableFile<Tables, ConfigVersion, HeadIconFrameConfig> {
  static constexpr std::string_view kFile = "HeadIconFrame";
};

}  // namespace Quillmoor::Config::HeadIconFrame

namespace Quillmoor::Config::GiftPack {

// Holds two pairs of lists, ItemIds with ItemNums and UnlockType with UnlockParam. Each list is a
// column of its own, so their lengths have to be compared before they are walked together.
// Discount is a text, not a number to calculate with.
#define BRINDLE_GIFTPACK_BASE_COLUMNS(C) \
  C(Col::Int, Id)                        \
  C(Col::Int, LimitCnt)                  \
  C(Col::Int, Duration)                  \
  C(Col::Int, Cd)                        \
  C(Col::Int, ShopId)                    \
  C(Col::IntList, ItemIds)               \
  C(Col::IntList, ItemNums)              \
  C(Col::IntList, UnlockType)            \
  C(Col::IntList, UnlockParam)           \
  C(Col::Text, Discount)
BRINDLE_CONFIG_ROW(Base, BRINDLE_GIFTPACK_BASE_COLUMNS);

// Several features name a row type Base. The namespaces keep the types apart and each file has its
// own "base" table, so the name needs its namespace outside this one.
struct Tables : GameTableFile<Tables, Base> {
  static constexpr std::string_view kFile = "GiftPack";
};

}  // namespace Quillmoor::Config::GiftPack

namespace Quillmoor::Config::SevenDayLogin {

// ItemId and ItemNum are single numbers, unlike the lists of GiftPack, so a row grants one kind of
// item and a second one needs another row or a changed column type.
#define BRINDLE_SEVENDAYLOGIN_BASE_COLUMNS(C) \
  C(Col::Int, Id)                             \
  C(Col::Int, ItemId)                         \
  C(Col::Int, ItemNum)                        \
  C(Col::Int, DecoItem)
BRINDLE_CONFIG_ROW(Base, BRINDLE_SEVENDAYLOGIN_BASE_COLUMNS);

struct Tables : GameTableFile<Tables, Base> {
  static constexpr std::string_view kFile = "SevenDayLogin";
};

}  // namespace Quillmoor::Config::SevenDayLogin

namespace Quillmoor::Config::SmileCollect {

// Macros ignore namespaces, so the feature is part of the macro's name; a bare BASE_COLUMNS would
// clash with the other features' lists.
#define BRINDLE_SMILECOLLECT_BASE_COLUMNS(C) \
  C(Col::Int, Id)                            \
  C(Col::Int, Cd)                            \
  C(Col::Int, Num)
BRINDLE_CONFIG_ROW(Base, BRINDLE_SMILECOLLECT_BASE_COLUMNS);

#define BRINDLE_SMILECOLLECT_PROGRESS_COLUMNS(C) \
  C(Col::Int, Id)                                \
  C(Col::Int, MaxProgress)
BRINDLE_CONFIG_ROW(Progress, BRINDLE_SMILECOLLECT_PROGRESS_COLUMNS);

// Reward is a single Int with no count column beside it, unlike the reward lists of the other
// features.
#define BRINDLE_SMILECOLLECT_REWARDS_COLUMNS(C) \
  C(Col::Int, Id)                               \
  C(Col::Int, Map)                              \
  C(Col::Int, Reward)
BRINDLE_CONFIG_ROW(Rewards, BRINDLE_SMILECOLLECT_REWARDS_COLUMNS);

// The three row types are separate tables of one file, and a row of one holds no reference to a
// row of another.
struct Tables : GameTableFile<Tables, Base, Progress, Rewards> {
  static constexpr std::string_view kFile = "SmileCollect";
};

}  // namespace Quillmoor::Config::SmileCollect

namespace Quillmoor::Config::TimedCheckIn {

// The reductions for a won and a lost level are separate columns next to Cd, so they can differ.
// With a Cd of 100 and a win reduction of 30, subtracting once leaves 70 and four times gives -20,
// so a reader that subtracts has to stop at zero.
#define BRINDLE_TIMEDCHECKIN_BASE_COLUMNS(C) \
  C(Col::Int, Id)                            \
  C(Col::Int, Cd)                            \
  C(Col::Int, LevelWinReduceCD)              \
  C(Col::Int, LevelFailReduceCD)             \
  C(Col::IntList, RewardIDList)              \
  C(Col::IntList, RewardCountList)
BRINDLE_CONFIG_ROW(Base, BRINDLE_TIMEDCHECKIN_BASE_COLUMNS);

struct Tables : GameTableFile<Tables, Base> {
  static constexpr std::string_view kFile = "TimedCheckIn";
};

}  // namespace Quillmoor::Config::TimedCheckIn

namespace Quillmoor::Config {

// Unlike the reward lists elsewhere, RewardCnt has no id column beside it, so the row tells how
// much is given but not of what.
#define BRINDLE_MISSIONCONFIG_COLUMNS(C)      \
  C(Col::Int, Id)    \
  C(Col::Text, Desc) \
  C(Col::Int, TaskType)  \
  C(Col::Int, TaskParam) \
  C(Col::Int, RewardCnt) \
  C(Col::Int, RandomWeight)
BRINDLE_CONFIG_ROW(MissionConfig, BRINDLE_MISSIONCONFIG_COLUMNS);

// The mission list is the one table of the namespace Quillmoor::Config itself.
struct MissionTables : GameTableFile<MissionTables, MissionConfig> {
  // The file name comes from here and not from the struct, which is why MissionTables still reads
  // "Configs/Tables/Mission". A struct named just Tables at this level would also be found from
  // nested namespaces that have none of their own.
  static constexpr std::string_view kFile = "Mission";
};

}  // namespace Quillmoor::Config
