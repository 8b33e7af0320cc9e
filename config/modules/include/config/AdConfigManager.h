// The ad module "config_ad": the rewarded and interstitial ad placements per player group.
// Main thread.
#pragma once

#include "config/ConfigRow.h"
#include "config/ModuleColumns.h"
#include "config/SegmentedModule.h"

#include <cstdint>
#include <string_view>
#include <tuple>

namespace Quillmoor::ConfigHub::Ad {

using BrindleCore::Config::Table;

// Without a UserGroup column these rows are not filtered, so the built-in ones are the same
// whichever group is pinned.
#define BRINDLE_AD_ADBASE_COLUMNS(C) C(Columns::Int, AdRewardLevel)
BRINDLE_CONFIG_ROW(AdBase, BRINDLE_AD_ADBASE_COLUMNS);

// When the built-in file is used, UserGroup is compared with the pinned group, or with group 0 if
// none is pinned: for group 2 the rows with UserGroup 2 remain.
#define BRINDLE_AD_MAPPING_COLUMNS(C)        \
  C(Columns::Int, Id)                        \
  C(Columns::Int, UserGroup)                 \
  C(Columns::Int, AdReward)                  \
  C(Columns::Int, AdInterstitial)            \
  C(Columns::Int, UnlockMainSuccessModule)   \
  C(Columns::Int, UnlockReviveModule)        \
  C(Columns::Int, UnlockBPRewardRv)          \
  C(Columns::Int, UnlockASMR)
BRINDLE_CONFIG_ROW(Mapping, BRINDLE_AD_MAPPING_COLUMNS);

// GroupId is an ordinary column to the loader, which filters by UserGroup alone. Built-in rows of
// every GroupId stay in the list, and a reader has to select among them.
#define BRINDLE_AD_ADREWARD_COLUMNS(C)       \
  C(Columns::Int, Id)                        \
  C(Columns::Int, PlaceId)                   \
  C(Columns::Int, GroupId)                   \
  C(Columns::Int, ShowInterval)              \
  C(Columns::Int, LimitPerDay)               \
  C(Columns::IntList, Bonus)                 \
  C(Columns::IntList, BonusWeight)           \
  C(Columns::IntList, LimitPerDayCoEffect)   \
  C(Columns::Int, Arg1)                      \
  C(Columns::Float, Arg2)
// The class name in lower case is the JSON key, here "adreward"; renaming the type would change
// the key that CheckTable requires.
BRINDLE_CONFIG_ROW(AdReward, BRINDLE_AD_ADREWARD_COLUMNS);

#define BRINDLE_AD_ADINTERSTITIAL_COLUMNS(C) \
  C(Columns::Int, Id)                        \
  C(Columns::Int, PlaceId)                   \
  C(Columns::Int, GroupId)                   \
  C(Columns::Int, UnlockLevel)               \
  C(Columns::Int, ShowInterval)              \
  C(Columns::Int, LimitPerDay)               \
  C(Columns::IntList, Bonus)                 \
  C(Columns::IntList, BonusWeight)           \
  C(Columns::IntList, LimitPerDayCoEffect)   \
  C(Columns::Int, Arg1)                      \
  C(Columns::Int, ShowRemoveAdGift)
BRINDLE_CONFIG_ROW(AdInterstitial, BRINDLE_AD_ADINTERSTITIAL_COLUMNS);

// Rules is passed to the base apart from the sub-modules, so a remote text needs no "rules" key.
BRINDLE_CONFIG_ROW(Rules, BRINDLE_MODULE_RULES_COLUMNS);

// Sub-modules "adbase", "mapping", "adreward" and "adinterstitial"; the built-in Mapping
// rows are kept for the group.
class AdConfigManager
    : public BrindleCore::Config::SegmentedModule<AdConfigManager, Rules, AdBase, Mapping, AdReward, AdInterstitial> {
 public:
  // Used twice by the base: as the name under which the hub is asked to load the module, and,
  // without its prefix, as the built-in file name "ad".
  static constexpr std::string_view kGuid = "config_ad";
  static constexpr std::int32_t kVersionMinIOS = 1;
  static constexpr std::int32_t kVersionMinAndroid = 1;

  // A load assigns a new pointer here, so a copy taken earlier keeps its old rows.
  Table<AdBase> AdBaseList = std::make_shared<std::vector<AdBase>>();
  Table<Mapping> MappingList = std::make_shared<std::vector<Mapping>>();
  Table<AdReward> AdRewardList = std::make_shared<std::vector<AdReward>>();
  Table<AdInterstitial> AdInterstitialList = std::make_shared<std::vector<AdInterstitial>>();

 private:
  friend SegmentedModule;
  // InitConfig assigns through these references only after a source has read whole, so a failed
  // load leaves all four lists as they were.
  auto Lists() { return std::tie(AdBaseList, MappingList, AdRewardList, AdInterstitialList); }
};

}  // namespace Quillmoor::ConfigHub::Ad
