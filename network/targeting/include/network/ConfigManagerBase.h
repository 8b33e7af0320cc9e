// ConfigManagerBase: the base of every server-segmented configuration module. It ties the
// module to the configuration hub and owns the module's level-2 cache record, the group the
// game pinned for it, kept in the player's save (StorageCommon.configHub[Guid]) with a
// lifetime. Main thread.
#pragma once

#include "engine/Object.h"
#include "network/CommonRecord.h"
#include "network/MetaData.h"

#include <boost/json/object.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace Quillmoor::ConfigHub {

class ConfigHubManager;

class ConfigManagerBase {
 public:
  ConfigManagerBase() = default;
  // Unregisters the module when the hub still holds it.
  virtual ~ConfigManagerBase();
  ConfigManagerBase(const ConfigManagerBase&) = delete;
  ConfigManagerBase& operator=(const ConfigManagerBase&) = delete;

  // Identity of the data in use; absent until the first InitConfig.
  std::optional<ConfigHub::MetaData> MetaData;
  bool IsRemote = false;  // the data in use came from the server
  bool IsLoaded = false;  // InitConfig has run at least once

  // --- the virtual slots, in order ---
  // The module's unique id: its name for the segmentation service and both caches' key.
  virtual std::string Guid() const = 0;
  virtual std::int32_t VersionMinIOS() const = 0;
  virtual std::int32_t VersionMinAndroid() const = 0;

 protected:
  virtual std::vector<std::string> SubModules() const = 0;
  // Whether `table` holds every sub-table.
  virtual bool CheckTable(const boost::json::object& table) = 0;
  // Whether the built-in tables know `groupId`.
  virtual bool HasGroup(std::int32_t groupId) = 0;
  // The rows of the sub-table whose row type is `rowType`, as a std::vector of that type.
  // A module: LoadConfig when not IsLoaded, processCache(cacheOp, cacheDuration), then the
  // table; an unknown row type throws std::out_of_range. A script module's adapter answers
  // null.
  virtual std::shared_ptr<const void> GetConfigRows(std::type_index rowType, CacheOperate cacheOp,
                                                    std::int64_t cacheDuration) = 0;

 public:
  // GetConfig<T>: the rows of the sub-table of row type T (null from a script module's
  // adapter). The rows are shared with the module and stay valid after a reload.
  template <class T>
  std::shared_ptr<const std::vector<T>> GetConfig(CacheOperate cacheOp = CacheOperate::None,
                                                  std::int64_t cacheDuration = 0) {
    return std::static_pointer_cast<const std::vector<T>>(
        GetConfigRows(std::type_index(typeid(T)), cacheOp, cacheDuration));
  }
  // Takes a group's data over (both absent: the built-in tables).
  virtual void InitConfig(const std::optional<ConfigHub::MetaData>& metaData,
                          const std::optional<std::string>& jsonData) = 0;

 protected:
  // VersionMinIOS, VersionMinAndroid, group 0.
  virtual ConfigHub::MetaData GetMetaDataDefault() const;

 public:
  // --- the base's operations ---
  // Registers with the hub unless the guid is registered, then drops a level-2 pin whose
  // group neither the hub's level 1 holds nor HasGroup knows ("the group({0}) is not
  // available, remove it.").
  void Init();
  // Unregisters from the hub when registered.
  void Release();
  // The valid level-2 userGroup, or -1.
  std::int32_t GetCacheGroupId(bool log);
  // The valid level-2 createTime, or -1.
  std::int64_t GetCacheCreateTime();
  // A valid pin with a group >= 0 and a level-1 GroupIdSpecified >= 0 that differ.
  bool IsGroupIdChanged(bool log);
  // "cache:[null]", or "cache:" + the module info of the pin with its remaining time.
  std::string getCacheString();
  // Removes the level-2 record ("from debug"); the removal's text.
  std::string DebugCacheClear();

 protected:
  // Applies `op` to the level-2 record: UseCache pins the group in use (unless a pin
  // exists, the duration is 0 or the module was never loaded); UpdateCache removes the pin
  // and, for a non-zero duration, pins the hub's assigned group (or the default) and
  // reloads. Throws std::out_of_range naming "op" for another value.
  void processCache(CacheOperate op, std::int64_t cacheDuration);
  // The valid level-2 record as MetaData, with logging.
  std::optional<ConfigHub::MetaData> GetMetaDataCached();
  // The module info for the current MetaData (-1 for each value without it).
  std::string getModuleString();
  // For the status lines: the hub's GroupIdSpecified of this module.
  friend class ConfigHubManager;

 private:
  // The level-2 record when valid; drops an outdated or expired one.
  std::optional<BrindleCore::Network::API::ConfigHubPin> getCache(bool log);
  std::string clearCache(const std::string& reason);
  void checkCache();
  std::string getModuleInfoString(std::int32_t versionIOS, std::int32_t versionAndroid, std::int32_t currentGroup,
                                  std::int32_t cacheGroup, const std::optional<std::string>& left);
  std::string cacheLine(const BrindleCore::Network::API::ConfigHubPin& pin);

  engine::Handle<ConfigHubManager> registeredWith_;
  std::string registeredGuid_;  // the guid it was registered under
};

}  // namespace Quillmoor::ConfigHub
