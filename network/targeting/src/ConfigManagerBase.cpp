/*
 * Lets a configuration module hold its user group with a pin in the common save record, called
 * cacheL2 in the log lines. Init registers the module with the hub and drops a pin whose group
 * cannot be found; processCache writes a pin, and the hub asks GetCacheGroupId on each load. Every
 * read goes through getCache, which deletes an outdated or expired pin, so even a query can change
 * the save. The pin names a group with its versions and times but holds no configuration text.
 */
#include "network/ConfigManagerBase.h"

#include "core/Utils.h"
#include "network/ConfigHubManager.h"
#include "network/ConfigHubUtil.h"

#include <limits>
#include <stdexcept>

namespace Quillmoor::ConfigHub {
namespace {

namespace API = BrindleCore::Network::API;

std::int64_t Now() { return BrindleCore::Utils::GetTimeStamp(); }

// a + b and a - b, held at the end of the 64-bit range they would pass: a pin's times come
// from the save, and a lifetime meant as "for ever" must not wrap into the past.
std::int64_t SaturatedSum(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  // Overflow needs both operands on the same side of 0, so the sign of b tells which end was
  // passed: createTime 1000 with the largest duration gives the 64-bit maximum and counts as not
  // expired.
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t SaturatedDifference(std::int64_t a, std::int64_t b) {
  std::int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  // Subtracting a negative b can only pass the upper end, a positive b only the lower one.
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

ConfigManagerBase::~ConfigManagerBase() {
  // The derived part is already gone here, so the guid saved at registration is used in place of
  // Guid(). After Release the handle is empty and nothing is done.
  if (ConfigHubManager* hub = registeredWith_.Get()) hub->forget(this, registeredGuid_);
}

MetaData ConfigManagerBase::GetMetaDataDefault() const {
  // The type is written with its namespace because the class has a member named MetaData, which
  // hides it.
  ConfigHub::MetaData meta;
  meta.VersionIOS = VersionMinIOS();
  meta.VersionAndroid = VersionMinAndroid();
  meta.GroupId = ConfigHubUtil::DefaultGroupId;
  return meta;
}

void ConfigManagerBase::Init() {
  ConfigHubManager& hub = *ConfigHubManager::Instance();
  if (!hub.IsRegistered(this)) hub.Register(this);
  checkCache();
}

void ConfigManagerBase::Release() {
  ConfigHubManager& hub = *ConfigHubManager::Instance();
  if (hub.IsRegistered(this)) hub.Unregister(this);
}

std::optional<API::ConfigHubPin> ConfigManagerBase::getCache(bool log) {
  const std::string guid = Guid();
  std::optional<API::ConfigHubPin> pin = API::GetCommonRecordSource()->GetConfigHub(guid);
  if (!pin) return std::nullopt;
  if (pin->versionAndroid < VersionMinAndroid()) {
    clearCache("version out of date, remove it.(v" + std::to_string(pin->versionAndroid) + " < v" +
               std::to_string(VersionMinAndroid()) + ")");
    return std::nullopt;
  }
  // A duration of 0 or less does not expire. Otherwise the last moment still counts: created at
  // 1000 with duration 600, the pin holds at 1600 and is removed at 1601.
  if (pin->duration <= 0 || SaturatedSum(pin->createTime, pin->duration) >= Now()) {
    if (log) ConfigHubUtil::L("load cacheL2:" + cacheLine(*pin));
    return pin;
  }
  clearCache("version out of time, remove it.");
  return std::nullopt;
}

std::string ConfigManagerBase::clearCache(const std::string& reason) {
  const std::string guid = Guid();
  if (!API::GetCommonRecordSource()->RemoveConfigHub(guid)) return "the cacheL2 of " + guid + " is not exist";
  const std::string text = "remove cacheL2:[" + guid + "] - " + reason;
  ConfigHubUtil::L(text);
  return text;
}

void ConfigManagerBase::checkCache() {
  const std::optional<API::ConfigHubPin> pin = getCache(false);
  if (!pin) return;
  // Either source is enough to keep the pin: the hub's cache or the module's own HasGroup. With
  // neither, a load would look for a group that is not there.
  if (ConfigHubManager::Instance()->CacheExist(Guid(), pin->userGroup) || HasGroup(pin->userGroup)) return;
  clearCache("the group(" + std::to_string(pin->userGroup) + ") is not available, remove it.");
}

void ConfigManagerBase::processCache(CacheOperate op, std::int64_t cacheDuration) {
  // getCache has already removed an outdated or expired pin, so a pin found here is still in
  // force.
  const std::optional<API::ConfigHubPin> pin = getCache(false);
  ConfigHub::MetaData source;
  switch (op) {
    case CacheOperate::None: return;
    case CacheOperate::UpdateCache: {
      // The old pin goes first, so a duration of 0 works as a plain removal and writes nothing
      // new.
      if (pin) clearCache("remove cache when update it manually.");
      if (cacheDuration == 0) return;
      const std::optional<ConfigHub::MetaData> assigned = ConfigHubManager::Instance()->GetMetaDataCached(Guid());
      // The server's group is pinned if it is cached; otherwise the default group with the
      // module's minimum versions, which pass the version check in getCache.
      source = assigned ? *assigned : GetMetaDataDefault();
      break;
    }
    case CacheOperate::UseCache:
      // UseCache leaves a valid pin as it is, so repeated calls do not extend its time.
      if (cacheDuration == 0 || pin) return;
      // A module that was never loaded has nothing to pin.
      if (!MetaData) return;
      source = *MetaData;
      break;
    default: throw std::out_of_range("op");
  }
  API::ConfigHubPin fresh;
  fresh.module = Guid();
  fresh.versionIOS = source.VersionIOS;
  fresh.versionAndroid = source.VersionAndroid;
  fresh.userGroup = source.GroupId;
  fresh.createTime = Now();
  fresh.duration = cacheDuration;
  if (!API::GetCommonRecordSource()->PutConfigHub(Guid(), fresh)) {
    ConfigHubUtil::E("no common save record to keep the cacheL2 of " + Guid());
    return;
  }
  ConfigHubUtil::L("save cacheL2:" + cacheLine(fresh));
  // UpdateCache may have chosen another group than the one in use, so the module is loaded again
  // under the new pin. UseCache pins what is already loaded and needs no reload.
  if (op == CacheOperate::UpdateCache) ConfigHubManager::Instance()->LoadConfig(Guid());
}

std::optional<MetaData> ConfigManagerBase::GetMetaDataCached() {
  const std::optional<API::ConfigHubPin> pin = getCache(true);
  if (!pin) return std::nullopt;
  ConfigHub::MetaData meta;
  meta.VersionIOS = pin->versionIOS;
  meta.VersionAndroid = pin->versionAndroid;
  meta.GroupId = pin->userGroup;
  return meta;
}

// -1 means no pin and makes cacheGet fall back on the group the server specified.
std::int32_t ConfigManagerBase::GetCacheGroupId(bool log) {
  const std::optional<API::ConfigHubPin> pin = getCache(log);
  return pin ? pin->userGroup : -1;
}

std::int64_t ConfigManagerBase::GetCacheCreateTime() {
  const std::optional<API::ConfigHubPin> pin = getCache(false);
  return pin ? pin->createTime : -1;
}

// True only when both groups are known and differ: a pin on 3 with remote 5 gives true, while a
// missing pin or a remote of -1 gives false.
bool ConfigManagerBase::IsGroupIdChanged(bool log) {
  const std::optional<API::ConfigHubPin> pin = getCache(false);
  if (!pin || pin->userGroup < 0) return false;
  const std::int32_t remote = ConfigHubManager::Instance()->GetGroupIdSpecified(Guid());
  if (remote < 0) return false;
  if (log) {
    ConfigHubUtil::L("IsGroupIdChanged:groupIdCached(" + std::to_string(pin->userGroup) + ")/groupIdRemote(" +
                     std::to_string(remote) + ")");
  }
  return pin->userGroup != remote;
}

std::string ConfigManagerBase::getModuleInfoString(std::int32_t versionIOS, std::int32_t versionAndroid,
                                                   std::int32_t currentGroup, std::int32_t cacheGroup,
                                                   const std::optional<std::string>& left) {
  const std::int32_t remote = ConfigHubManager::Instance()->GetGroupIdSpecified(Guid());
  return "[" + Guid() + " - version<i(" + std::to_string(versionIOS) + ")/a(" + std::to_string(versionAndroid) +
         ")> group<current(" + std::to_string(currentGroup) + ")/remote(" + std::to_string(remote) + ")/cache(" +
         std::to_string(cacheGroup) + ")>" + (left ? " left<" + *left + ">" : std::string()) + "]";
}

std::string ConfigManagerBase::cacheLine(const API::ConfigHubPin& pin) {
  const std::string left =
      pin.duration < 0 ? std::string("permanent")
                       : std::to_string(SaturatedDifference(Now(), SaturatedSum(pin.createTime, pin.duration)));
  return "cache:" + getModuleInfoString(pin.versionIOS, pin.versionAndroid, MetaData ? MetaData->GroupId : -1,
                                        pin.userGroup, left);
}

// In this text -1 marks a value that is not there, because no configuration is loaded or no pin is
// held.
std::string ConfigManagerBase::getModuleString() {
  const std::optional<API::ConfigHubPin> pin = getCache(false);
  return getModuleInfoString(MetaData ? MetaData->VersionIOS : -1, MetaData ? MetaData->VersionAndroid : -1,
                             MetaData ? MetaData->GroupId : -1, pin ? pin->userGroup : -1, std::nullopt);
}

std::string ConfigManagerBase::getCacheString() {
  const std::optional<API::ConfigHubPin> pin = getCache(false);
  if (!pin) return "cache:[null]";
  return cacheLine(*pin);
}

std::string ConfigManagerBase::DebugCacheClear() { return clearCache("from debug"); }

}  // namespace Quillmoor::ConfigHub
