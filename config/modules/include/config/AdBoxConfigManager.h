// The ad box module "config_adbox": the ad box rows per player group. Main thread.
#pragma once

#include "config/ConfigRow.h"
#include "config/ModuleColumns.h"
#include "config/SegmentedModule.h"

#include <cstdint>
#include <string_view>
#include <tuple>

namespace Quillmoor::ConfigHub::AdBox {

using BrindleCore::Config::Table;

// UserGroup marks this as the table that built-in rows are filtered by. Giving another row type of
// the module that column would fail the base's static_assert.
#define BRINDLE_ADBOX_MAPPING_COLUMNS(C) C(Columns::Int, Id) C(Columns::Int, UserGroup) C(Columns::Int, AdBox)
BRINDLE_CONFIG_ROW(Mapping, BRINDLE_ADBOX_MAPPING_COLUMNS);

// The IntList columns are optionals, so check that a list has a value before reading its elements.
#define BRINDLE_ADBOX_ADBOX_COLUMNS(C) \
  C(Columns::Int, Id)                  \
  C(Columns::Int, BundleId)            \
  C(Columns::Int, GroupId)             \
  C(Columns::IntList, Times)           \
  C(Columns::IntList, Items)           \
  C(Columns::IntList, ItemsCount)      \
  C(Columns::IntList, ItemsRate)       \
  C(Columns::Int, DailyMaxNum)         \
  C(Columns::Int, CD)
BRINDLE_CONFIG_ROW(AdBox, BRINDLE_ADBOX_ADBOX_COLUMNS);

BRINDLE_CONFIG_ROW(Rules, BRINDLE_MODULE_RULES_COLUMNS);

// Sub-modules "mapping" and "adbox"; the built-in Mapping rows are kept for the group.
class AdBoxConfigManager : public BrindleCore::Config::SegmentedModule<AdBoxConfigManager, Rules, Mapping, AdBox> {
 public:
  // BuiltInPath strips "config_", which makes the fallback file "Configs/UserGroup/adbox".
  static constexpr std::string_view kGuid = "config_adbox";
  static constexpr std::int32_t kVersionMinIOS = 1;
  static constexpr std::int32_t kVersionMinAndroid = 1;

  // Starts as an empty list rather than null, but a load can set it to null when the text gives
  // the table as null.
  Table<Mapping> MappingList = std::make_shared<std::vector<Mapping>>();
  Table<AdBox> AdBoxList = std::make_shared<std::vector<AdBox>>();

 private:
  // The base casts itself to this class and calls the private Lists, which needs this friendship.
  friend SegmentedModule;
  auto Lists() { return std::tie(MappingList, AdBoxList); }
};

}  // namespace Quillmoor::ConfigHub::AdBox
