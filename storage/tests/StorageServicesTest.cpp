// What the save gives the network folder once its services are installed: the registry's
// state, counters and common record as analytics reads them, and the save's own game events
// reaching the analytics queue with their parameters, under a header built from the record;
// and what the targeting services write into the common record through its tracked setters.
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"
#include "storage/StorageServices.h"

#include "core/BrindleNativeBridge.h"
#include "network/BIManager.h"
#include "network/CommonRecord.h"

#include "StorageFixture.h"

#include <google/protobuf/arena.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace storagetest {
namespace {

namespace P = API::Protocol;

// Checks the link that InstallStorageServices() makes between the save and the network code, in
// both directions. Targeting values go in through the source that GetCommonRecordSource() returns
// and are read from the record behind Common(); values set on that record are read back through
// the source, the binding checks and an analytics batch. The registry's local version tells
// whether a write counted. Each test starts with the services installed and no common record, so
// all but the refusal test call InitCommon() before they write.
class StorageServicesTest : public StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    API::internal::SetAnalyticsHooks(nullptr);  // the analytics manager itself
    Storage::InstallStorageServices();
  }
  void TearDown() override {
    Storage::UninstallStorageServices();
    StorageFixture::TearDown();
  }
};

TEST_F(StorageServicesTest, WritesWithoutARecordAreRefused) {
  // InitCommon() has not run, so there is a source but no record behind it: writes return false
  // and the read returns nullopt.
  const auto source = API::GetCommonRecordSource();
  EXPECT_FALSE(source->SetAbtest("flow", "A"));
  EXPECT_FALSE(source->PutConfigHub("m", API::ConfigHubPin{}));
  EXPECT_FALSE(source->RemoveConfigHub("m"));
  EXPECT_EQ(source->GetConfigHub("m"), std::nullopt);
}

TEST_F(StorageServicesTest, TargetingWritesGoThroughTheTrackedSetters) {
  ASSERT_TRUE(InitCommon().ok());
  // Settling comes before the version is read, so that the count below covers the five writes
  // alone.
  Settle();
  const auto source = API::GetCommonRecordSource();
  const std::uint64_t before = Manager().LocalVersion();
  EXPECT_TRUE(source->SetAbtest("flow", "B"));
  EXPECT_TRUE(source->SetRemoteGroupIdData("config_adbox", 5));
  EXPECT_TRUE(source->SetCampaignTypeCode(3));
  EXPECT_TRUE(source->SetAdsPredictUserGroup(2));
  EXPECT_TRUE(source->SetAdsUserGroupMarketingOverride(true));
  EXPECT_EQ(Manager().LocalVersion(), before + 5);
  // 3 is already stored by the call above, so the write still reports success but the version
  // stays at before + 5.
  EXPECT_TRUE(source->SetCampaignTypeCode(3));
  EXPECT_EQ(Manager().LocalVersion(), before + 5) << "an equal value counts nothing";

  EXPECT_EQ(Common().Abtests()["flow"], std::optional<std::string>("B"));
  EXPECT_EQ(Common().RemoteGroupIdDatas()["config_adbox"], 5u);
  // The other direction: the campaign is set on the record itself and must show in the value that
  // the source returns afterwards.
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
  ASSERT_TRUE(InitCommon().ok());
  const auto source = API::GetCommonRecordSource();
  const API::ConfigHubPin pin{"config_adbox", 2, 3, 5, 1'700'000'000'000, -1};
  EXPECT_TRUE(source->PutConfigHub("config_adbox", pin));
  // The whole pin must come back equal; the next check looks into the stored record, where the
  // pin's fourth value, 5, is the user group.
  EXPECT_EQ(source->GetConfigHub("config_adbox"), pin);
  EXPECT_EQ(Common().ConfigHub()["config_adbox"]->UserGroup(), 5);
  const std::uint64_t before = Manager().LocalVersion();
  EXPECT_TRUE(source->RemoveConfigHub("config_adbox"));
  EXPECT_GT(Manager().LocalVersion(), before);
  // The key is gone after the first removal, so a second one finds nothing and returns false.
  EXPECT_FALSE(source->RemoveConfigHub("config_adbox"));
  EXPECT_EQ(source->GetConfigHub("config_adbox"), std::nullopt);
}

TEST_F(StorageServicesTest, TheRecordSourceFollowsTheRegistryAndTheBindingsFollowTheRecord) {
  // The source is fetched once, before the record exists, and the same object must report the
  // record after InitCommon(), so it cannot keep its first answer.
  const auto source = API::GetCommonRecordSource();
  EXPECT_FALSE(source->Inited());
  EXPECT_FALSE(source->GetCommonRecord().has_value());
  EXPECT_FALSE(API::HasBindFacebook());
  EXPECT_FALSE(API::HasBindEmail());

  ASSERT_TRUE(InitCommon().ok());
  Settle();
  EXPECT_TRUE(source->Inited());
  ASSERT_TRUE(source->GetCommonRecord().has_value());

  struct Case {
    const char* facebookId;
    const char* email;
    bool facebook;
    bool bindsEmail;
  };
  for (const Case& c : {Case{"", "", false, false}, Case{"fb-1", "", true, false}, Case{"", "a@b.example", false, true},
                        Case{"fb-1", "a@b.example", true, true}}) {
    SCOPED_TRACE(std::string(c.facebookId) + " / " + c.email);
    // The record lives on between cases, so each case sets both fields; in the third, the Facebook
    // binding must drop back to false after the second made it true.
    Common().SetFacebookId(std::string(c.facebookId));
    Common().SetEmail(std::string(c.email));
    EXPECT_EQ(API::HasBindFacebook(), c.facebook);
    EXPECT_EQ(API::HasBindEmail(), c.bindsEmail);
  }

  Common().SetPlayerId(4242);
  Common().SetRevenueUSDCents(1999);
  Common().SetAdsPredictUserGroup(-1);
  Common().Abtests().Add("exp_a", std::string("2"));
  Manager().SetRemoteVersionACK(7);
  const std::optional<API::CommonRecord> record = source->GetCommonRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->playerId, 4242u);
  EXPECT_EQ(record->revenueUSDCents, 1999u);
  EXPECT_EQ(record->adsPredictUserGroup, -1);
  EXPECT_EQ(record->abtests, (std::map<std::string, std::string>{{"exp_a", "2"}}));
  EXPECT_EQ(source->LocalVersion(), Manager().LocalVersion());
  EXPECT_EQ(source->RemoteVersionACK(), 7u);
  EXPECT_EQ(source->RemoteVersionSYN(), Manager().RemoteVersionSYN());

  Storage::UninstallStorageServices();
  // Asked for anew, the source must still be non-null with the services gone. The record still
  // holds "fb-1" from the last case, yet the binding reads false.
  EXPECT_FALSE(API::GetCommonRecordSource()->Inited());
  EXPECT_FALSE(API::HasBindFacebook());
}

// The native version's change is queued as common game event 22 with the old and new
// version; the batch that takes it gives it the record's player, bindings, A/B tests and the
// registry's counters.
TEST_F(StorageServicesTest, TheSavesGameEventsReachTheAnalyticsQueueWithTheirParameters) {
  ASSERT_TRUE(InitCommon().ok());
  Settle();
  BrindleCore::Network::BI::BIManager& analytics = *BrindleCore::Network::BI::BIManager::Instance();
  // The analytics queue belongs to a shared instance, so it is emptied first; earlier events would
  // break the count of one below. The arena must outlive the references taken into its batches.
  google::protobuf::Arena arena;
  (void)analytics.TakeBatch(arena);  // what the start has queued so far

  Common().SetPlayerId(31337);
  Common().SetEmail(std::string("player@example.com"));
  Common().Abtests().Add("exp_b", std::string("1"));
  // The text has to differ from the current version code, or there is no change to report.
  Common().SetNaviveVersion(std::string("99"));
  Manager().UpdateStorageCommon();
  const std::string current = std::to_string(BrindleCore::BrindleNativeBridge::GetVersionCode());

  const P::CSendEvents& batch = *analytics.TakeBatch(arena);
  ASSERT_EQ(batch.bi_events_size(), 1);
  const P::BiEvent& event = batch.bi_events(0);
  EXPECT_EQ(event.payload_type(), "BiEventCommon");
  P::BiEventCommon common;
  ASSERT_TRUE(common.ParseFromString(event.payload()));
  EXPECT_EQ(common.common_game_event().common_game_event_type(),
            P::BiEventCommon::COMMON_GAME_EVENT_TYPE_NATIVE_VERSION_CHANGED);
  EXPECT_EQ(std::vector<std::string>(common.common_game_event().params().begin(),
                                     common.common_game_event().params().end()),
            (std::vector<std::string>{"99", current}));

  ASSERT_TRUE(event.has_common());
  EXPECT_EQ(event.common().player_id(), 31337u);
  // Only the e-mail was set on the record, with no Facebook id, so it decides the player type.
  EXPECT_EQ(event.common().player_type(), P::PLAYER_TYPE_EMAIL);
  EXPECT_EQ(event.common().player_email(), "player@example.com");
  EXPECT_EQ(event.common().local_version(), Manager().LocalVersion());
  EXPECT_EQ(event.common().abtest_map().at("exp_b"), "1");
}

}  // namespace
}  // namespace storagetest
