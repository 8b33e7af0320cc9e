// ConfigHubManager: the registry of the server-segmented configuration modules and owner
// of their level-1 device cache ("ConfigHub_" + guid in the preferences, enciphered): it
// feeds each module the pinned group's data, else the server-assigned group's, else none;
// asks the segmentation service for all modules, then for pinned groups it lacks; and
// announces each finished update with ConfigHubUpdatedEvent. A reply is taken over one
// module a frame, replies in the order they came, so a large answer never holds up one
// frame; the event fires after its last module. Main thread.
#pragma once

#include "core/Manager.h"
#include "network/ConfigHubCache.h"
#include "engine/Routine.h"
#include "network/MetaData.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Quillmoor::ConfigHub {

class ConfigManagerBase;

class ConfigHubManager : public Manager<ConfigHubManager> {
 public:
  // Make a full request after every successful login.
  bool AutoSync = false;

  // Adds the module under its guid (not owned; it must Release, or be destroyed, before it
  // goes). A guid registered before logs "register " + guid + " to config hub repeated."
  // and changes nothing.
  void Register(ConfigManagerBase* module);
  // Removes it; an unknown guid logs "unregister " + guid + " from config hub cannot be
  // found.".
  void Unregister(ConfigManagerBase* module);
  bool IsRegistered(const ConfigManagerBase* module) const;

  // Loads every registered module from the caches (logged), then makes a full request.
  void Init();
  // Loads one registered module from the caches (logged); an unknown guid is ignored.
  void LoadConfig(const std::string& guid);
  // Makes the second request: the pinned groups that level 1 lacks (nothing for none).
  void CheckRemoteConfig();
  // A full request when AutoSync is set.
  void OnLoginSuccess();

  // Module guid -> MetaData.GroupId in decimal, for every module with MetaData.
  std::map<std::string, std::string> GetStatusInfo() const;
  // The level-1 GroupIdSpecified, or -1 without a level-1 entry.
  std::int32_t GetGroupIdSpecified(const std::string& guid);
  // The MetaData of the level-1 group GroupIdSpecified of a registered module, when cached.
  std::optional<ConfigHub::MetaData> GetMetaDataCached(const std::string& guid);
  // A level-1 entry exists and holds `groupId`.
  bool CacheExist(const std::string& guid, std::int32_t groupId);

  // --- debugging (indexes address the modules in registration order; a negative or too
  // large index selects every module) ---
  std::string DebugCacheGetRemote();
  std::string DebugGroupList();
  std::string DebugCacheL1Get(int idx);
  std::string DebugCacheL1Clear(int idx);
  std::string DebugCacheL2Get(int idx);
  std::string DebugCacheL2Clear(int idx);

 private:
  // The level-1 entry of `guid` (memory, else the preference). A preference that does not
  // decode, decipher or parse is removed with its reason logged.
  CacheModule* cacheModuleGet(const std::string& guid);
  std::optional<CacheGroup> cacheGet(const std::string& guid, std::int32_t minVersionIOS,
                                     std::int32_t minVersionAndroid, std::int32_t groupId, bool log);
  void cacheRemove(const std::string& guid, const std::string& reason);
  void cacheWrite(const CacheModule& entry);
  void loadConfig(ConfigManagerBase& module, bool log);
  bool cacheUpdate(const std::string& guid, std::int32_t minVersionIOS, std::int32_t minVersionAndroid,
                   const std::optional<ConfigHub::MetaData>& metaData, const std::string& json, bool isRemoteSpecify);
  void getRemoteConfig(bool full);
  void onRemoteResponse(bool success, const BrindleCore::Network::API::Protocol::SGetSegmentationConfig* reply,
                        bool isRemoteSpecify);
  // Takes over the queued replies, one registered module a frame; each reply ends with
  // ConfigHubUpdatedEvent and, for a full reply, the second request.
  engine::Routine takeOverReplies();
  ConfigManagerBase* ModuleAt(int idx) const;
  // Drops a module that is being destroyed (its virtual calls no longer work).
  void forget(const ConfigManagerBase* module, const std::string& guid);
  friend class ConfigManagerBase;

  std::map<std::string, ConfigManagerBase*> modules;
  std::vector<std::string> modulesDebug;
  std::map<std::string, CacheModule> cacheModules;  // keyed by "ConfigHub_" + guid

  struct PendingReply {
    ConfigHubData data;
    bool isRemoteSpecify = false;
  };
  std::deque<PendingReply> replies;  // successful replies not yet taken over, oldest first
  bool takingOver = false;           // takeOverReplies is running
};

}  // namespace Quillmoor::ConfigHub
