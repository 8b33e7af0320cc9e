// Storage's side of the network seams: what the targeting services read of the common
// record, and their writes going through its tracked setters.
#include "StorageFixture.h"

#include "network/CommonRecord.h"
#include "storage/StorageServices.h"

namespace {

namespace API = BrindleCore::Network::API;
using storagetest::StorageFixture;

class StorageServicesTest : public StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    BrindleCore::Storage::InstallStorageServices();
  }
  void TearDown() override {
    BrindleCore::Storage::UninstallStorageServices();
    StorageFixture::TearDown();
  }
};

TEST_F(StorageServicesTest, WritesWithoutARecordAreRefused) {
  const auto source = API::GetCommonRecordSource();
  EXPECT_FALSE(source->SetAbtest("flow", "A"));
  EXPECT_FALSE(source->PutConfigHub("m", API::ConfigHubPin{}));
  EXPECT_FALSE(source->RemoveConfigHub("m"));
  EXPECT_EQ(source->GetConfigHub("m"), std::nullopt);
}

TEST_F(StorageServicesTest, TargetingWritesGoThroughTheTrackedSetters) {
  ASSERT_TRUE(InitCommon().ok);
  Settle();
  const auto source = API::GetCommonRecordSource();
  const std::uint64_t before = Manager().LocalVersion();
  EXPECT_TRUE(source->SetAbtest("flow", "B"));
  EXPECT_TRUE(source->SetRemoteGroupIdData("config_adbox", 5));
  EXPECT_TRUE(source->SetCampaignTypeCode(3));
  EXPECT_TRUE(source->SetAdsPredictUserGroup(2));
  EXPECT_TRUE(source->SetAdsUserGroupMarketingOverride(true));
  EXPECT_EQ(Manager().LocalVersion(), before + 5);
  EXPECT_TRUE(source->SetCampaignTypeCode(3));
  EXPECT_EQ(Manager().LocalVersion(), before + 5) << "an equal value counts nothing";

  EXPECT_EQ(Common().Abtests()["flow"], std::optional<std::string>("B"));
  EXPECT_EQ(Common().RemoteGroupIdDatas()["config_adbox"], 5u);
  Common().Marketing().SetCampaign(std::string("Summer Promo US"));
  const std::optional<API::CommonRecord> record = source->GetCommonRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->marketingCampaign, "Summer Promo US");
  EXPECT_EQ(record->campaignTypeCode, 3);
  EXPECT_EQ(record->adsPredictUserGroup, 2);
  EXPECT_TRUE(record->adsUserGroupMarketingOverride);
  EXPECT_EQ(record->abtests.at("flow"), "B");
}

TEST_F(StorageServicesTest, ConfigHubPinsArePutReadAndRemoved) {
  ASSERT_TRUE(InitCommon().ok);
  const auto source = API::GetCommonRecordSource();
  const API::ConfigHubPin pin{"config_adbox", 2, 3, 5, 1'700'000'000'000, -1};
  EXPECT_TRUE(source->PutConfigHub("config_adbox", pin));
  EXPECT_EQ(source->GetConfigHub("config_adbox"), pin);
  EXPECT_EQ(Common().ConfigHub()["config_adbox"]->UserGroup(), 5);
  const std::uint64_t before = Manager().LocalVersion();
  EXPECT_TRUE(source->RemoveConfigHub("config_adbox"));
  EXPECT_GT(Manager().LocalVersion(), before);
  EXPECT_FALSE(source->RemoveConfigHub("config_adbox"));
  EXPECT_EQ(source->GetConfigHub("config_adbox"), std::nullopt);
}

}  // namespace
