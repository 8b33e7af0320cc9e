// What every segmented configuration module shares: a module of the configuration hub
// (Quillmoor::ConfigHub::ConfigManagerBase) whose tables come from the group JSON the hub
// cached for the player, or else from the built-in file "Configs/UserGroup/<name>" that
// holds the rows of every group, of which only the current group's are kept. Main thread.
#pragma once

#include "config/SegmentedTables.h"
#include "config/TableReader.h"
#include "network/ConfigHubManager.h"
#include "network/ConfigHubUtil.h"
#include "network/ConfigManagerBase.h"

#include <boost/json/object.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

namespace BrindleCore::Config {

// The module `Derived` of sub-modules Rows (in the module's order; each row class name is
// a sub-module name, its lower-case table name the JSON key) with the rules rows `Rules`.
// Derived names its identity:
//   static constexpr std::string_view kGuid = "config_adbox";
//   static constexpr std::int32_t kVersionMinIOS = 1, kVersionMinAndroid = 1;
// and gives its public lists, one per sub-module in the order of Rows, through a private
// `auto Lists() { return std::tie(MappingList, AdBoxList); }` (befriending SegmentedModule).
// Exactly one row type carries the integer column UserGroup: the table the built-in rows
// are filtered by.
template <class Derived, ConfigRow Rules, ConfigRow... Rows>
class SegmentedModule : public Quillmoor::ConfigHub::ConfigManagerBase {
  static_assert(((GroupedRow<Rows> ? 1 : 0) + ...) == 1, "exactly one table of a module carries UserGroup");

 public:
  using CacheOperate = Quillmoor::ConfigHub::CacheOperate;
  using MetaDataType = Quillmoor::ConfigHub::MetaData;

  // The module, made on first use and kept for the process. Making it does not register it
  // with the hub: Init does.
  static Derived& Instance() {
    static Derived* const instance = new Derived();
    return *instance;
  }

  // The rows of the built-in "rules" table; loaded by HasGroup, never from remote JSON.
  Table<Rules> RulesList = std::make_shared<std::vector<Rules>>();

  std::string Guid() const override { return std::string(Derived::kGuid); }
  std::int32_t VersionMinIOS() const override { return Derived::kVersionMinIOS; }
  std::int32_t VersionMinAndroid() const override { return Derived::kVersionMinAndroid; }
  // The sub-module names in the module's order, a new list each call.
  std::vector<std::string> SubModules() const override { return {std::string(Rows::kClassName)...}; }

  // "Configs/UserGroup/" + the guid without "config_".
  static std::string BuiltInPath() {
    constexpr std::string_view prefix = "config_";
    std::string_view name = Derived::kGuid;
    if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
    return "Configs/UserGroup/" + std::string(name);
  }

  // Whether `table` holds the key of every sub-module (lower case, matched exactly);
  // "rules" is not needed.
  bool CheckTable(const boost::json::object& table) override {
    return (table.contains(Rows::TableName()) && ...);
  }

  // Whether the built-in "rules" table has a row of `groupId`. While the rules are empty
  // the built-in file is read again: a missing or blank one logs the load error and gives
  // false; one whose "rules" do not read throws TableReadError.
  bool HasGroup(std::int32_t groupId) override {
    if (RulesList == nullptr || RulesList->empty()) {
      const std::string path = BuiltInPath();
      const std::shared_ptr<engine::TextAsset> text = LoadTableText(path, true);
      const std::optional<TableSet<Rules>> rules =
          text != nullptr ? ReadTables<Rules>(text->Text(), path) : std::nullopt;
      if (!rules) {
        Quillmoor::ConfigHub::ConfigHubUtil::E(LoadErrorLine(path));
        return false;
      }
      Table<Rules> rows = rules->template Get<Rules>();
      RulesList = rows != nullptr ? std::move(rows) : std::make_shared<std::vector<Rules>>();
    }
    for (const Rules& row : *RulesList) {
      if (row.GroupId == groupId) return true;
    }
    return false;
  }

  // The group's tables from `jsonData` when `metaData` comes with it and it reads whole,
  // else the built-in tables filtered by the pinned group (or group 0). When neither
  // source reads the load error is logged and only IsRemote changes (to true).
  void InitConfig(const std::optional<MetaDataType>& metaData, const std::optional<std::string>& jsonData) override {
    IsRemote = true;
    std::optional<TableSet<Rows...>> tables;
    std::optional<MetaDataType> chosen;
    if (metaData && jsonData) {
      tables = TryParseJsonData(*jsonData);
      if (tables) chosen = metaData;
    }
    if (!tables) {
      const std::string path = BuiltInPath();
      const std::shared_ptr<engine::TextAsset> text = LoadTableText(path, true);
      if (text != nullptr) tables = TryParseJsonData(text->Text());
      if (!tables) {
        Quillmoor::ConfigHub::ConfigHubUtil::E(LoadErrorLine(path));
        return;
      }
      IsRemote = false;
      chosen = GetMetaDataCached();
      if (!chosen) chosen = GetMetaDataDefault();
      FilterGroup(*tables, chosen->GroupId);
    }
    MetaData = chosen;
    auto lists = static_cast<Derived&>(*this).Lists();
    ((std::get<Table<Rows>&>(lists) = tables->template Get<Rows>()), ...);
    IsLoaded = true;
    Quillmoor::ConfigHub::ConfigHubUtil::L("InitConfig:" + getModuleString());
  }

  // The list of sub-module row type T, shared with the module (a reload replaces it, so
  // the rows stay as they were): asks the hub to load the module while it is not loaded,
  // then applies the cache operation (None changes nothing; a duration below 0 pins for
  // good).
  template <class T>
  std::shared_ptr<const std::vector<T>> GetConfig(CacheOperate cacheOp = CacheOperate::None,
                                                  std::int64_t cacheDuration = -1) {
    static_assert((std::is_same_v<T, Rows> || ...), "T is no sub-module of this module");
    return ConfigManagerBase::GetConfig<T>(cacheOp, cacheDuration);
  }

  // The rows of each sub-module in SubModules order (0 for a table the text gave as null).
  std::vector<std::size_t> SubModuleRowCounts() {
    auto lists = static_cast<Derived&>(*this).Lists();
    return {(std::get<Table<Rows>&>(lists) != nullptr ? std::get<Table<Rows>&>(lists)->size() : 0u)...};
  }

  // Row type -> sub-module name, one entry per sub-module.
  static const std::map<std::type_index, std::string>& TypeToEnum() {
    static const std::map<std::type_index, std::string> map{
        {std::type_index(typeid(Rows)), std::string(Rows::kClassName)}...};
    return map;
  }

 protected:
  std::shared_ptr<const void> GetConfigRows(std::type_index rowType, CacheOperate cacheOp,
                                            std::int64_t cacheDuration) override {
    if (!IsLoaded) Quillmoor::ConfigHub::ConfigHubManager::Instance()->LoadConfig(Guid());
    processCache(cacheOp, cacheDuration);
    const std::string& name = TypeToEnum().at(rowType);  // std::out_of_range for another type
    std::shared_ptr<const void> rows;
    auto lists = static_cast<Derived&>(*this).Lists();
    ((name == Rows::kClassName ? (rows = std::get<Table<Rows>&>(lists), true) : false) || ...);
    return rows;
  }

 private:
  // The tables of `configJson`, every sub-module or nothing: nullopt, silently, for an
  // empty text or an object lacking a sub-module key; nullopt with "Error when parse
  // json:{e}" for a text that does not read.
  std::optional<TableSet<Rows...>> TryParseJsonData(std::string_view configJson) {
    return TryParseTables<Rows...>(configJson, Guid());
  }
};

}  // namespace BrindleCore::Config

// The seven columns of every module's "rules" rows (only GroupId is read).
#define BRINDLE_MODULE_RULES_COLUMNS(C)    \
  C(std::optional<std::string>, GroupName) \
  C(std::int32_t, GroupId)                 \
  C(std::optional<std::string>, DataKey)   \
  C(std::optional<std::string>, Operator)  \
  C(std::optional<std::string>, DataType)  \
  C(std::optional<std::string>, DataValue) \
  C(std::optional<std::string>, Desc)
