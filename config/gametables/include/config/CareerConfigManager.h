// The career tables: achievements, the guests of the guest collection and their groups,
// each its own built-in file "Configs/Fetures/career_<table>", read on first use and kept
// for the process. Main thread.
#pragma once

#include "config/GameColumns.h"
#include "config/ConfigRow.h"
#include "config/LazyTables.h"
#include "config/TablePaths.h"
#include "config/TableReader.h"

#include <memory>
#include <string>
#include <string_view>

namespace Quillmoor::Config::Career {

using BrindleCore::Config::Table;

// The class name's spelling is the table's name ("achievments").
#define BRINDLE_CAREER_ACHIEVMENTS_COLUMNS(C) \
  C(Col::Int, Id)                             \
  C(Col::Text, Name)                          \
  C(Col::Text, Key)                           \
  C(Col::Int, Group)                          \
  C(Col::Int, FinishMark)                     \
  C(Col::Int, Type)                           \
  C(Col::Int, Count)                          \
  C(Col::Int, NotAccumulate)                  \
  C(Col::TextList, ConditionData)             \
  C(Col::Text, Condition)                     \
  C(Col::Int, Order)                          \
  C(Col::IntList, RewardIds)                  \
  C(Col::IntList, RewardCounts)               \
  C(Col::Text, RewardIcon)
BRINDLE_CONFIG_ROW(Achievments, BRINDLE_CAREER_ACHIEVMENTS_COLUMNS);

#define BRINDLE_CAREER_GUEST_COLUMNS(C) \
  C(Col::Int, Id)                       \
  C(Col::Int, RoleID)                   \
  C(Col::Int, GroupID)                  \
  C(Col::Text, Name)                    \
  C(Col::Text, Icon)                    \
  C(Col::Text, Info)
BRINDLE_CONFIG_ROW(Guest, BRINDLE_CAREER_GUEST_COLUMNS);

#define BRINDLE_CAREER_GUESTGROUP_COLUMNS(C) \
  C(Col::Int, GroupID)                       \
  C(Col::Text, GroupName)                    \
  C(Col::IntList, RewardIds)                 \
  C(Col::IntList, RewardCounts)              \
  C(Col::Int, Order)                         \
  C(Col::Int, MapID)
BRINDLE_CONFIG_ROW(GuestGroup, BRINDLE_CAREER_GUESTGROUP_COLUMNS);

class CareerConfigManager {
 public:
  // The manager, made on first use and kept for the process.
  static CareerConfigManager& Instance();

  // Each list read from its file on first use ("Configs/Fetures/career_achievments", ...)
  // and the manager's own list from then on, not a copy. Null while the file is missing or
  // blank: every access looks again and logs "Load " + path + " error!" through
  // DebugUtil.LogError. "[]" is an empty list, loaded. Throws TableReadError (the path, row
  // and column) for a text that does not read; the list stays absent.
  Table<Achievments> AchievmentsList() { return tables_.getConfig<Achievments>(); }
  Table<Guest> GuestList() { return tables_.getConfig<Guest>(); }
  Table<GuestGroup> GuestGroupList() { return tables_.getConfig<GuestGroup>(); }

  // The run-time entries, by table name ("guest") and by the row type's full name
  // ("Quillmoor.Config.Career.Guest"), as LazyTables::tryLoad and getConfig.
  void tryLoad(std::string_view subModule) { tables_.tryLoad(subModule); }
  std::shared_ptr<void> getConfig(std::string_view fullTypeName) { return tables_.getConfig(fullTypeName); }

 private:
  // Its tables in the order "achievments", "guest", "guestgroup", which is the order
  // tryLoad compares names in (achievmentsList, guestList, guestgroupList).
  struct Identity {
    using Rows = BrindleCore::Config::RowTypes<Achievments, Guest, GuestGroup>;
    static std::string Path(std::string_view table) { return BrindleCore::Config::FeatureTablePath("career", table); }
    static constexpr bool kUseCache = true;
    static void LogLoadError(const std::string& path) { BrindleCore::Config::LogLoadErrorToDebugUtil(path); }
  };

  BrindleCore::Config::LazyTables<Identity> tables_;
};

}  // namespace Quillmoor::Config::Career
