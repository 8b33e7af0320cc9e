// The revive gift module "config_revivegift": the revive gift packs per player group.
// Main thread.
#pragma once

#include "config/ConfigRow.h"
#include "config/ModuleColumns.h"
#include "config/SegmentedModule.h"

#include <cstdint>
#include <string_view>
#include <tuple>

namespace Quillmoor::ConfigHub::ReviveGift {

using BrindleCore::Config::Table;

#define BRINDLE_REVIVEGIFT_CONFIG_COLUMNS(C) C(Columns::Int, Id) C(Columns::Int, UserGroup) C(Columns::IntList, GiftPack)
BRINDLE_CONFIG_ROW(ReviveGiftConfig, BRINDLE_REVIVEGIFT_CONFIG_COLUMNS);

#define BRINDLE_REVIVEGIFT_BASE_COLUMNS(C) C(Columns::Int, Id) C(Columns::Float, ResetTime) C(Columns::Int, UnlockLevel)
BRINDLE_CONFIG_ROW(ReviveGiftBase, BRINDLE_REVIVEGIFT_BASE_COLUMNS);

BRINDLE_CONFIG_ROW(Rules, BRINDLE_MODULE_RULES_COLUMNS);

// Sub-modules "revivegiftconfig" and "revivegiftbase"; the built-in ReviveGiftConfig rows
// are kept for the group.
class ReviveGiftConfigManager
    : public BrindleCore::Config::SegmentedModule<ReviveGiftConfigManager, Rules, ReviveGiftConfig, ReviveGiftBase> {
 public:
  static constexpr std::string_view kGuid = "config_revivegift";
  static constexpr std::int32_t kVersionMinIOS = 1;
  static constexpr std::int32_t kVersionMinAndroid = 1;

  Table<ReviveGiftConfig> ReviveGiftConfigList = std::make_shared<std::vector<ReviveGiftConfig>>();
  Table<ReviveGiftBase> ReviveGiftBaseList = std::make_shared<std::vector<ReviveGiftBase>>();

 private:
  friend SegmentedModule;
  auto Lists() { return std::tie(ReviveGiftConfigList, ReviveGiftBaseList); }
};

}  // namespace Quillmoor::ConfigHub::ReviveGift
