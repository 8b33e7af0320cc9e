/*
 * Connects the save's common record to the device id, user group and analytics interfaces used by
 * core and network code. The adapters hold no state: each call goes through the StorageManager
 * singleton, so they follow whatever is registered at that moment. InstallStorageServices hands
 * them over and UninstallStorageServices puts null in their place. With no common record, the user
 * group and analytics adapters answer nullopt or false, while the device id adapter relies on its
 * caller to ask first.
 */
#include "storage/StorageServices.h"

#include "core/DeviceIdStore.h"
#include "network/CommonRecord.h"
#include "network/UserGroupSource.h"
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"

#include <memory>

namespace BrindleCore::Storage {
namespace {

// Looked up afresh on each use instead of being cached. The result is a non-owning pointer and can
// be null, so test it before dereferencing.
StorageCommon* RegisteredCommon() { return Manager<StorageManager>::Instance()->GetStorage<StorageCommon>(); }

class CommonDeviceIdStore final : public IDeviceIdStore {
 public:
  // Must have returned true before GetDeviceId or SetDeviceId is called, since both dereference
  // the record without a test of their own.
  bool HasCommonRecord() override { return RegisteredCommon() != nullptr; }
  // An id that was never set reads as an empty string, the same as a stored empty one.
  std::string GetDeviceId() override { return RegisteredCommon()->DeviceId().value_or(""); }
  // The forcing setter: a new id is saved on the next frame.
  void SetDeviceId(const std::string& deviceId) override { RegisteredCommon()->SetDeviceId(deviceId); }
};

class CommonUserGroupSource final : public Network::API::IUserGroupSource {
 public:
  std::optional<std::int32_t> AdsPredictUserGroup() const override {
    const StorageCommon* common = RegisteredCommon();
    // A missing record gives nullopt, which callers can tell apart from group 0.
    if (common == nullptr) return std::nullopt;
    return common->AdsPredictUserGroup();
  }
};

// What analytics reads of the save: the registry's state and counters and a copy of the
// common record's members.
class CommonRecordSource final : public Network::API::ICommonRecordSource {
 public:
  // This and the three counters below come from the manager itself, so they need no common record.
  bool Inited() const override { return Manager<StorageManager>::Instance()->Inited(); }
  std::uint64_t LocalVersion() const override { return Manager<StorageManager>::Instance()->LocalVersion(); }
  // The highest version the server has confirmed, while SYN is that of the last upload sent: with
  // local 6, ACK 3 and SYN 5, version 5 is still awaiting its answer.
  std::uint64_t RemoteVersionACK() const override { return Manager<StorageManager>::Instance()->RemoteVersionACK(); }
  std::uint64_t RemoteVersionSYN() const override { return Manager<StorageManager>::Instance()->RemoteVersionSYN(); }

  // Returns a snapshot by value: later changes to the save do not reach a record already handed
  // out.
  std::optional<Network::API::CommonRecord> GetCommonRecord() const override {
    StorageCommon* common = RegisteredCommon();
    if (common == nullptr) return std::nullopt;
    Network::API::CommonRecord record;
    record.playerId = common->PlayerId();
    record.installedAt = common->InstalledAt();
    record.updatedAt = common->UpdatedAt();
    record.revenueUSDCents = common->RevenueUSDCents();
    // Unset strings are flattened to "" from here on, so the reader cannot tell unset from empty.
    record.name = common->Name().value_or("");
    record.email = common->Email().value_or("");
    record.facebookId = common->FacebookId().value_or("");
    record.facebookEmail = common->FacebookEmail().value_or("");
    record.facebookName = common->FacebookName().value_or("");
    record.adid = common->Adid().value_or("");
    record.idfa = common->Idfa().value_or("");
    record.adjustId = common->AdjustId().value_or("");
    record.country = common->Country().value_or("");
    record.resVersion = common->ResVersion().value_or("");
    record.naviveVersion = common->NaviveVersion().value_or("");
    record.deviceId = common->DeviceId().value_or("");
    record.marketingCampaign = common->Marketing().Campaign().value_or("");
    record.adsPredictUserGroup = common->AdsPredictUserGroup();
    record.adsUserGroupMarketingOverride = common->AdsUserGroupMarketingOverride();
    record.campaignTypeCode = common->CampaignTypeCode();
    // A key whose group is unset is kept with an empty group, not dropped.
    for (const auto& [key, group] : common->Abtests()) record.abtests[key] = group.value_or("");
    return record;
  }

  // As in the setters below, false means there was no common record and nothing was written.
  bool SetAbtest(const std::string& key, const std::string& group) override {
    StorageCommon* common = RegisteredCommon();
    if (common == nullptr) return false;
    common->Abtests().Set(key, String(group));
    return true;
  }
  // These groups are not part of the copy that GetCommonRecord makes.
  bool SetRemoteGroupIdData(const std::string& name, std::uint32_t group) override {
    StorageCommon* common = RegisteredCommon();
    if (common == nullptr) return false;
    common->RemoteGroupIdDatas().Set(name, group);
    return true;
  }
  bool SetCampaignTypeCode(std::int32_t code) override {
    StorageCommon* common = RegisteredCommon();
    if (common == nullptr) return false;
    common->SetCampaignTypeCode(code);
    return true;
  }
  // Writes the member that CommonUserGroupSource reads.
  bool SetAdsPredictUserGroup(std::int32_t group) override {
    StorageCommon* common = RegisteredCommon();
    if (common == nullptr) return false;
    common->SetAdsPredictUserGroup(group);
    return true;
  }
  bool SetAdsUserGroupMarketingOverride(bool value) override {
    StorageCommon* common = RegisteredCommon();
    if (common == nullptr) return false;
    common->SetAdsUserGroupMarketingOverride(value);
    return true;
  }
  std::optional<Network::API::ConfigHubPin> GetConfigHub(const std::string& guid) const override {
    StorageCommon* common = RegisteredCommon();
    if (common == nullptr) return std::nullopt;
    const std::shared_ptr<StorageConfigHub>* found = common->ConfigHub().Find(guid);
    // Two different nulls: the guid is not in the map, or it is there with an empty pointer. The
    // order matters, as the second test dereferences the first.
    if (found == nullptr || *found == nullptr) return std::nullopt;
    const StorageConfigHub& entry = **found;
    Network::API::ConfigHubPin pin;
    pin.module = entry.Module().value_or("");
    pin.versionIOS = entry.VersionIOS();
    pin.versionAndroid = entry.VersionAndroid();
    pin.userGroup = entry.UserGroup();
    pin.createTime = entry.CreateTime();
    pin.duration = entry.Duration();
    return pin;
  }
  bool PutConfigHub(const std::string& guid, const Network::API::ConfigHubPin& pin) override {
    StorageCommon* common = RegisteredCommon();
    if (common == nullptr) return false;
    // Builds a new entry instead of editing one already stored under the guid, so no field of an
    // older pin carries over.
    auto entry = std::make_shared<StorageConfigHub>();
    entry->SetModule(String(pin.module));
    entry->SetVersionIOS(pin.versionIOS);
    entry->SetVersionAndroid(pin.versionAndroid);
    entry->SetUserGroup(pin.userGroup);
    entry->SetCreateTime(pin.createTime);
    entry->SetDuration(pin.duration);
    common->ConfigHub().Set(guid, std::move(entry));
    return true;
  }
  bool RemoveConfigHub(const std::string& guid) override {
    StorageCommon* common = RegisteredCommon();
    if (common == nullptr) return false;
    // An unknown guid returns false before Remove is reached, so removing the same guid twice
    // gives false the second time.
    if (!common->ConfigHub().ContainsKey(guid)) return false;
    return common->ConfigHub().Remove(guid);
  }
};

}  // namespace

// Can run before the storages are registered, because constructing the adapters does not touch the
// manager.
void InstallStorageServices() {
  SetDeviceIdStore(std::make_shared<CommonDeviceIdStore>());
  Network::API::SetUserGroupSource(std::make_shared<CommonUserGroupSource>());
  Network::API::SetCommonRecordSource(std::make_shared<CommonRecordSource>());
}

void UninstallStorageServices() {
  SetDeviceIdStore(nullptr);
  Network::API::SetUserGroupSource(nullptr);
  Network::API::SetCommonRecordSource(nullptr);
}

}  // namespace BrindleCore::Storage
