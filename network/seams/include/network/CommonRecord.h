// What the network folder reads and writes of the save: whether the save registry is ready,
// its three version counters, the members of the SDK's common save record that analytics
// and the targeting services read, and the record's members that the targeting services
// write (through the record's tracked setters). The save storage (a higher folder)
// registers the real source at start-up; until then there is no save yet: not inited, no
// record, every counter 0, every write refused. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace BrindleCore::Network::API {

// A copy of the common save record's members that the network folder reads, taken at one
// moment (once per analytics batch, once per purchase-value check).
struct CommonRecord {
  std::uint64_t playerId = 0;
  std::uint64_t installedAt = 0;
  std::uint64_t updatedAt = 0;  // ms since 1970-01-01 UTC of the last local save
  std::uint64_t revenueUSDCents = 0;
  std::string name;
  std::string email;
  std::string facebookId;
  std::string facebookEmail;
  std::string facebookName;
  std::string adid;
  std::string idfa;
  std::string adjustId;
  std::string country;
  std::string resVersion;
  std::string naviveVersion;
  std::string deviceId;
  std::string marketingCampaign;  // marketing.campaign
  std::int32_t adsPredictUserGroup = 0;
  bool adsUserGroupMarketingOverride = false;
  std::int32_t campaignTypeCode = 0;
  // A/B test key -> group.
  std::map<std::string, std::string> abtests;

  // The account's bindings as AccountManager reports them: a non-empty Facebook id, a
  // non-empty e-mail.
  bool HasBindFacebook() const { return !facebookId.empty(); }
  bool HasBindEmail() const { return !email.empty(); }
};

// One level-2 entry of the configuration hub (StorageConfigHub): the module's guid, the
// versions of the pinned data, the pinned group, when the pin was made (Utils.GetTimeStamp,
// ms on the local clock) and its lifetime in ms (0 or less: never expires).
struct ConfigHubPin {
  std::string module;
  std::int32_t versionIOS = 0;
  std::int32_t versionAndroid = 0;
  std::int32_t userGroup = 0;
  std::int64_t createTime = 0;
  std::int64_t duration = 0;

  bool operator==(const ConfigHubPin&) const = default;
};

class ICommonRecordSource {
 public:
  virtual ~ICommonRecordSource() = default;

  // StorageManager.Inited: the save roots are registered and the local save was read.
  virtual bool Inited() const = 0;
  // StorageManager.LocalVersion, RemoteVersionACK and RemoteVersionSYN.
  virtual std::uint64_t LocalVersion() const = 0;
  virtual std::uint64_t RemoteVersionACK() const = 0;
  virtual std::uint64_t RemoteVersionSYN() const = 0;
  // A copy of the registered common save record's members; nullopt while no record is
  // registered.
  virtual std::optional<CommonRecord> GetCommonRecord() const = 0;

  // The writes of the targeting services, each through the record's tracked setter (a
  // changed value counts one change of the save). Each returns false, changing nothing,
  // while no record is registered; the defaults are those of a source without a record.
  // StorageCommon.abtests[key] = group.
  virtual bool SetAbtest(const std::string& /*key*/, const std::string& /*group*/) { return false; }
  // StorageCommon.remoteGroupIdDatas[name] = group.
  virtual bool SetRemoteGroupIdData(const std::string& /*name*/, std::uint32_t /*group*/) { return false; }
  virtual bool SetCampaignTypeCode(std::int32_t /*code*/) { return false; }
  virtual bool SetAdsPredictUserGroup(std::int32_t /*group*/) { return false; }
  virtual bool SetAdsUserGroupMarketingOverride(bool /*value*/) { return false; }
  // StorageCommon.configHub[guid]: the entry, or nullopt without one (or without a record).
  virtual std::optional<ConfigHubPin> GetConfigHub(const std::string& /*guid*/) const {
    return std::nullopt;
  }
  // Stores `pin` under `guid`, replacing any entry.
  virtual bool PutConfigHub(const std::string& /*guid*/, const ConfigHubPin& /*pin*/) { return false; }
  // Removes the entry of `guid`; whether there was one.
  virtual bool RemoveConfigHub(const std::string& /*guid*/) { return false; }
};

// Installs `source`; null puts the "no save yet" stand-in back. Shared: the storage and
// this registry both hold it.
void SetCommonRecordSource(std::shared_ptr<ICommonRecordSource> source);
// The registered source, or the stand-in: not inited, no record, counters 0. Kept alive
// for the caller even if it is replaced meanwhile.
std::shared_ptr<ICommonRecordSource> GetCommonRecordSource();

// AccountManager.HasBindFacebook and HasBindEmail: false without a record.
bool HasBindFacebook();
bool HasBindEmail();

}  // namespace BrindleCore::Network::API
