// The configuration module base: the level-2 pin's lifetime to the millisecond, both cache
// operations, the check at Init, the status lines and the module's row lookup.
#include "ConfigTestModule.h"
#include "TargetingFixture.h"

#include "core/Utils.h"

#include <limits>

namespace networktest {
namespace {

using Hub::CacheOperate;
using Hub::ConfigHubManager;

// Holds one initialised module on a virtual clock, so that the lifetime of a pin can be checked to
// the exact millisecond.
class ConfigManagerBaseTest : public TargetingTest {
 protected:
  void SetUp() override {
    TargetingTest::SetUp();
    // The clock is set before the module exists, so nothing the module does can see an earlier
    // time.
    SetUtc(kStart);
    module_ = std::make_unique<TestModule>();
    module_->Init();
  }
  void TearDown() override {
    module_.reset();
    TargetingTest::TearDown();
  }
  void SetUtc(std::int64_t millis) { Runtime().VirtualClock()->SetUtcMilliseconds(millis); }
  // Pins are timed with this timestamp, so tests take "now" from here and not from kStart, which
  // is set as UTC.
  static std::int64_t Local() { return BrindleCore::Utils::GetTimeStamp(); }
  void Pin(std::int32_t group, std::int64_t createTime, std::int64_t duration, std::int32_t version = 1) {
    save_->configHub["config_adbox"] = {"config_adbox", version, version, group, createTime, duration};
  }
  // Loads the module with group 5 data from level 1.
  void LoadServerGroup() {
    tools::SegmentModule served;
    served.assignedGroup = 5;
    served.groups[5] = {ModuleJson(5, 50), 3, 3};
    server_->Targeting().SetSegmentModule("config_adbox", served);
    // Requires that no pin selects another group, since the wait below ends only when the module
    // uses remote data. A failed ASSERT leaves just this helper; the calling test carries on.
    ConfigHubManager::Instance()->Init();
    ASSERT_TRUE(PumpFor([&] { return module_->IsRemote; }));
  }

  static constexpr std::int64_t kStart = 1'800'000'000'000;
  static constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  static constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::unique_ptr<TestModule> module_;
};

TEST_F(ConfigManagerBaseTest, PinIsValidUpToItsLastMillisecond) {
  const std::int64_t now = Local();
  struct Case {
    const char* what;
    std::int64_t createTime;
    std::int64_t duration;
    std::int32_t group;  // GetCacheGroupId
  };
  // A pin is valid while now is not past createTime + duration. Created at now - 1000 for 1000 ms
  // it ends exactly now and still holds; created at now - 1001 it ended at now - 1. The largest
  // time plus 1000 is held at the largest value, while the smallest plus the largest gives -1,
  // long past.
  const std::vector<Case> cases = {
      {"ends now", now - 1000, 1000, 1},
      {"ended a millisecond ago", now - 1001, 1000, -1},
      {"never expires (0)", now - 1'000'000, 0, 1},
      {"never expires (-1)", now - 1'000'000, -1, 1},
      // The end of a pin is held at the end of the 64-bit range, not wrapped into the past.
      {"lasts for ever (the largest duration)", now, kMax, 1},
      {"made at the largest time", kMax, 1000, 1},
      {"made at the smallest time, never expiring (0)", kMin, 0, 1},
      {"made at the smallest time, lasting the largest duration", kMin, kMax, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pin(1, c.createTime, c.duration);
    EXPECT_EQ(module_->GetCacheGroupId(false), c.group);
    // Asking for the group also removes an expired pin from the save data, so this check has to
    // follow the call above.
    EXPECT_EQ(save_->configHub.contains("config_adbox"), c.group >= 0);
    // The status line's remaining time is held at the range's ends too.
    EXPECT_EQ(module_->getCacheString().rfind(c.group >= 0 ? "cache:[config_adbox" : "cache:[null]", 0), 0u);
  }
  // The log is not cleared between cases, so the two lines are those of the two expired pins.
  EXPECT_EQ(CountLines(engine::LogType::Log, "remove cacheL2:[config_adbox] - version out of time, remove it."), 2);
}

TEST_F(ConfigManagerBaseTest, RaisedMinimumRemovesThePinNamingBothVersions) {
  Pin(1, Local(), -1, 2);
  // The pin never expires but was made at version 2, so the raised minimum alone makes it invalid.
  module_->SetVersionMinAndroid(3);
  EXPECT_EQ(module_->GetCacheGroupId(false), -1);
  EXPECT_EQ(CountLines(engine::LogType::Log, "version out of date, remove it.(v2 < v3)"), 1);
}

TEST_F(ConfigManagerBaseTest, UseCachePinsTheGroupInUseOnce) {
  LoadServerGroup();
  const std::int64_t pinnedAt = Local();
  (void)module_->GetConfig<AdBoxRow>(CacheOperate::UseCache, 86'400'000);
  const API::ConfigHubPin expected{"config_adbox", 3, 3, 5, pinnedAt, 86'400'000};
  EXPECT_EQ(save_->configHub.at("config_adbox"), expected);
  // Moves the clock on, so that a pin written again would show a different creation time as well
  // as the new duration.
  SetUtc(kStart + 1000);
  (void)module_->GetConfig<AdBoxRow>(CacheOperate::UseCache, 5);
  EXPECT_EQ(save_->configHub.at("config_adbox"), expected) << "a second call changes nothing";
  // The time left is printed as elapsed time minus duration and is negative while the pin holds:
  // 1000 - 86400000 = -86399000.
  EXPECT_EQ(module_->getCacheString(),
            "cache:[config_adbox - version<i(3)/a(3)> group<current(5)/remote(5)/cache(5)> left<-86399000>]");
}

TEST_F(ConfigManagerBaseTest, UseCacheOnAModuleNeverLoadedOrWithoutDurationStoresNothing) {
  // The module has loaded nothing yet, so there is no group in use to pin. The GetConfig call
  // after it does load, but its duration of 0 stores no pin.
  module_->ProcessCache(CacheOperate::UseCache, 1000);
  (void)module_->GetConfig<AdBoxRow>(CacheOperate::UseCache, 0);
  EXPECT_TRUE(save_->configHub.empty());
}

TEST_F(ConfigManagerBaseTest, UpdateCacheReplacesThePinWithTheServersGroupAndReloads) {
  Pin(1, Local(), -1);
  (void)module_->GetConfig<AdBoxRow>(CacheOperate::UpdateCache, 0);
  EXPECT_TRUE(save_->configHub.empty()) << "duration 0 only removes";
  EXPECT_EQ(CountLines(engine::LogType::Log, "remove cache when update it manually."), 1);

  (void)module_->GetConfig<AdBoxRow>(CacheOperate::UpdateCache, 1000);
  // UpdateCache pins what level 1 holds for the player; with nothing there it falls back to group
  // 0.
  EXPECT_EQ(save_->configHub.at("config_adbox").userGroup, 0) << "group 0 without level-1 data";

  // A pin wins over the server's group, so the one to group 0 must go before group 5 can be
  // loaded.
  save_->configHub.clear();
  LoadServerGroup();
  const int before = module_->initCalls;
  const auto rows = module_->GetConfig<AdBoxRow>(CacheOperate::UpdateCache, -1);
  EXPECT_EQ(save_->configHub.at("config_adbox").userGroup, 5);
  // The rows come from a fresh load made after the pin was replaced, and exactly one load is made.
  EXPECT_EQ(module_->initCalls, before + 1) << "reloaded";
  EXPECT_EQ(module_->getCacheString(),
            "cache:[config_adbox - version<i(3)/a(3)> group<current(5)/remote(5)/cache(5)> left<permanent>]");
}

TEST_F(ConfigManagerBaseTest, UnknownOperationAndRowTypeThrow) {
  EXPECT_THROW(module_->ProcessCache(static_cast<CacheOperate>(7), 1), std::out_of_range);
  struct Unknown {};
  EXPECT_THROW((void)module_->GetConfig<Unknown>(), std::out_of_range);
}

TEST_F(ConfigManagerBaseTest, InitDropsAPinToAGroupNobodyHas) {
  // SetUp initialised the module before any pin existed. Releasing it lets Init run again and
  // check the pin written in between.
  module_->Release();
  Pin(7, Local(), -1);
  module_->Init();
  EXPECT_TRUE(save_->configHub.empty());
  EXPECT_EQ(CountLines(engine::LogType::Log, "the group(7) is not available, remove it."), 1);
  Pin(1, Local(), -1);  // a built-in group stays
  module_->Init();
  EXPECT_EQ(module_->GetCacheGroupId(false), 1);
}

TEST_F(ConfigManagerBaseTest, StatusLinesAndGroupChange) {
  // Init registers the module but loads no data, so versions and groups are all -1 until the first
  // load.
  EXPECT_EQ(module_->ModuleString(), "[config_adbox - version<i(-1)/a(-1)> group<current(-1)/remote(-1)/cache(-1)>]");
  EXPECT_EQ(module_->getCacheString(), "cache:[null]");
  EXPECT_EQ(module_->DebugCacheClear(), "the cacheL2 of config_adbox is not exist");
  Pin(1, Local(), -1);
  // The pinned group is compared with the one in level 1, and the answer is false when either is
  // missing. The last check of this test covers the missing pin.
  EXPECT_FALSE(module_->IsGroupIdChanged(true)) << "no level-1 entry";
  save_->configHub.clear();
  LoadServerGroup();
  // Pinned only after loading, so that group 5 reaches level 1 first and differs from the pinned
  // group 1.
  Pin(1, Local(), -1);
  EXPECT_TRUE(module_->IsGroupIdChanged(true));
  EXPECT_EQ(CountLines(engine::LogType::Log, "IsGroupIdChanged:groupIdCached(1)/groupIdRemote(5)"), 1);
  EXPECT_EQ(module_->GetCacheCreateTime(), Local());
  EXPECT_EQ(module_->DebugCacheClear(), "remove cacheL2:[config_adbox] - from debug");
  EXPECT_FALSE(module_->IsGroupIdChanged(false)) << "no pin";
}

}  // namespace
}  // namespace networktest
