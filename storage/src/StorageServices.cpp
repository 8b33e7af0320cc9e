#include "storage/StorageServices.h"

#include "core/DeviceIdStore.h"
#include "network/CommonRecord.h"
#include "network/UserGroupSource.h"
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"

#include <memory>

namespace BrindleCore::Storage {
namespace {

StorageCommon* RegisteredCommon() { return Manager<StorageManager>::Instance()->GetStorage<StorageCommon>(); }

class CommonDeviceIdStore final : public IDeviceIdStore {
 public:
  bool HasCommonRecord() override { return RegisteredCommon() != nullptr; }
  std::string GetDeviceId() override { return RegisteredCommon()->DeviceId().value_or(""); }
  // The forcing setter: a new id is saved on the next frame.
  void SetDeviceId(const std::string& deviceId) override { RegisteredCommon()->SetDeviceId(deviceId); }
};

class CommonUserGroupSource final : public Network::API::IUserGroupSource {
 public:
  std::optional<std::int32_t> AdsPredictUserGroup() const override {
    const StorageCommon* common = RegisteredCommon();
    if (common == nullptr) return std::nullopt;
    return common->AdsPredictUserGroup();
  }
};

// What analytics reads of the save: the registry's state and counters and a copy of the
// common record's members.
class CommonRecordSource final : public Network::API::ICommonRecordSource {
 public:
  bool Inited() const override { return Manager<StorageManager>::Instance()->Inited(); }
  std::uint64_t LocalVersion() const override { return Manager<StorageManager>::Instance()->LocalVersion(); }
  std::uint64_t RemoteVersionACK() const override { return Manager<StorageManager>::Instance()->RemoteVersionACK(); }
  std::uint64_t RemoteVersionSYN() const override { return Manager<StorageManager>::Instance()->RemoteVersionSYN(); }

  std::optional<Network::API::CommonRecord> GetCommonRecord() const override {
    StorageCommon* common = RegisteredCommon();
    if (common == nullptr) return std::nullopt;
    Network::API::CommonRecord record;
    record.playerId = common->PlayerId();
    record.installedAt = common->InstalledAt();
    record.updatedAt = common->UpdatedAt();
    record.revenueUSDCents = common->RevenueUSDCents();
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
    record.adsPredictUserGroup = common->AdsPredictUserGroup();
    record.campaignTypeCode = common->CampaignTypeCode();
    for (const auto& [key, group] : common->Abtests()) record.abtests[key] = group.value_or("");
    return record;
  }
};

}  // namespace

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
