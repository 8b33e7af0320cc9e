/*
 * Keeps the registered configuration modules, their cached configuration groups and the server
 * replies that update them. Each load asks the module for its pinned group, looks that group up in
 * the cache and hands the result, or nothing, to InitConfig. The cache has two layers under one
 * key: cacheModules in memory and an encrypted copy in the preferences. Replies wait in a queue,
 * and one routine takes them over, a module per frame. A full reply sets the specified group of
 * the modules it updates and is followed by a request for pinned groups that are still missing.
 */
#include "network/ConfigHubManager.h"

#include "core/Base64.h"
#include "core/EventManager.h"
#include "core/RijndaelManager.h"
#include "core/SDKEvents/ConfigEvents.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "network/ConfigHubUtil.h"
#include "network/ConfigManagerBase.h"
#include "network/UserGroupConfigManager.h"

#include "remote_config.pb.h"

#include <exception>

namespace Quillmoor::ConfigHub {
namespace {

using BrindleCore::Network::RemoteConfig::UserGroupConfigManager;

void SavePreferences() {
  if (!engine::Prefs().Save()) ConfigHubUtil::E("the preferences could not be saved");
}

}  // namespace

// The first module under a guid stays; a second one is refused. Nothing is loaded here: Init or
// LoadConfig does that.
void ConfigHubManager::Register(ConfigManagerBase* module) {
  const std::string guid = module->Guid();
  if (modules.contains(guid)) {
    ConfigHubUtil::E("register " + guid + " to config hub repeated.");
    return;
  }
  modules[guid] = module;
  // modulesDebug holds the guids in order of registration and has to match the keys of modules,
  // since Init and the debug methods look its entries up with at(), which throws on a missing
  // guid.
  modulesDebug.push_back(guid);
  module->registeredWith_ = engine::Handle<ConfigHubManager>(this);
  module->registeredGuid_ = guid;
}

void ConfigHubManager::Unregister(ConfigManagerBase* module) {
  const std::string guid = module->Guid();
  const auto found = modules.find(guid);
  // The pointer is compared too, so a module refused as a duplicate cannot remove the one that
  // holds the guid.
  if (found == modules.end() || found->second != module) {
    ConfigHubUtil::E("unregister " + guid + " from config hub cannot be found.");
    return;
  }
  modules.erase(found);
  std::erase(modulesDebug, guid);
  module->registeredWith_ = nullptr;
}

bool ConfigHubManager::IsRegistered(const ConfigManagerBase* module) const {
  const auto found = modules.find(module->Guid());
  return found != modules.end() && found->second == module;
}

void ConfigHubManager::Init() {
  for (const std::string& guid : modulesDebug) loadConfig(*modules.at(guid), true);
  getRemoteConfig(true);
}

void ConfigHubManager::LoadConfig(const std::string& guid) {
  const auto found = modules.find(guid);
  if (found != modules.end()) loadConfig(*found->second, true);
}

void ConfigHubManager::CheckRemoteConfig() { getRemoteConfig(false); }

void ConfigHubManager::OnLoginSuccess() {
  if (AutoSync) getRemoteConfig(true);
}

std::map<std::string, std::string> ConfigHubManager::GetStatusInfo() const {
  std::map<std::string, std::string> status;
  for (const auto& [guid, module] : modules) {
    if (module->MetaData) status[guid] = std::to_string(module->MetaData->GroupId);
  }
  return status;
}

std::int32_t ConfigHubManager::GetGroupIdSpecified(const std::string& guid) {
  const CacheModule* entry = cacheModuleGet(guid);
  return entry == nullptr ? -1 : entry->GroupIdSpecified;
}

std::optional<MetaData> ConfigHubManager::GetMetaDataCached(const std::string& guid) {
  if (!modules.contains(guid)) return std::nullopt;
  const CacheModule* entry = cacheModuleGet(guid);
  if (entry == nullptr) return std::nullopt;
  const auto group = entry->Groups.find(entry->GroupIdSpecified);
  if (group == entry->Groups.end()) return std::nullopt;
  return group->second.MetaData;
}

bool ConfigHubManager::CacheExist(const std::string& guid, std::int32_t groupId) {
  const CacheModule* entry = cacheModuleGet(guid);
  return entry != nullptr && entry->Groups.contains(groupId);
}

// Looks in memory first, then decrypts the stored copy and keeps it in memory, so later calls skip
// that work. The pointer leads into cacheModules: cacheRemove for the same guid, which cacheGet
// may call, leaves it dangling, so it has to be fetched again afterwards.
CacheModule* ConfigHubManager::cacheModuleGet(const std::string& guid) {
  const std::string key = ConfigHubUtil::GetCacheModuleKey(guid);
  if (const auto found = cacheModules.find(key); found != cacheModules.end()) return &found->second;
  engine::Preferences& prefs = engine::Prefs();
  if (!prefs.HasKey(key)) return nullptr;
  std::string error;
  std::optional<CacheModule> entry;
  try {
    const std::string text =
        BrindleCore::Util::RijndaelManager::Instance()->DecryptStringFromBytes(BrindleCore::Base64Decode(prefs.GetString(key)));
    entry = CacheModule::FromJson(text, error);
  } catch (const std::exception& failure) {
    error = failure.what();
  }
  if (!entry) {
    // Dropping the stored copy keeps later calls from trying to decrypt it again, and lets
    // cacheUpdate start a fresh entry.
    cacheRemove(guid, "unreadable cache (" + error + ")");
    return nullptr;
  }
  return &cacheModules.emplace(key, std::move(*entry)).first->second;
}

std::optional<CacheGroup> ConfigHubManager::cacheGet(const std::string& guid, std::int32_t /*minVersionIOS*/,
                                                     std::int32_t minVersionAndroid, std::int32_t groupId, bool log) {
  const CacheModule* entry = cacheModuleGet(guid);
  if (entry == nullptr) return std::nullopt;
  // A module without a pin passes -1 and gets the group the server specified: with
  // GroupIdSpecified 7, -1 looks up group 7, while a pin on 3 looks up 3 and does not fall back to
  // 7.
  if (groupId < 0) groupId = entry->GroupIdSpecified;
  const auto found = entry->Groups.find(groupId);
  if (found == entry->Groups.end()) return std::nullopt;
  const CacheGroup group = found->second;
  if (group.MetaData.VersionAndroid >= minVersionAndroid) {
    if (log) ConfigHubUtil::L("load cacheL1:[" + guid + "] - " + group.ToString(true));
    return group;
  }
  // One outdated group removes the whole entry, with its other groups and GroupIdSpecified. With a
  // minimum of 12, a group at version 10 ends here.
  cacheRemove(guid, "version out of date.(v" + std::to_string(group.MetaData.VersionAndroid) + " < v" +
                        std::to_string(minVersionAndroid) + ")");
  return std::nullopt;
}

void ConfigHubManager::cacheRemove(const std::string& guid, const std::string& reason) {
  const std::string key = ConfigHubUtil::GetCacheModuleKey(guid);
  cacheModules.erase(key);
  engine::Prefs().DeleteKey(key);
  SavePreferences();
  ConfigHubUtil::L("remove cacheL1:[" + guid + "] - " + reason);
}

void ConfigHubManager::cacheWrite(const CacheModule& entry) {
  // A thrown failure is logged and goes no further, so the entry in memory stays in use.
  try {
    const auto cipher = BrindleCore::Util::RijndaelManager::Instance()->EncryptStringToBytes(entry.ToJson());
    engine::Prefs().SetString(ConfigHubUtil::GetCacheModuleKey(entry.Guid), BrindleCore::Base64Encode(cipher));
    SavePreferences();
  } catch (const std::exception& failure) {
    ConfigHubUtil::E("the cacheL1 of " + entry.Guid + " could not be written: " + failure.what());
  }
}

// The module is initialised in either case; two empty optionals tell it that no usable group is
// cached.
void ConfigHubManager::loadConfig(ConfigManagerBase& module, bool log) {
  const std::int32_t groupId = module.GetCacheGroupId(log);
  const std::optional<CacheGroup> group =
      cacheGet(module.Guid(), module.VersionMinIOS(), module.VersionMinAndroid(), groupId, log);
  if (group) {
    module.InitConfig(group->MetaData, group->JsonData);
  } else {
    module.InitConfig(std::nullopt, std::nullopt);
  }
}

// Returns true only if the group was put in the cache, which is the caller's sign to reload. With
// a minimum of 10 and a cached version 12, an incoming 9 or 11 is refused, while another 12 is
// taken and replaces the cached text.
bool ConfigHubManager::cacheUpdate(const std::string& guid, std::int32_t minVersionIOS, std::int32_t minVersionAndroid,
                                   const std::optional<MetaData>& metaData, const std::string& json,
                                   bool isRemoteSpecify) {
  if (!metaData || json.empty()) return false;
  if (metaData->VersionAndroid < minVersionAndroid) return false;
  const std::optional<CacheGroup> cached = cacheGet(guid, minVersionIOS, minVersionAndroid, metaData->GroupId, false);
  if (cached && metaData->VersionAndroid < cached->MetaData.VersionAndroid) return false;
  // Fetched only after cacheGet, which may have removed the entry as outdated. In that case, as on
  // first use, a fresh entry is made.
  CacheModule* entry = cacheModuleGet(guid);
  if (entry == nullptr) {
    CacheModule fresh;
    fresh.Guid = guid;
    entry = &cacheModules.emplace(ConfigHubUtil::GetCacheModuleKey(guid), std::move(fresh)).first->second;
  }
  CacheGroup& group = entry->Groups[metaData->GroupId];
  group = CacheGroup{*metaData, json};
  // Only a full reply moves the specified group. A reply for pinned groups adds its group beside
  // it, so the server's assignment survives.
  if (isRemoteSpecify) entry->GroupIdSpecified = metaData->GroupId;
  cacheWrite(*entry);
  ConfigHubUtil::L("save cacheL1:[" + guid + "] - groupIdSpecified:" + std::to_string(entry->GroupIdSpecified) +
                   ", group:" + group.ToString(true));
  return true;
}

// A full request names all modules; the other sends only guids whose pinned group is not cached. A
// pin on 5 with only group 2 cached is sent, while a module without a pin (-1) is not.
void ConfigHubManager::getRemoteConfig(bool full) {
  const engine::Handle<ConfigHubManager> self(this);
  auto onReply = [self, full](bool success, const BrindleCore::Network::API::Protocol::SGetSegmentationConfig* reply) {
    // The handle is asked when the reply comes, and a null answer drops the reply, so the callback
    // does not rely on a bare this.
    if (ConfigHubManager* hub = self.Get()) hub->onRemoteResponse(success, reply, full);
  };
  if (full) {
    std::vector<std::string> names;
    for (const auto& entry : modules) names.push_back(entry.first);
    UserGroupConfigManager::Instance()->Request(names, onReply, false);
    return;
  }
  std::map<std::string, std::uint32_t> pinned;
  for (const auto& [guid, module] : modules) {
    const std::int32_t group = module->GetCacheGroupId(false);
    if (group >= 0 && !CacheExist(guid, group)) pinned[guid] = static_cast<std::uint32_t>(group);
  }
  UserGroupConfigManager::Request(pinned, onReply, false);
}

void ConfigHubManager::onRemoteResponse(bool success,
                                        const BrindleCore::Network::API::Protocol::SGetSegmentationConfig* reply,
                                        bool isRemoteSpecify) {
  if (!success || reply == nullptr) return;
  replies.push_back({ConfigHubData(*reply), isRemoteSpecify});
  if (!takingOver) {
    // Set before the routine starts: if the routine ran through at once, setting the flag
    // afterwards would leave it true and later replies would wait in the queue for good.
    takingOver = true;
    StartRoutine(takeOverReplies());
  }
}

engine::Routine ConfigHubManager::takeOverReplies() {
  while (!replies.empty()) {
    // Moved out and popped before the first wait, so the loop below works on a local value while
    // new replies join the queue.
    const PendingReply reply = std::move(replies.front());
    replies.pop_front();
    for (const auto& [guid, meta] : reply.data.metaData) {
      if (!modules.contains(guid)) {
        ConfigHubUtil::E("the " + guid + " is unregister when initial from server.");
        continue;
      }
      // One module a frame: its take-over (with its write to the disk) and its reload each
      // handle the module's whole JSON.
      co_await engine::NextFrame{};
      // Looked up again because the module may have been released or replaced during the frame; a
      // pointer taken before the wait could dangle.
      const auto found = modules.find(guid);
      if (found == modules.end()) continue;  // released meanwhile
      ConfigManagerBase& module = *found->second;
      if (cacheUpdate(guid, module.VersionMinIOS(), module.VersionMinAndroid(), meta, reply.data.GetData(guid),
                      reply.isRemoteSpecify)) {
        loadConfig(module, false);
      }
    }
    BrindleCore::EventManager::Instance().Trigger<BrindleCore::SDKEvents::ConfigHubUpdatedEvent>().Trigger();
    // Only a full reply leads to this second request, and its answer comes in with isRemoteSpecify
    // false, so the chain ends there.
    if (reply.isRemoteSpecify) getRemoteConfig(false);
  }
  takingOver = false;
}

// Called from the module's destructor, so the pointer is only compared and not used to reach the
// object.
void ConfigHubManager::forget(const ConfigManagerBase* module, const std::string& guid) {
  const auto found = modules.find(guid);
  if (found == modules.end() || found->second != module) return;
  modules.erase(found);
  std::erase(modulesDebug, guid);
}

// Null for an index out of range, which several debug methods take to mean all modules:
// DebugCacheL1Clear(-1) clears the entries of all registered modules.
ConfigManagerBase* ConfigHubManager::ModuleAt(int idx) const {
  if (idx < 0 || static_cast<std::size_t>(idx) >= modulesDebug.size()) return nullptr;
  return modules.at(modulesDebug[static_cast<std::size_t>(idx)]);
}

std::string ConfigHubManager::DebugCacheGetRemote() {
  getRemoteConfig(true);
  return "ok";
}

std::string ConfigHubManager::DebugGroupList() {
  std::string text = "Modules:\n";
  for (std::size_t i = 0; i < modulesDebug.size(); ++i) {
    const ConfigManagerBase& module = *modules.at(modulesDebug[i]);
    text += std::to_string(i) + " - [" + modulesDebug[i] + "]:" + (module.MetaData ? module.MetaData->ToString() : "") +
            "\n";
  }
  return text;
}

std::string ConfigHubManager::DebugCacheL1Get(int idx) {
  if (ConfigManagerBase* module = ModuleAt(idx)) {
    const std::string guid = module->Guid();
    const CacheModule* entry = cacheModuleGet(guid);
    if (entry == nullptr) return "[" + guid + "] - null";
    const std::string text = entry->ToString(true);
    ConfigHubUtil::L(text);
    return ConfigHubUtil::DebugString(text);
  }
  std::string text = "Modules:\n";
  for (std::size_t i = 0; i < modulesDebug.size(); ++i) {
    text += std::to_string(i) + " - [" + modulesDebug[i] + "]:" +
            (cacheModuleGet(modulesDebug[i]) != nullptr ? "cached" : "null") + "\n";
  }
  return text;
}

// Loaded modules keep the configuration they have; the cleared cache shows only at their next
// load.
std::string ConfigHubManager::DebugCacheL1Clear(int idx) {
  if (ConfigManagerBase* module = ModuleAt(idx)) {
    const std::string guid = module->Guid();
    cacheRemove(guid, "debug clear " + std::to_string(idx));
    return "[" + guid + "] cleared!";
  }
  for (const std::string& guid : modulesDebug) cacheRemove(guid, "debug clear all");
  return "L1 all cleared";
}

std::string ConfigHubManager::DebugCacheL2Get(int idx) {
  if (ConfigManagerBase* module = ModuleAt(idx)) return module->getCacheString();
  std::string text = "Modules:\n";
  for (std::size_t i = 0; i < modulesDebug.size(); ++i) {
    text += std::to_string(i) + " - [" + modulesDebug[i] + "]\n";
  }
  return text;
}

std::string ConfigHubManager::DebugCacheL2Clear(int idx) {
  if (ConfigManagerBase* module = ModuleAt(idx)) return module->DebugCacheClear();
  std::string text;
  for (const std::string& guid : modulesDebug) text += modules.at(guid)->DebugCacheClear() + "\n";
  return text;
}

}  // namespace Quillmoor::ConfigHub
