// StorageCommon, the SDK's own save record (identity of the player and the device, account
// bindings, locale, purchase totals, attribution, device facts, A/B and segmentation
// groups, the configuration hub's cache, ad counters, free extensions), and its three small
// records. The first root of the save registry. Main thread only.
#pragma once

#include "storage/StorageBase.h"
#include "storage/StorageDictionary.h"

#include <cstdint>
#include <memory>
#include <string>

namespace BrindleCore::Storage {

// Attribution data of the install; the refresh fills each field only while it is empty.
#define BRINDLE_STORAGE_MARKETING_FIELDS(VALUE, NESTED) \
  VALUE(tracker, Tracker, 0, "", String)                \
  VALUE(network, Network, 0, "", String)                \
  VALUE(campaign, Campaign, 0, "", String)              \
  VALUE(adGroup, AdGroup, 0, "", String)                \
  VALUE(creative, Creative, 0, "", String)              \
  VALUE(clickLabel, ClickLabel, 0, "", String)

class StorageMarketing : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageMarketing, BRINDLE_STORAGE_MARKETING_FIELDS)
};

// Active-day counters, advanced by the account manager at most once per UTC day.
#define BRINDLE_STORAGE_ACTIVE_DATA_FIELDS(VALUE, NESTED)              \
  VALUE(lastActiveTime, LastActiveTime, 0, 0, std::uint64_t)           \
  VALUE(totalActiveDays, TotalActiveDays, 0, 0, std::uint32_t)         \
  VALUE(continuousActiveDays, ContinuousActiveDays, 0, 0, std::uint32_t) \
  VALUE(activeRevenueUSDCents, ActiveRevenueUSDCents, 0, 0, std::uint64_t)

class StorageActiveData : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageActiveData, BRINDLE_STORAGE_ACTIVE_DATA_FIELDS)
};

// One cache entry of the configuration hub: the module's guid, the versions of its cached
// data, the group it was pinned to, when it was made (ms, local clock) and its lifetime in
// ms (0 or less: never expires).
#define BRINDLE_STORAGE_CONFIG_HUB_FIELDS(VALUE, NESTED)        \
  VALUE(module, Module, 0, "", String)                          \
  VALUE(versionIOS, VersionIOS, 0, 0, std::int32_t)             \
  VALUE(versionAndroid, VersionAndroid, 0, 0, std::int32_t)     \
  VALUE(userGroup, UserGroup, 0, 0, std::int32_t)               \
  VALUE(createTime, CreateTime, 0, 0, std::int64_t)             \
  VALUE(duration, Duration, 0, 0, std::int64_t)

class StorageConfigHub : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageConfigHub, BRINDLE_STORAGE_CONFIG_HUB_FIELDS)
};

// In declaration order, which is the member order of its JSON object. `extensions` is the
// one container of the save built with both sync flags: every change of it asks for a local
// save and an upload on the next frame. `updatedAt` is stamped by each local save without
// counting a change.
#define BRINDLE_STORAGE_COMMON_FIELDS(VALUE, NESTED)                                                    \
  VALUE(playerId, PlayerId, kForcesLocalSave, 0, std::uint64_t)                                        \
  VALUE(deviceId, DeviceId, kForcesLocalSave, "", String)                                              \
  VALUE(email, Email, kForcesLocalSave, "", String)                                                    \
  VALUE(facebookId, FacebookId, kForcesLocalSave, "", String)                                          \
  VALUE(facebookName, FacebookName, 0, "", String)                                                     \
  VALUE(facebookEmail, FacebookEmail, 0, "", String)                                                   \
  VALUE(name, Name, 0, "", String)                                                                     \
  VALUE(revenueCount, RevenueCount, kForcesLocalSave, 0, std::uint32_t)                                \
  VALUE(revenueUSDCents, RevenueUSDCents, kForcesLocalSave, 0, std::uint64_t)                          \
  VALUE(lastRevenueTime, LastRevenueTime, kForcesLocalSave, 0, std::uint64_t)                          \
  VALUE(installedAt, InstalledAt, 0, 0, std::uint64_t)                                                 \
  VALUE(updatedAt, UpdatedAt, 0, 0, std::uint64_t)                                                     \
  VALUE(adjustId, AdjustId, kForcesLocalSave, "", String)                                              \
  VALUE(adid, Adid, 0, "", String)                                                                     \
  VALUE(idfa, Idfa, 0, "", String)                                                                     \
  VALUE(idfv, Idfv, 0, "", String)                                                                     \
  VALUE(gaid, Gaid, 0, "", String)                                                                     \
  VALUE(platform, Platform, 0, 0, std::int32_t)                                                        \
  VALUE(locale, Locale, 0, "", String)                                                                 \
  VALUE(origLocale, OrigLocale, 0, "", String)                                                         \
  VALUE(country, Country, 0, "", String)                                                               \
  VALUE(region, Region, 0, "", String)                                                                 \
  VALUE(timeZone, TimeZone, 0, "", String)                                                             \
  VALUE(resVersion, ResVersion, 0, "", String)                                                         \
  VALUE(naviveVersion, NaviveVersion, 0, "", String)                                                   \
  VALUE(deviceModel, DeviceModel, 0, "", String)                                                       \
  VALUE(deviceType, DeviceType, 0, "", String)                                                         \
  VALUE(deviceMemory, DeviceMemory, 0, "", String)                                                     \
  VALUE(inviteCode, InviteCode, 0, "", String)                                                         \
  NESTED(abtests, Abtests, 0, (), StorageDictionary<std::string, String>)                              \
  VALUE(firebaseInstanceId, FirebaseInstanceId, 0, "", String)                                         \
  VALUE(appleAccountId, AppleAccountId, 0, "", String)                                                 \
  VALUE(adsPredictUserGroup, AdsPredictUserGroup, 0, 0, std::int32_t)                                  \
  NESTED(marketing, Marketing, 0, (), StorageMarketing)                                                \
  VALUE(adsUserGroupMarketingOverride, AdsUserGroupMarketingOverride, 0, false, bool)                  \
  NESTED(activeData, ActiveData, 0, (), StorageActiveData)                                             \
  VALUE(adCountResetTime, AdCountResetTime, 0, 0, std::int64_t)                                        \
  VALUE(adCountStageState, AdCountStageState, 0, 0, std::int32_t)                                      \
  VALUE(adRewardWatchedCount, AdRewardWatchedCount, 0, 0, std::int32_t)                                \
  NESTED(remoteGroupIdDatas, RemoteGroupIdDatas, 0, (), StorageDictionary<std::string, std::uint32_t>) \
  NESTED(configHub, ConfigHub, 0, (), StorageDictionary<std::string, std::shared_ptr<StorageConfigHub>>) \
  VALUE(campaignTypeCode, CampaignTypeCode, 0, 0, std::int32_t)                                        \
  NESTED(extensions, Extensions, 0, (true, true), StorageDictionary<std::string, String>)

class StorageCommon : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageCommon, BRINDLE_STORAGE_COMMON_FIELDS)

  // The local save's stamp: milliseconds since 1970 UTC, stored without counting a change.
  void StampUpdatedAt(std::uint64_t millis) { updatedAt = millis; }
};

}  // namespace BrindleCore::Storage
