// The activity base lists: general settings, activity definitions, groups and entities,
// each its own built-in file "Configs/Fetures/activitybase_<table>", read on first use and
// kept for the process. Main thread.
#pragma once

#include "config/ConfigRow.h"
#include "config/EventColumns.h"
#include "config/LazyTables.h"
#include "config/TablePaths.h"
#include "config/TableReader.h"

#include <memory>
#include <string>
#include <string_view>

namespace Quillmoor::Config::ActivityBase {

using BrindleCore::Config::Table;

#define BRINDLE_ACTIVITYBASE_ABCONFIG_COLUMNS(C) \
  C(Columns::Int, PullCd)                        \
  C(Columns::Int, NewPlayerLevel)                \
  C(Columns::Int, BeforehandDays)                \
  C(Columns::Int, OpenAgainCd)
BRINDLE_CONFIG_ROW(AbConfig, BRINDLE_ACTIVITYBASE_ABCONFIG_COLUMNS);

#define BRINDLE_ACTIVITYBASE_ABDEFINE_COLUMNS(C) \
  C(Columns::Text, Id)                           \
  C(Columns::Text, Introduction)                 \
  C(Columns::Int, VersionNumberAndroid)          \
  C(Columns::Int, VersionNumberios)              \
  C(Columns::Text, ConfigurationUrl)             \
  C(Columns::TextList, ResFiltersList)           \
  C(Columns::Text, ValidType)                    \
  C(Columns::IntList, TypesOfOpen)               \
  C(Columns::IntList, TypesOfOpenParam)          \
  C(Columns::IntList, TypesOfOpenCustom)         \
  C(Columns::IntList, TypesOfOpenParamCustom)
BRINDLE_CONFIG_ROW(AbDefine, BRINDLE_ACTIVITYBASE_ABDEFINE_COLUMNS);

#define BRINDLE_ACTIVITYBASE_ABGROUP_COLUMNS(C) \
  C(Columns::Int, Id)                           \
  C(Columns::Int, DeblockingDays)               \
  C(Columns::Text, GroupValidType)              \
  C(Columns::Bool, NewPlayerEndDepend)
BRINDLE_CONFIG_ROW(AbGroup, BRINDLE_ACTIVITYBASE_ABGROUP_COLUMNS);

#define BRINDLE_ACTIVITYBASE_ABENTITY_COLUMNS(C) \
  C(Columns::Int, Id)                            \
  C(Columns::Int, GroupId)                       \
  C(Columns::Text, ActivityType)                 \
  C(Columns::Int, TimeOfDuration)                \
  C(Columns::Int, DurationOfReward)              \
  C(Columns::Text, TriggerType)                  \
  C(Columns::Int, TriggerConditions)             \
  C(Columns::Bool, ValidOrNot)                   \
  C(Columns::Text, ActivityConnectionStatus)
BRINDLE_CONFIG_ROW(AbEntity, BRINDLE_ACTIVITYBASE_ABENTITY_COLUMNS);

class ActivityBaseConfigManager {
 public:
  // The manager, made on first use and kept for the process.
  static ActivityBaseConfigManager& Instance();

  // Each list read from its file on first use ("Configs/Fetures/activitybase_abconfig", ...)
  // and the manager's own list from then on, not a copy: a change the game logic makes to
  // a row (an entity's TimeOfDuration) is seen by every later reader. Null while the file
  // is missing or blank: every access looks again and logs "Load " + path + " error!"
  // through DebugUtil.LogError. "[]" is an empty list, loaded. Throws TableReadError
  // (the path, row and column) for a text that does not read; the list stays absent.
  Table<AbConfig> AbConfigList() { return tables_.getConfig<AbConfig>(); }
  Table<AbDefine> AbDefineList() { return tables_.getConfig<AbDefine>(); }
  Table<AbGroup> AbGroupList() { return tables_.getConfig<AbGroup>(); }
  Table<AbEntity> AbEntityList() { return tables_.getConfig<AbEntity>(); }

  // The run-time entries, by table name ("abentity") and by the row type's full name
  // ("Quillmoor.Config.ActivityBase.AbEntity"), as LazyTables::tryLoad and getConfig.
  void tryLoad(std::string_view subModule) { tables_.tryLoad(subModule); }
  std::shared_ptr<void> getConfig(std::string_view fullTypeName) { return tables_.getConfig(fullTypeName); }

 private:
  // Its tables in the order "abconfig", "abdefine", "abgroup", "abentity", which is the
  // order tryLoad compares names in.
  struct Identity {
    using Rows = BrindleCore::Config::RowTypes<AbConfig, AbDefine, AbGroup, AbEntity>;
    static std::string Path(std::string_view table) {
      return BrindleCore::Config::FeatureTablePath("activitybase", table);
    }
    static constexpr bool kUseCache = true;
    static void LogLoadError(const std::string& path) { BrindleCore::Config::LogLoadErrorToDebugUtil(path); }
  };

  BrindleCore::Config::LazyTables<Identity> tables_;
};

}  // namespace Quillmoor::Config::ActivityBase
