// The common header of an analytics event: one golden header from a fixed save record and
// device (in three time zones, daylight saving ignored), the player type, the user groups'
// source, and what a batch adds to a header an event already carries.
#include "AnalyticsFixture.h"
#include "core/BrindleNativeBridge.h"
#include "core/DeviceHelper.h"
#include "engine/TimeZone.h"
#include "vendor/NativeBridgePlugin.h"
#include "vendor/SimulatedPlatform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace networktest;
using BrindleCore::DeviceHelper;

// A zone whose standard offset a test sets; daylight saving (one hour more) always on, so
// that only the standard offset can give the expected text.
class SettableZone final : public engine::TimeZone {
 public:
  std::string StandardName() const override { return "TEST"; }
  std::chrono::seconds BaseUtcOffset() const override { return offset; }
  std::chrono::seconds UtcOffsetAt(std::int64_t) const override { return offset + std::chrono::hours(1); }
  bool IsDaylightSavingTime(std::int64_t) const override { return true; }

  std::chrono::seconds offset{0};
};

constexpr const char* kDeviceId = "0123456789abcdef0123456789abcdef";

class BIManagerHeaderTest : public AnalyticsTest {
 protected:
  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = AnalyticsTest::MakeOptions();
    options.timeZone = &zone_;
    options.device.deviceUniqueIdentifier = kDeviceId;
    return options;
  }

  void SetUp() override {
    AnalyticsTest::SetUp();
    vendor::RegisterSimulatedPlatform();
    vendor::NativeBridgePlugin::ResetState();
    BrindleCore::BrindleNativeBridge::ResetForTesting();
    DeviceHelper::EnsureCaptured();
    saved_ = {DeviceHelper::s_OSName, DeviceHelper::s_Resolution, DeviceHelper::s_SystemLanguage,
              DeviceHelper::s_DeviceModel, DeviceHelper::s_SystemMemorySize};
    DeviceHelper::s_OSName = "Android OS 13 / API-33 (TQ1A.230205.002)";
    DeviceHelper::s_Resolution = "1080 x 2400 @ 120Hz";
    DeviceHelper::s_SystemLanguage = "English";
    DeviceHelper::s_DeviceModel = "Google Pixel 7";
    DeviceHelper::s_SystemMemorySize = 7680;
  }

  void TearDown() override {
    DeviceHelper::s_OSName = saved_.osName;
    DeviceHelper::s_Resolution = saved_.resolution;
    DeviceHelper::s_SystemLanguage = saved_.language;
    DeviceHelper::s_DeviceModel = saved_.model;
    DeviceHelper::s_SystemMemorySize = saved_.memory;
    BrindleCore::BrindleNativeBridge::ResetForTesting();
    vendor::NativeBridgePlugin::ResetState();
    AnalyticsTest::TearDown();
  }

  // Queues one event, lets a batch take it at once and returns the header it was given
  // (from the backup, which holds it from the batch's start).
  P::BiEvent::Common HeaderOfNextBatch() {
    BI::BIManager& bi = Analytics();
    if (!bi.StartedUp()) bi.StartUp();
    Queue(bi, 1);
    batchTime_ = DeviceHelper::CurrentTimeMillis() + 8500;
    Step(1, 8.5f);
    const P::CSendEvents backup = StoredBackup();
    EXPECT_GT(backup.bi_events_size(), 0);
    return backup.bi_events_size() > 0 ? backup.bi_events(backup.bi_events_size() - 1).common()
                                       : P::BiEvent::Common();
  }

  struct SavedFacts {
    std::string osName, resolution, language, model;
    std::int32_t memory = 0;
  } saved_;
  SettableZone zone_;
  std::uint64_t batchTime_ = 0;
};

API::CommonRecord FixedRecord() {
  API::CommonRecord record;
  record.playerId = 8'800'555'0001;
  record.installedAt = 1'766'000'000'000;
  record.updatedAt = 1'767'000'000'000;
  record.revenueUSDCents = 1999;
  record.name = "Nurse Joy";
  record.email = "joy@example.com";
  record.adid = "5f0c2a7e-93b4-4d1a-8e6f-1b2c3d4e5f60";
  record.adjustId = "6f1c2e9a4b3d5c7e8f9a0b1c2d3e4f5a";
  record.country = "NZ";
  record.resVersion = "1.4.2";
  record.adsPredictUserGroup = -1;
  record.campaignTypeCode = 7;
  record.abtests = {{"exp_shop", "b"}};
  return record;
}

TEST_F(BIManagerHeaderTest, AFixedRecordAndDeviceGiveTheGoldenHeaderInEachTimeZone) {
  save_->record = FixedRecord();
  save_->localVersion = 12;
  save_->remoteVersionAck = 11;
  save_->remoteVersionSyn = 12;
  targeting_->status = {{"guid-1", "3"}};
  login_->status = API::LoginStatus::LOGIN;
  tools::RouteFault hang;  // no answer, so no server time: created_at is the local clock's
  hang.hang = true;
  server_->SetFault("CSendEvents", hang);
  Analytics().SetCommonExtraFiller([](google::protobuf::Map<std::string, std::string>& extras) {
    extras["store"] = "google";
  });

  struct Zone {
    std::chrono::seconds offset;
    const char* text;
  };
  const std::vector<Zone> zones = {{std::chrono::hours(8), "8"},
                                   {-std::chrono::hours(5), "-5"},
                                   {std::chrono::minutes(330), "5.5"}};
  std::uint64_t sequence = 0;
  for (const Zone& zone : zones) {
    SCOPED_TRACE(zone.text);
    zone_.offset = zone.offset;
    const P::BiEvent::Common actual = HeaderOfNextBatch();

    P::BiEvent::Common golden;
    golden.set_player_id(8'800'555'0001);
    golden.set_installed_at(1'766'000'000'000);
    golden.set_revenue_usd_cents(1999);
    golden.set_platform(P::PLATFORM_GOOGLE);
    golden.set_player_type(P::PLAYER_TYPE_EMAIL);
    golden.set_player_name("Nurse Joy");
    golden.set_player_email("joy@example.com");
    golden.set_adid("5f0c2a7e-93b4-4d1a-8e6f-1b2c3d4e5f60");
    golden.set_adjust_id("6f1c2e9a4b3d5c7e8f9a0b1c2d3e4f5a");
    golden.set_device_country("NZ");
    golden.set_device_timezone(zone.text);
    golden.set_resource_version("1.4.2");
    golden.set_environment("prod");
    golden.set_client_version("100");
    golden.set_client_version_name("1.0.0");
    golden.set_created_at(batchTime_);
    golden.set_device_id(kDeviceId);
    golden.set_device_os_name("Android OS 13 / API-33 (TQ1A.230205.002)");
    golden.set_device_os_version("Android OS 13 / API-33 (TQ1A.230205.002)");
    golden.set_device_screen_resolution("1080 x 2400 @ 120Hz");
    golden.set_device_language("English");
    golden.set_device_memory("7680");
    golden.set_device_model("Google Pixel 7");
    golden.set_device_type("phone");
    golden.set_network_type("Wifi");
    golden.set_ip("0.0.0.0");
    golden.set_local_version(12);
    golden.set_remote_version_ack(11);
    golden.set_remote_version_local(12);
    golden.set_has_login(true);
    golden.set_has_network(true);
    golden.set_user_group_ad(4294967295u);
    (*golden.mutable_common_extras())["store"] = "google";
    (*golden.mutable_user_groups())["guid-1"] = "3";
    golden.set_campaign_type_code(7);
    // The start-up's session event went first and took number 0.
    golden.set_sequence(++sequence);
    (*golden.mutable_abtest_map())["exp_shop"] = "b";
    EXPECT_EQ(actual.DebugString(), golden.DebugString());
  }
  server_->ClearFaults();
  server_->ReleaseHeld();
  ASSERT_TRUE(PumpFor([&] { return Analytics().BatchesInFlight() == 0; }));
}

// A batch of new events is written from one header encoding; an extras filler makes the
// batch build every header as a message. Both give every event the same header with the
// next sequence number (the session event of the start-up has 0, left out of the bytes),
// in the bytes libprotobuf writes.
TEST_F(BIManagerHeaderTest, EveryNewEventOfABatchHasTheSameHeaderWithTheNextSequenceNumber) {
  save_->record = FixedRecord();  // maps of one entry at most: their bytes have one order
  targeting_->status = {{"guid-1", "3"}};
  targeting_->targetPlayer = true;
  targeting_->groups = "g1,g2";
  tools::RouteFault hang;  // batches stay in flight, backed up under their keys
  hang.hang = true;
  server_->SetFault("CSendEvents", hang);
  BI::BIManager& bi = Analytics();
  bi.StartUp();

  struct Row {
    const char* name;
    bool filler;
    std::vector<int> queued;
    std::vector<int> sent;  // as IdOf reads them; -1 for the session event
    std::uint64_t firstSequence;
  };
  std::vector<int> first = Range(1, 127);
  first.insert(first.begin(), -1);
  const std::vector<Row> rows = {
      {"one encoding", false, Range(1, 200), first, 0},
      // from 128 on the sequence takes two bytes
      {"one encoding, the rest", false, {}, Range(128, 73), 128},
      {"messages", true, {201, 202, 203}, {201, 202, 203}, 201},
  };
  std::vector<P::BiEvent::Common> headers;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    SCOPED_TRACE(row.name);
    if (row.filler) Analytics().SetCommonExtraFiller([](google::protobuf::Map<std::string, std::string>&) {});
    for (const int id : row.queued) Queue(bi, id);
    Step(1, 8.5f);
    const std::string text =
        engine::Prefs().GetString(std::string(BI::BIManager::LOCAL_BI_BATCH_KEY_PREFIX) + std::to_string(r + 1));
    const std::vector<std::uint8_t> bytes = BrindleCore::Base64Decode(text);
    P::CSendEvents batch;
    ASSERT_TRUE(batch.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_EQ(batch.SerializeAsString(), std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(IdsOf(batch), row.sent);
    for (int i = 0; i < batch.bi_events_size(); ++i) {
      SCOPED_TRACE(i);
      P::BiEvent::Common header = batch.bi_events(i).common();
      EXPECT_EQ(header.sequence(), row.firstSequence + static_cast<std::uint64_t>(i));
      EXPECT_EQ(header.player_id(), save_->record->playerId);
      EXPECT_EQ(header.abtests(), "g1,g2");
      EXPECT_EQ(header.abtest_map().size(), 1u);
      header.clear_sequence();
      header.clear_created_at();  // the batch's own time
      if (headers.empty()) headers.push_back(header);
      EXPECT_EQ(header.DebugString(), headers.front().DebugString());
    }
  }
  server_->ClearFaults();
  server_->ReleaseHeld();
  ASSERT_TRUE(PumpFor([&] { return Analytics().BatchesInFlight() == 0; }));
}

TEST_F(BIManagerHeaderTest, ThePlayerTypeFollowsTheBindings) {
  struct Row {
    const char* facebookId;
    const char* email;
    P::PlayerType expected;
  };
  const std::vector<Row> rows = {{"fb-1", "joy@example.com", P::PLAYER_TYPE_FACEBOOK},
                                 {"", "joy@example.com", P::PLAYER_TYPE_EMAIL},
                                 {"fb-1", "", P::PLAYER_TYPE_FACEBOOK},
                                 {"", "", P::PLAYER_TYPE_GUEST}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.facebookId) + "/" + row.email);
    save_->record->facebookId = row.facebookId;
    save_->record->email = row.email;
    EXPECT_EQ(HeaderOfNextBatch().player_type(), row.expected);
    EXPECT_EQ(API::HasBindFacebook(), *row.facebookId != '\0');
    EXPECT_EQ(API::HasBindEmail(), *row.email != '\0');
  }
  save_->record.reset();
  EXPECT_FALSE(API::HasBindFacebook());
  EXPECT_FALSE(API::HasBindEmail());
}

TEST_F(BIManagerHeaderTest, AUserGroupMapSetByTheGameReplacesTheHubsStatusUntilCleared) {
  targeting_->status = {{"hub", "1"}};
  EXPECT_EQ(HeaderOfNextBatch().user_groups().at("hub"), "1");
  const int reads = targeting_->statusReads;

  Analytics().SetUserGroupDic(std::map<std::string, std::string>{{"game", "2"}});
  const P::BiEvent::Common set = HeaderOfNextBatch();
  EXPECT_EQ(set.user_groups().size(), 1u);
  EXPECT_EQ(set.user_groups().at("game"), "2");
  EXPECT_EQ(targeting_->statusReads, reads);

  Analytics().SetUserGroupDic(std::nullopt);
  EXPECT_EQ(HeaderOfNextBatch().user_groups().at("hub"), "1");
  EXPECT_GT(targeting_->statusReads, reads);
}

TEST_F(BIManagerHeaderTest, ABatchRewritesThePlayerIdAndAddsOnlyMissingAbTestsToAHeaderItCarries) {
  // An event restored from an unacknowledged batch of an earlier run, header and all.
  P::BiEvent carried;
  carried.set_payload_type("BiEventCommon");
  carried.mutable_common()->set_player_id(1);
  carried.mutable_common()->set_sequence(41);
  (*carried.mutable_common()->mutable_abtest_map())["exp_shop"] = "a";
  P::CSendEvents backup;
  *backup.add_bi_events() = carried;
  const std::string bytes = backup.SerializeAsString();
  engine::Prefs().SetString(BI::BIManager::LOCAL_BI_LOG_KEY,
                            BrindleCore::Base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                                bytes.size())));
  save_->record->playerId = 77;
  save_->record->abtests = {{"exp_shop", "b"}, {"exp_map", "c"}};
  targeting_->targetPlayer = true;
  targeting_->groups = "g1,g2";

  HeaderOfNextBatch();
  const P::CSendEvents sent = StoredBackup();
  ASSERT_GE(sent.bi_events_size(), 1);
  const P::BiEvent::Common& header = sent.bi_events(0).common();
  EXPECT_EQ(header.player_id(), 77u);
  EXPECT_EQ(header.sequence(), 41u);  // otherwise as it first went out
  EXPECT_EQ(header.abtests(), "g1,g2");
  EXPECT_EQ(header.abtest_map().at("exp_shop"), "a");
  EXPECT_EQ(header.abtest_map().at("exp_map"), "c");
  EXPECT_TRUE(header.device_id().empty());
}

}  // namespace
