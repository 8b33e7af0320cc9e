// The activity group module "config_activitygroup": the activity groups per player group.
// Main thread.
#pragma once

#include "config/ConfigRow.h"
#include "config/ModuleColumns.h"
#include "config/SegmentedModule.h"

#include <cstdint>
#include <string_view>
#include <tuple>

namespace Quillmoor::ConfigHub::ActivityGroup {

using BrindleCore::Config::Table;

#define BRINDLE_ACTIVITYGROUP_COLUMNS(C) C(Columns::Int, Id) C(Columns::Int, UserGroup) C(Columns::Int, ActivityGroupId)
BRINDLE_CONFIG_ROW(ActivityGroup, BRINDLE_ACTIVITYGROUP_COLUMNS);

BRINDLE_CONFIG_ROW(Rules, BRINDLE_MODULE_RULES_COLUMNS);

// Sub-module "activitygroup", whose built-in rows are kept for the group.
class ActivityGroupConfigManager
    : public BrindleCore::Config::SegmentedModule<ActivityGroupConfigManager, Rules, ActivityGroup> {
 public:
  static constexpr std::string_view kGuid = "config_activitygroup";
  static constexpr std::int32_t kVersionMinIOS = 1;
  static constexpr std::int32_t kVersionMinAndroid = 1;

  Table<ActivityGroup> ActivityGroupList = std::make_shared<std::vector<ActivityGroup>>();

 private:
  friend SegmentedModule;
  auto Lists() { return std::tie(ActivityGroupList); }
};

}  // namespace Quillmoor::ConfigHub::ActivityGroup
