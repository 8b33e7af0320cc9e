// A configuration module for the hub tests, shaped as the game's modules are: two
// sub-tables ("Mapping" and "AdBox") whose rows carry their group, built-in tables for the
// groups 0 and 1, and the loading rules of the module base. Test-only; main thread.
#pragma once

#include "network/ConfigHubManager.h"
#include "network/ConfigHubUtil.h"
#include "network/ConfigManagerBase.h"

#include <boost/json.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace networktest {

namespace Hub = Quillmoor::ConfigHub;

// GetConfigRows picks a sub-table by the C++ type of its row, so Mapping and AdBox each need a
// struct of their own.
struct MappingRow {
  std::int32_t group = 0;
  std::int32_t id = 0;
};
struct AdBoxRow {
  std::int32_t group = 0;
  std::int32_t reward = 0;
};

// InitConfig builds both row vectors and stores them behind shared pointers to const data;
// GetConfigRows hands those pointers out. A later InitConfig replaces the pointers and leaves the
// old vectors as they were, so a caller holding one keeps a consistent set of rows.
class TestModule final : public Hub::ConfigManagerBase {
 public:
  explicit TestModule(std::string guid = "config_adbox", std::int32_t minAndroid = 1)
      : guid_(std::move(guid)), minAndroid_(minAndroid) {}

  std::string Guid() const override { return guid_; }
  std::int32_t VersionMinIOS() const override { return 1; }
  std::int32_t VersionMinAndroid() const override { return minAndroid_; }
  void SetVersionMinAndroid(std::int32_t version) { minAndroid_ = version; }

  // Uses the given JSON only if metadata and text are both present, the text parses and CheckTable
  // accepts it; parsed is set after both tables have been read. Otherwise the rows come from
  // BuiltIn, and the metadata is the cached one, or the default when nothing is cached.
  void InitConfig(const std::optional<Hub::MetaData>& metaData, const std::optional<std::string>& jsonData) override {
    ++initCalls;
    IsRemote = true;
    std::vector<MappingRow> mapping;
    std::vector<AdBoxRow> adbox;
    bool parsed = false;
    if (metaData && jsonData) {
      boost::system::error_code code;
      const boost::json::value root = boost::json::parse(*jsonData, code);
      if (!code && root.is_object() && CheckTable(root.as_object())) {
        for (const auto& row : root.as_object().at("Mapping").as_array()) {
          mapping.push_back({static_cast<std::int32_t>(row.at("group").as_int64()),
                             static_cast<std::int32_t>(row.at("id").as_int64())});
        }
        for (const auto& row : root.as_object().at("AdBox").as_array()) {
          adbox.push_back({static_cast<std::int32_t>(row.at("group").as_int64()),
                           static_cast<std::int32_t>(row.at("reward").as_int64())});
        }
        parsed = true;
      }
    }
    Hub::MetaData chosen;
    if (parsed) {
      chosen = *metaData;
    } else {
      IsRemote = false;
      const std::optional<Hub::MetaData> cached = GetMetaDataCached();
      chosen = cached ? *cached : GetMetaDataDefault();
      // With group 1 chosen, only {1, 2} is copied, so AdBox holds one row with reward 2. Mapping
      // stays empty on this path, and a group other than 0 or 1 leaves AdBox empty too.
      for (const AdBoxRow& row : BuiltIn()) {
        if (row.group == chosen.GroupId) adbox.push_back(row);
      }
    }
    MetaData = chosen;
    mapping_ = std::make_shared<const std::vector<MappingRow>>(std::move(mapping));
    adbox_ = std::make_shared<const std::vector<AdBoxRow>>(std::move(adbox));
    IsLoaded = true;
    Hub::ConfigHubUtil::L("InitConfig:" + getModuleString());
  }

  // Test access to the protected operations.
  void ProcessCache(Hub::CacheOperate op, std::int64_t duration) { processCache(op, duration); }
  std::string ModuleString() { return getModuleString(); }

  int initCalls = 0;

 protected:
  std::vector<std::string> SubModules() const override { return {"Mapping", "AdBox"}; }
  // Asks only that both names exist and hold arrays: an empty array passes, and further members of
  // the table are ignored.
  bool CheckTable(const boost::json::object& table) override {
    for (const std::string& name : SubModules()) {
      const auto* value = table.if_contains(name);
      if (value == nullptr || !value->is_array()) return false;
    }
    return true;
  }
  bool HasGroup(std::int32_t groupId) override { return groupId == 0 || groupId == 1; }
  std::shared_ptr<const void> GetConfigRows(std::type_index rowType, Hub::CacheOperate cacheOp,
                                            std::int64_t cacheDuration) override {
    if (!IsLoaded) Hub::ConfigHubManager::Instance()->LoadConfig(Guid());
    // Runs before the pointer is chosen, so tables replaced during this call are the ones
    // returned. The result is typeless: the caller must cast it to a const vector of the row type
    // it asked for.
    processCache(cacheOp, cacheDuration);
    if (rowType == typeid(MappingRow)) return mapping_;
    if (rowType == typeid(AdBoxRow)) return adbox_;
    throw std::out_of_range("no sub-table of that row type in " + Guid());
  }

 private:
  static std::vector<AdBoxRow> BuiltIn() { return {{0, 1}, {1, 2}}; }

  std::string guid_;
  std::int32_t minAndroid_;
  // Both pointers start at empty vectors, so they are not null even before the first InitConfig.
  std::shared_ptr<const std::vector<MappingRow>> mapping_ = std::make_shared<const std::vector<MappingRow>>();
  std::shared_ptr<const std::vector<AdBoxRow>> adbox_ = std::make_shared<const std::vector<AdBoxRow>>();
};

// The module JSON of `group` with one AdBox row whose reward tells the groups apart.
inline std::string ModuleJson(std::int32_t group, std::int32_t reward) {
  // ModuleJson(1, 7) yields {"Mapping":[{"group":1,"id":1}],"AdBox":[{"group":1,"reward":7}]},
  // which passes CheckTable.
  return "{\"Mapping\":[{\"group\":" + std::to_string(group) + ",\"id\":1}],\"AdBox\":[{\"group\":" +
         std::to_string(group) + ",\"reward\":" + std::to_string(reward) + "}]}";
}

}  // namespace networktest
