#include "storage/StorageServices.h"

#include "core/DeviceIdStore.h"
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

}  // namespace

void InstallStorageServices() {
  SetDeviceIdStore(std::make_shared<CommonDeviceIdStore>());
  Network::API::SetUserGroupSource(std::make_shared<CommonUserGroupSource>());
}

void UninstallStorageServices() {
  SetDeviceIdStore(nullptr);
  Network::API::SetUserGroupSource(nullptr);
}

}  // namespace BrindleCore::Storage
