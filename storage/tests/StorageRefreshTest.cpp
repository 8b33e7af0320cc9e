// The refresh of the common record: its schedule under virtual time, the device facts, the
// attribution plug-in's part and the native version's change.
#include "storage/AttributionPlugin.h"
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"

#include "core/BrindleNativeBridge.h"
#include "core/DeviceHelper.h"
#include "core/EventManager.h"
#include "core/SDKEvents/ProfileEvents.h"

#include "StorageFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace storagetest {
namespace {

using Storage::StorageCommon;

// Stands in for the attribution plug-in and for the source that hands it out, while the tests run
// the refresh either directly through UpdateStorageCommon or by stepping frames. The refresh asks
// the source for the plug-in, copies its facts into the common record and passes the player id and
// push token back, which the fake records. Tests change the fake's public values between refreshes
// to see what is taken again. The source is set through a free function rather than on the
// manager, so the fixture removes it after each test.
class FakeAttribution final : public Storage::IAttributionPlugin, public Storage::IAttributionPluginSource {
 public:
  std::string GetTrackeeID() override { return trackee; }
  std::string inviteCode() override { return invite; }
  std::string GetIdfa() override { return idfa; }
  std::optional<Storage::AttributionData> attributionData() override { return data; }
  void SetSessionParameter(const std::string& key, const std::string& value) override {
    sessionParameters.emplace_back(key, value);
  }
  void SetPushToken(const std::string& token) override { pushTokens.push_back(token); }
  // Null until self is set, and again once the last owner has let go.
  std::shared_ptr<Storage::IAttributionPlugin> AttributionPlugin() override { return self.lock(); }

  std::string trackee = "adj-1";
  std::string invite = "INV";
  std::string idfa = "idfa-1";
  std::optional<Storage::AttributionData> data =
      Storage::AttributionData{"tracker", "network", "campaign", "adgroup", "creative", "label"};
  std::vector<std::pair<std::string, std::string>> sessionParameters;
  std::vector<std::string> pushTokens;
  // Weak because the object refers to itself: a shared pointer here would keep it alive for good.
  std::weak_ptr<FakeAttribution> self;
};

class StorageRefreshTest : public StorageFixture {
 protected:
  // The source goes first, so the base teardown runs with no plug-in installed and the next test
  // starts without one.
  void TearDown() override {
    Storage::SetAttributionPluginSource(nullptr);
    StorageFixture::TearDown();
  }
  // self is set before the source is installed, so a refresh can't meet a source that yields no
  // plug-in.
  std::shared_ptr<FakeAttribution> InstallAttribution() {
    auto fake = std::make_shared<FakeAttribution>();
    fake->self = fake;
    Storage::SetAttributionPluginSource(fake);
    return fake;
  }
};

// The waits are 1, 2, 4, 8, 16, 32, 64 and 64 seconds, and each refresh comes one half-second step
// after its wait is up: 1 gives 1.5, then 2 more gives 4.0, then 4 more gives 8.5. The last two
// lie 64.5 apart, which shows the cap.
TEST_F(StorageRefreshTest, RunsAfterOneSecondThenAfterWaitsThatDoubleUpToSixtyFour) {
  ASSERT_TRUE(InitCommon().ok());
  std::vector<double> at;
  double now = 0;
  while (now < 200) {
    // Platform serves as the marker: it is put to 0 before each step, and a refresh sets it to 3.
    Common().SetPlatform(0);
    Step(1, 0.5f);
    now += 0.5;
    if (Common().Platform() == 3) at.push_back(now);
  }
  EXPECT_EQ(at, (std::vector<double>{1.5, 4.0, 8.5, 17.0, 33.5, 66.0, 130.5, 195.0}));
  EXPECT_EQ(Manager().RefreshInterval(), 64.0f);
}

TEST_F(StorageRefreshTest, FillsTheDeviceFactsOnceAndCountsNothingWhenNothingIsNew) {
  ASSERT_TRUE(InitCommon().ok());
  // A value already present stays; the refresh writes the model only into an empty field.
  Common().SetDeviceModel("kept");
  Manager().UpdateStorageCommon();
  EXPECT_EQ(Common().Platform(), 3);
  EXPECT_EQ(Common().DeviceType(), "phone");  // the simulated plug-in's
  EXPECT_EQ(Common().DeviceModel(), "kept");
  EXPECT_EQ(Common().DeviceMemory(), std::to_string(BrindleCore::DeviceHelper::GetTotalMemory()));
  EXPECT_EQ(Common().NaviveVersion(), std::to_string(BrindleCore::BrindleNativeBridge::GetVersionCode()));
  EXPECT_TRUE(Common().AdjustId()->empty());  // no attribution plug-in: its step is skipped
  Manager().SetSyncForce(false);
  // The first refresh has filled the fields, so the second sets equal values or none, and neither
  // the counter nor the flag may move.
  const std::uint64_t before = Manager().LocalVersion();
  Manager().UpdateStorageCommon();
  EXPECT_EQ(Manager().LocalVersion(), before);
  EXPECT_FALSE(Manager().SyncForce());
}

TEST_F(StorageRefreshTest, TakesTheAttributionPlugInsFactsWhileTheFieldsAreEmpty) {
  ASSERT_TRUE(InitCommon().ok());
  const std::shared_ptr<FakeAttribution> fake = InstallAttribution();
  Common().SetInviteCode("mine");
  // Marketing is filled field by field: the network given here stays while the empty tracker and
  // click label are taken from the plug-in.
  Common().Marketing().SetNetwork("organic");
  Manager().SetSyncForce(false);
  Manager().UpdateStorageCommon();
  EXPECT_EQ(Common().AdjustId(), "adj-1");
  EXPECT_TRUE(Manager().SyncForce());  // a new adjust id forces a save
  EXPECT_EQ(Common().InviteCode(), "mine");
  EXPECT_EQ(Common().Idfa(), "idfa-1");
  EXPECT_EQ(Common().Marketing().Tracker(), "tracker");
  EXPECT_EQ(Common().Marketing().Network(), "organic");
  EXPECT_EQ(Common().Marketing().ClickLabel(), "label");
  EXPECT_TRUE(fake->sessionParameters.empty());  // player id 0
  EXPECT_TRUE(fake->pushTokens.empty());         // no Firebase token

  Common().SetPlayerId(77);
  Common().SetFirebaseInstanceId("fcm");
  // The adjust id is already filled, so this new value must not replace it. The player id and
  // token are now present and go out, once each.
  fake->trackee = "adj-2";
  Manager().UpdateStorageCommon();
  EXPECT_EQ(Common().AdjustId(), "adj-1");
  EXPECT_EQ(fake->sessionParameters, (std::vector<std::pair<std::string, std::string>>{{"playerId", "77"}}));
  EXPECT_EQ(fake->pushTokens, (std::vector<std::string>{"fcm"}));

  // A plug-in that knows nothing yet leaves the fields empty.
  Common().SetIdfa("");
  fake->idfa.clear();
  fake->data.reset();
  Manager().UpdateStorageCommon();
  EXPECT_EQ(Common().Idfa(), "");
}

// The empty version is a first fill and "99" a real change, while nullptr stands for the current
// version, known only at run time. Only the change is announced, as an event and in analytics,
// both with the old version first.
TEST_F(StorageRefreshTest, AChangedNativeVersionIsAnnouncedOnce) {
  ASSERT_TRUE(InitCommon().ok());
  const std::string current = std::to_string(BrindleCore::BrindleNativeBridge::GetVersionCode());
  struct Case {
    const char* stored;
    bool announced;
  };
  for (const Case c : {Case{"", false}, Case{"99", true}, Case{nullptr, false}}) {
    const std::string stored = c.stored != nullptr ? c.stored : current;
    SCOPED_TRACE(stored);
    Common().SetNaviveVersion(stored);
    std::vector<std::pair<std::string, std::string>> changes;
    auto handle = BrindleCore::EventManager::Instance().Subscribe<BrindleCore::SDKEvents::NativeVersionChanged>(
        [&](const BrindleCore::SDKEvents::NativeVersionChanged& e) { changes.emplace_back(e.OldVersion, e.NewVersion); });
    analytics_->events.clear();
    Manager().UpdateStorageCommon();
    // The first refresh has stored the current version, so this one finds no difference. A
    // repeated announcement would give two entries where one is expected.
    Manager().UpdateStorageCommon();
    // The handler refers to the list of this pass, so it has to be gone before the pass ends.
    BrindleCore::EventManager::Instance().Unsubscribe(handle);
    EXPECT_EQ(Common().NaviveVersion(), current);
    using Changes = std::vector<std::pair<std::string, std::string>>;
    using Events = std::vector<RecordingAnalytics::Event>;
    const Changes expectedChanges = c.announced ? Changes{{stored, current}} : Changes{};
    const Events expectedEvents =
        c.announced ? Events{{API::Protocol::BiEventCommon::COMMON_GAME_EVENT_TYPE_NATIVE_VERSION_CHANGED, {stored, current}}}
                    : Events{};
    EXPECT_EQ(changes, expectedChanges);
    EXPECT_EQ(analytics_->SaveEvents(), expectedEvents);
  }
}

TEST_F(StorageRefreshTest, WithoutACommonRecordNothingHappens) {
  std::vector<std::unique_ptr<Storage::StorageBase>> none;
  ASSERT_TRUE(Manager().Init(std::move(none)).ok());
  // With a plug-in present, it is the absent record alone that stops the refresh.
  InstallAttribution();
  Manager().UpdateStorageCommon();
  // Ten seconds of frames, past the scheduled refreshes at 1.5, 4.0 and 8.5.
  Step(20, 0.5f);
  EXPECT_EQ(Manager().LocalVersion(), 0u);
}

}  // namespace
}  // namespace storagetest
