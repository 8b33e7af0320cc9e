// The rows of a map's design tables (levels, guest timelines, items, departments, roles,
// devices and their states and groups, services, upgrades and their pages, factors), one
// row type per table, each table "Game/Games/Game<N>/Config/<table>". The copy map and the
// guest collection reuse some of them. Any thread.
#pragma once

#include "config/ColumnTypes.h"
#include "config/ConfigRow.h"

#include <optional>
#include <string>
#include <vector>

namespace Wardline::Config::Map {

namespace Col = BrindleCore::Config::Columns;
using TextLists = std::optional<std::vector<std::vector<std::string>>>;

// The list is a macro that takes another macro, C, and applies it once per column, so the type,
// member name and key of a column are written in one place and cannot drift apart. Lines are
// joined before comments are stripped, so a // comment inside the list would swallow the columns
// after it, and a backslash after the last column would pull the row declaration below into the
// macro.
#define BRINDLE_MAP_BASE_COLUMNS(C)       \
  C(Col::Int, Id)                         \
  C(Col::Int, RewardCure)                 \
  C(Col::IntList, PatienceTime)           \
  C(Col::IntList, PatienceReward)         \
  C(Col::Int, PatienceRecovery)           \
  C(Col::Int, ReviveGem)                  \
  C(Col::IntList, ReviveTime)             \
  C(Col::IntList, ReviveGuest)            \
  C(Col::IntList, RevivePatience)         \
  C(Col::IntList, PatienceLoopIndex)      \
  C(Col::FloatList, PatienceLoopValue)    \
  C(Col::Text, EffectIcon)                \
  C(Col::Text, EffectSound)               \
  C(Col::Text, Bgm)                       \
  C(Col::Int, MaxUpgradeRecommend)        \
  C(Col::Int, DoctorRecommend)            \
  C(Col::Float, LoopWinGoldAdd)           \
  C(Col::Float, LoopWinPersonAdd)         \
  C(Col::Int, LoopMaxDiseaseIntensity)    \
  C(Col::Int, DiseaseIntensityAddDur)     \
  C(Col::Float, MainFailedGoldFactor)     \
  C(Col::Float, LoopFailedGoldFactor)     \
  C(Col::Float, LoopSuccessGoldFactor)    \
  C(Col::Int, MaxLoopGoldCount)           \
  C(Col::IntList, UpgradeGuideLevel)      \
  C(Col::Int, UpgradeGuideFailedCount)    \
  C(Col::Int, MaxUpgradeHighlyRecommend)  \
  C(Col::Int, GuestBuyType)               \
  C(Col::IntList, FactorGroup1)           \
  C(Col::IntList, FactorGroup1Weight)     \
  C(Col::IntList, FactorGroup2)           \
  C(Col::IntList, FactorGroup2Weight)     \
  C(Col::IntList, FactorScores)           \
  C(Col::Int, MaxColdEffectDuration)      \
  C(Col::Int, AddColdEffectPerItem)       \
  C(Col::Int, AlarmValueOfColdEffect)     \
  C(Col::Int, SpecialService)             \
  C(Col::Text, AttachNodeName)            \
  C(Col::Int, SpecialRoleTimeline)
// The column list is passed by name, without parentheses, so the preprocessor leaves it alone
// until the row macro applies it to its own C. Macros ignore the namespace and stay defined for
// whoever includes this header. The BRINDLE_MAP_ prefix keeps these names apart from the
// BRINDLE_MAPCOMMON_ and BRINDLE_GUESTCOLLECT_ lists.
BRINDLE_CONFIG_ROW(Base, BRINDLE_MAP_BASE_COLUMNS);

// "level" and "levelloop": two row types of one column list.
#define BRINDLE_MAP_LEVEL_COLUMNS(C)  \
  C(Col::Int, Id)                     \
  C(Col::Int, Type)                   \
  C(Col::Int, EndType)                \
  C(Col::Int, EndParam)               \
  C(Col::Int, WinType)                \
  C(Col::IntList, WinParam)           \
  C(Col::IntList, FailType)           \
  C(Col::Int, DiseaseIntensity)       \
  C(Col::IntList, EffectTimeLine)     \
  C(Col::IntList, GuestTimeline)      \
  C(Col::IntList, DiseaseType)        \
  C(Col::IntList, DiseaseUnknown)     \
  C(Col::IntList, Disorganize)        \
  C(Col::IntList, GuestTimelineAid)   \
  C(Col::Text, Bi)                    \
  C(Col::IntList, GuestTimelineBuy)   \
  C(Col::Int, GuestDontLoop)          \
  C(Col::Int, GuestDontLoopAid)       \
  C(Col::Int, GuestDontLoopBuy)       \
  C(Col::Bool, IsCopyLevel)
// The copy map's manager takes this same type through a using declaration, so a column added or
// retyped here changes how both the numbered maps' and the copy map's level tables are read.
BRINDLE_CONFIG_ROW(Level, BRINDLE_MAP_LEVEL_COLUMNS);
// This has to be a type of its own and not an alias of Level, because the managers pick a table by
// row type: with an alias, List<Level>() and List<LevelLoop>() would name the same table.
BRINDLE_CONFIG_ROW(LevelLoop, BRINDLE_MAP_LEVEL_COLUMNS);

// The ten guest timelines; the key "_Combine" is no C++ name, the member is Combine.
#define BRINDLE_MAP_TIMELINE_COLUMNS(C)  \
  C(Col::Int, Id)                        \
  C(Col::Int, Time)                      \
  C(Col::IntList, ServicePatience)       \
  C(Col::TextList, ServiceGroups)        \
  C(Col::TextList, ParamGroups)          \
  C(Col::IntList, Disorganize)           \
  C(TextLists, Combine, "_Combine")
// The Combine column passes three arguments to C where the others pass two, so a macro handed to
// this list must accept both forms. Combine is an optional list of lists: [["a","b"],["c"]] is two
// inner lists, of sizes 2 and 1. The optional may hold no value, which code has to test before it
// indexes the outer list.
BRINDLE_CONFIG_ROW(Timeline1, BRINDLE_MAP_TIMELINE_COLUMNS);
BRINDLE_CONFIG_ROW(Timeline2, BRINDLE_MAP_TIMELINE_COLUMNS);
BRINDLE_CONFIG_ROW(Timeline3, BRINDLE_MAP_TIMELINE_COLUMNS);
BRINDLE_CONFIG_ROW(Timeline4, BRINDLE_MAP_TIMELINE_COLUMNS);
BRINDLE_CONFIG_ROW(Timeline5, BRINDLE_MAP_TIMELINE_COLUMNS);
// The loop timelines share their columns with the plain ones but are distinct types, so a function
// written for Timeline1 rows does not accept these unless it is a template or has an overload.
BRINDLE_CONFIG_ROW(Timeline1Loop, BRINDLE_MAP_TIMELINE_COLUMNS);
BRINDLE_CONFIG_ROW(Timeline2Loop, BRINDLE_MAP_TIMELINE_COLUMNS);
BRINDLE_CONFIG_ROW(Timeline3Loop, BRINDLE_MAP_TIMELINE_COLUMNS);
BRINDLE_CONFIG_ROW(Timeline4Loop, BRINDLE_MAP_TIMELINE_COLUMNS);
// A column added to the shared list reaches ten row types, and through them the map design manager
// and the copy map's manager, so the table files of both are affected.
BRINDLE_CONFIG_ROW(Timeline5Loop, BRINDLE_MAP_TIMELINE_COLUMNS);

#define BRINDLE_MAP_ITEM_COLUMNS(C) \
  C(Col::Int, Id)                   \
  C(Col::Text, Name)                \
  C(Col::Text, Icon)                \
  C(Col::Text, IconNurse)           \
  C(Col::Bool, LinkGuest)           \
  C(Col::Text, Extras)
// Extras is held as one text, unlike the list columns elsewhere, so code that wants parts of it
// has to split it itself.
BRINDLE_CONFIG_ROW(Item, BRINDLE_MAP_ITEM_COLUMNS);

#define BRINDLE_MAP_DEPARTMENT_COLUMNS(C) \
  C(Col::Int, Id)                         \
  C(Col::Text, Icon)
// This must stay outside Role: at namespace scope Department still means this row type, which is
// what RowTypes and List<Department>() rely on.
BRINDLE_CONFIG_ROW(Department, BRINDLE_MAP_DEPARTMENT_COLUMNS);

// The column Department shares its name with the row type above; the member hides it
// inside Role only.
#define BRINDLE_MAP_ROLE_COLUMNS(C) \
  C(Col::Int, Id)                   \
  C(Col::Int, Type)                 \
  C(Col::Text, Name)                \
  C(Col::Text, Icon)                \
  C(Col::Text, Prefab)              \
  C(Col::Text, Skin)                \
  C(Col::Text, Animation)           \
  C(Col::Text, BornNode)            \
  C(Col::Float, Speed)              \
  C(Col::Int, Department)           \
  C(Col::IntList, Devices)          \
  C(Col::Text, Info)                \
  C(Col::Int, UnlockLevelType)      \
  C(Col::Int, UnlockLevel)          \
  C(Col::Text, DataName)            \
  C(Col::Int, CostDeviceSlotOut)    \
  C(Col::Int, TreatType)            \
  C(Col::Int, TargetService)        \
  C(Col::Text, CuredEmotion)        \
  C(Col::Float, IconHeight)         \
  C(Col::Text, FakePrefab)          \
  C(Col::Text, FakeSkin)            \
  C(Col::Int, TargetTimeline)
// The guest collection reuses this type but loads its own table into its own manager. A role Id
// therefore means something only together with the manager it came from: the same number may name
// different rows in the two.
BRINDLE_CONFIG_ROW(Role, BRINDLE_MAP_ROLE_COLUMNS);

// Yes-or-no style settings come in two column types here: HideRoleShadow and DontInitProducts are
// Int, while ProductUnique, ProcessAlphaEfx and ProductAsNeeded are Bool. An Int member can hold
// values besides 0 and 1, so turning one into Bool loses that distinction.
#define BRINDLE_MAP_DEVICE_COLUMNS(C)   \
  C(Col::Int, Id)                       \
  C(Col::Text, Icon)                    \
  C(Col::Int, Coins)                    \
  C(Col::IntList, Properties)           \
  C(Col::IntList, MaterialSpecial)      \
  C(Col::TextList, MaterialItem)        \
  C(Col::TextList, Products)            \
  C(Col::Int, PutItemCount)             \
  C(Col::Int, GetItemCount)             \
  C(Col::Int, HideRoleShadow)           \
  C(Col::TextList, AnimOperate)         \
  C(Col::TextList, AnimDragIn)          \
  C(Col::TextList, AnimOn)              \
  C(Col::TextList, AnimOff)             \
  C(Col::TextList, AnimLeave)           \
  C(Col::TextList, AnimBack)            \
  C(Col::TextList, AnimOperateRole)     \
  C(Col::TextList, AnimDragInRole)      \
  C(Col::TextList, AnimOnRole)          \
  C(Col::TextList, AnimOffRole)         \
  C(Col::TextList, AnimLeaveRole)       \
  C(Col::TextList, AnimBackRole)        \
  C(Col::Int, DontInitProducts)         \
  C(Col::IntList, GetOutWhiteList)      \
  C(Col::Int, BanPutInWhenOutFull)      \
  C(Col::IntList, TipItems)             \
  C(Col::Int, DelayStartService)        \
  C(Col::Int, OnePutForFull)            \
  C(Col::Int, ExeCountPerFormula)       \
  C(Col::Int, ShowLockInGroup)          \
  C(Col::Bool, ProductUnique)           \
  C(Col::Bool, ProcessAlphaEfx)         \
  C(Col::Bool, ProductAsNeeded)
// The six Anim lists, from AnimOperate to AnimBack, each have a counterpart ending in Role. They
// are separate columns, and nothing in the list ties their lengths together, so an index valid in
// one may be out of range in the other.
BRINDLE_CONFIG_ROW(Device, BRINDLE_MAP_DEVICE_COLUMNS);

#define BRINDLE_MAP_DEVICESTATE_COLUMNS(C) \
  C(Col::Int, Id)                          \
  C(Col::Int, State)                       \
  C(Col::Int, Time)                        \
  C(Col::IntList, Operator)                \
  C(Col::Text, Condition)                  \
  C(Col::Text, ConditionGame)              \
  C(Col::IntList, ActionBegin)             \
  C(Col::IntList, ActionEnd)               \
  C(Col::Text, Sound)                      \
  C(Col::Bool, SoundLoop)                  \
  C(Col::Text, SoundOp)                    \
  C(Col::Bool, SoundOpLoop)                \
  C(Col::Text, ConditionGameUpdate)
// Rows are indexed by Id alone; State is an ordinary column and no part of the key.
BRINDLE_CONFIG_ROW(DeviceState, BRINDLE_MAP_DEVICESTATE_COLUMNS);

#define BRINDLE_MAP_DEVICEGROUP_COLUMNS(C) \
  C(Col::Int, Id)                          \
  C(Col::Text, Icon)                       \
  C(Col::IntList, Devices)
// This is the design row of a group, with its icon and device numbers. Positions and path nodes
// are in MapData::DeviceGroupData, a separate record read from the layout file by another manager.
BRINDLE_CONFIG_ROW(DeviceGroup, BRINDLE_MAP_DEVICEGROUP_COLUMNS);

#define BRINDLE_MAP_SERVICE_COLUMNS(C) \
  C(Col::Int, Id)                      \
  C(Col::Int, ServiceId)               \
  C(Col::Int, Order)                   \
  C(Col::Int, RequireType)             \
  C(Col::IntList, RequireParam)        \
  C(Col::Int, StartAction)             \
  C(Col::Int, StartActionParam)        \
  C(Col::Bool, AddCoin)                \
  C(Col::Int, Coins)                   \
  C(Col::Bool, HasPatience)
// Id and ServiceId are separate columns and the index is built on Id, so a ServiceId must not be
// passed where a row Id is expected.
BRINDLE_CONFIG_ROW(Service, BRINDLE_MAP_SERVICE_COLUMNS);

// The twelfth column is spelled TragetType, in the member and the key alike.
#define BRINDLE_MAP_UPGRADE_COLUMNS(C)   \
  C(Col::Int, Id)                        \
  C(Col::Int, UpgradeId)                 \
  C(Col::Int, Level)                     \
  C(Col::IntList, PriceType)             \
  C(Col::IntList, PriceValue)            \
  C(Col::Text, Desc)                     \
  C(Col::IntList, AttrType)              \
  C(Col::FloatList, AttrParam)           \
  C(Col::Int, AttrParamShow)             \
  C(Col::Int, UnlockType)                \
  C(Col::Int, UnlockParam)               \
  C(Col::Int, TragetType)                \
  C(Col::IntList, TargetId)              \
  C(Col::Int, TargetUnlock)              \
  C(Col::Int, TargetLevel)               \
  C(Col::Text, Prefab)                   \
  C(Col::Int, PrefabType)                \
  C(Col::Text, Title)                    \
  C(Col::Text, Detail)                   \
  C(Col::Int, RecommendLevel)            \
  C(Col::Int, RecommendPriority)         \
  C(Col::Int, HighlyRecommendLevel)      \
  C(Col::Int, HighlyRecommendPriority)   \
  C(Col::Int, IsReconfirm)               \
  C(Col::Int, GroupId)
// Level is an Int column here and hides the row type Level inside Upgrade, as Department does in
// Role. The key is Id, so finding a row by UpgradeId and Level means searching on those two
// columns.
BRINDLE_CONFIG_ROW(Upgrade, BRINDLE_MAP_UPGRADE_COLUMNS);

#define BRINDLE_MAP_UPGRADEPAGE_COLUMNS(C) \
  C(Col::Int, Id)                          \
  C(Col::Text, Name)                       \
  C(Col::IntList, GroupId)                 \
  C(Col::Int, BottomIndex)
// GroupId is a list here but a single Int in Upgrade, so matching an upgrade to a page is a
// membership test, not an equality: a page with [1,2] matches upgrades whose GroupId is 1 or 2.
BRINDLE_CONFIG_ROW(UpgradePage, BRINDLE_MAP_UPGRADEPAGE_COLUMNS);

#define BRINDLE_MAP_FACTOR_COLUMNS(C) \
  C(Col::Int, Id)                     \
  C(Col::Text, Icon)                  \
  C(Col::Text, Name)                  \
  C(Col::Text, Desc)                  \
  C(Col::Int, Type)                   \
  C(Col::Bool, IsPercentage)          \
  C(Col::Int, Value)                  \
  C(Col::IntList, Range)              \
  C(Col::Int, Score)
// Declaring a row type does not get its table loaded: it must also be listed in MapDesignRows
// below. That list, and not the order of declarations here, sets the load order. LevelLoop, for
// instance, is declared right after Level but loads after Timeline5.
BRINDLE_CONFIG_ROW(Factor, BRINDLE_MAP_FACTOR_COLUMNS);

// The 23 tables in a map's load order.
using MapDesignRows =
    BrindleCore::Config::RowTypes<Base, Level, Timeline1, Timeline2, Timeline3, Timeline4, Timeline5, LevelLoop,
                                  Timeline1Loop, Timeline2Loop, Timeline3Loop, Timeline4Loop, Timeline5Loop, Item,
                                  Department, Role, Device, DeviceState, DeviceGroup, Service, Upgrade, UpgradePage,
                                  Factor>;

}  // namespace Wardline::Config::Map
