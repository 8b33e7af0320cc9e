// The tutorial guides' tables, two families with the same roles: the in-game guides
// (`GameGuide`, "Configs/Tables/GameGuide") and the guides outside the game
// (`OutsideGuide`, "Configs/Tables/OutsideGuide"). Each family has its guide groups, its
// steps (23 columns shared by both families, then five of the family's own), and the event
// and action types its steps refer to. Loading on the main thread.
#pragma once

#include "config/GameColumns.h"
#include "config/ConfigRow.h"
#include "config/GameTableFile.h"

#include <string_view>

// The step columns both families share, with the same names and types.
#define BRINDLE_GUIDE_STEP_COLUMNS(C)  \
  C(Col::Int, StepId)                  \
  C(Col::Int, GroupId)                 \
  C(Col::Int, DialogType)              \
  C(Col::Text, DialogKey)              \
  C(Col::IntList, DialogPos)           \
  C(Col::Int, Character)               \
  C(Col::Int, CharacterType)           \
  C(Col::IntList, Characteroffset)     \
  C(Col::Text, Voice)                  \
  C(Col::IntList, TargetType)          \
  C(Col::TextList, TargetParam)        \
  C(Col::Int, FinishType)              \
  C(Col::Bool, HasMask)                \
  C(Col::Bool, IsTransparentMask)      \
  C(Col::IntList, ArrowType)           \
  C(Col::TextList, FingerPos)          \
  C(Col::Bool, IsDrag)                 \
  C(Col::IntList, IsNeedTrace)         \
  C(Col::Bool, HasCircle)              \
  C(Col::IntList, HoleType)            \
  C(Col::FloatList, Radius)            \
  C(Col::TextList, HoleOffset)         \
  C(Col::Float, FixedDuration)
// "eventtype" of both families.
#define BRINDLE_GUIDE_EVENTTYPE_COLUMNS(C) \
  C(Col::Int, Id)                          \
  C(Col::Text, Type)                       \
  C(Col::Int, ParamType)
// "actiontype" of both families.
#define BRINDLE_GUIDE_ACTIONTYPE_COLUMNS(C) \
  C(Col::Int, Id)                           \
  C(Col::Text, Type)

namespace Quillmoor::Config::GameGuide {

// The shared columns, then the analytics event names of the step's start and end, the
// actions run at its start and end, and the finish parameters as a list.
#define BRINDLE_GAMEGUIDE_GUIDESTEP_COLUMNS(C) \
  BRINDLE_GUIDE_STEP_COLUMNS(C)                \
  C(Col::Text, StartBI)                        \
  C(Col::Text, EndBI)                          \
  C(Col::TextList, ActionBegin)                \
  C(Col::TextList, ActionEnd)                  \
  C(Col::TextList, FinishParm)
BRINDLE_CONFIG_ROW(GuideStep, BRINDLE_GAMEGUIDE_GUIDESTEP_COLUMNS);

#define BRINDLE_GAMEGUIDE_GUIDEGROUP_COLUMNS(C) \
  C(Col::Int, Id)                               \
  C(Col::TextList, Trigger)                     \
  C(Col::Text, LevelOp)                         \
  C(Col::Int, LevelId)
BRINDLE_CONFIG_ROW(GuideGroup, BRINDLE_GAMEGUIDE_GUIDEGROUP_COLUMNS);

BRINDLE_CONFIG_ROW(EventType, BRINDLE_GUIDE_EVENTTYPE_COLUMNS);
BRINDLE_CONFIG_ROW(ActionType, BRINDLE_GUIDE_ACTIONTYPE_COLUMNS);

// "Configs/Tables/GameGuide": "guidestep", "guidegroup", "eventtype", "actiontype".
struct Tables : GameTableFile<Tables, GuideStep, GuideGroup, EventType, ActionType> {
  static constexpr std::string_view kFile = "GameGuide";
};

}  // namespace Quillmoor::Config::GameGuide

namespace Quillmoor::Config::OutsideGuide {

// The shared columns, then the step's action types and parameters, the finish parameter
// as one text, the arrow parameters and whether no raycaster is added. The column
// `ActionType` hides the class ActionType inside the row; the list names no class of this
// namespace.
#define BRINDLE_OUTSIDEGUIDE_GUIDESTEP_COLUMNS(C) \
  BRINDLE_GUIDE_STEP_COLUMNS(C)                   \
  C(Col::IntList, ActionType)                     \
  C(Col::TextList, ActionParm)                    \
  C(Col::Text, FinishParm)                        \
  C(Col::IntList, ArrowParam)                     \
  C(Col::Bool, IgnoreAddRaycaster)
BRINDLE_CONFIG_ROW(GuideStep, BRINDLE_OUTSIDEGUIDE_GUIDESTEP_COLUMNS);

#define BRINDLE_OUTSIDEGUIDE_GUIDEGROUP_COLUMNS(C) \
  C(Col::Int, Id)                                  \
  C(Col::Text, GuideKey)                           \
  C(Col::Int, TriggerType)                         \
  C(Col::Text, TriggerValue1)                      \
  C(Col::Int, TriggerValue2)
BRINDLE_CONFIG_ROW(GuideGroup, BRINDLE_OUTSIDEGUIDE_GUIDEGROUP_COLUMNS);

BRINDLE_CONFIG_ROW(EventType, BRINDLE_GUIDE_EVENTTYPE_COLUMNS);
BRINDLE_CONFIG_ROW(ActionType, BRINDLE_GUIDE_ACTIONTYPE_COLUMNS);

// "Configs/Tables/OutsideGuide": "guidestep", "guidegroup", "eventtype", "actiontype".
struct Tables : GameTableFile<Tables, GuideStep, GuideGroup, EventType, ActionType> {
  static constexpr std::string_view kFile = "OutsideGuide";
};

}  // namespace Quillmoor::Config::OutsideGuide
