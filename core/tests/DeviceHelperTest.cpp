/*
 * Checks the device facts DeviceHelper reports, from clock and OS version to network state and
 * notifications. Most tests alter the simulated runtime's device, screen or application and then
 * call DeviceHelper's static functions; two small fakes, installed through setter functions,
 * supply the device id record and the reachability. Those fakes and the current Java activity are
 * set outside the runtime object, so the fixture resets them after a test. The time-zone test has
 * no fixture, because it needs a runtime of its own for each zone.
 */
#include "core/DeviceHelper.h"
#include "core/DeviceIdStore.h"
#include "core/ReachabilityProvider.h"
#include "engine/JavaBridge.h"
#include "engine/Runtime.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"
#include "vendor/CallLog.h"
#include "vendor/SimulatedPlatform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using BrindleCore::DeviceHelper;
using ::testing::ElementsAre;

// The common save record's device id, kept in memory; counts the writes.
class RecordStore final : public BrindleCore::IDeviceIdStore {
 public:
  // The flag only decides what HasCommonRecord answers. SetDeviceId does not look at it, so a
  // write made without a record would still show up in the counter.
  explicit RecordStore(bool hasRecord) : hasRecord_(hasRecord) {}
  bool HasCommonRecord() override { return hasRecord_; }
  std::string GetDeviceId() override { return deviceId; }
  void SetDeviceId(const std::string& id) override {
    deviceId = id;
    // Storing an equal id counts as well, which lets a test tell a single write from a repeated
    // one that deviceId alone would hide.
    ++writes;
  }
  std::string deviceId;
  int writes = 0;

 private:
  bool hasRecord_;
};

// Answers with the value given at construction, even one outside the named enumerators, so that a
// test can reach the fallback of the status mapping.
class FixedReachability final : public BrindleCore::IReachabilityProvider {
 public:
  explicit FixedReachability(engine::NetworkReachability value) : value_(value) {}
  engine::NetworkReachability LastReachability() const override { return value_; }

 private:
  engine::NetworkReachability value_;
};

// Fails in the name lookup alone; the offsets stay usable at zero, so an "UNKNOWN" result can be
// traced to the exception from StandardName.
class ThrowingZone final : public engine::TimeZone {
 public:
  std::string StandardName() const override { throw std::runtime_error("no zone data"); }
  std::chrono::seconds BaseUtcOffset() const override { return {}; }
  std::chrono::seconds UtcOffsetAt(std::int64_t) const override { return {}; }
  bool IsDaylightSavingTime(std::int64_t) const override { return false; }
};

class DeviceHelperTest : public testsupport::RuntimeTest {
 protected:
  // Removes what a test installed before the base class tears down its own part. Without these
  // resets a later test could read the previous test's store, reachability or activity.
  void TearDown() override {
    BrindleCore::SetDeviceIdStore(nullptr);
    BrindleCore::SetReachabilityProvider(nullptr);
    engine::JavaBridge::SetCurrentActivity(std::nullopt);
    RuntimeTest::TearDown();
  }
};

TEST_F(DeviceHelperTest, CurrentTimeMillisReadsTheRuntimeUtcClock) {
  struct Case {
    std::int64_t utc;
    std::uint64_t expected;
  };
  // The result is unsigned, so a negative clock value has to be clamped: -5000 must give 0, where
  // a plain conversion would wrap to a number just below 2^64.
  for (const Case c : {Case{1000, 1000}, Case{1767225600123, 1767225600123}, Case{-5000, 0}}) {
    SCOPED_TRACE(c.utc);
    Runtime().VirtualClock()->SetUtcMilliseconds(c.utc);
    EXPECT_EQ(DeviceHelper::CurrentTimeMillis(), c.expected);
  }
}

TEST(DeviceHelperParseTest, OsVersionsComeFromTheApiLevelOnAndroidAndTheFirstNumberElsewhere) {
  struct Case {
    const char* osName;
    bool android;
    std::int32_t main;
    std::int32_t secondary;
  };
  // With the Android flag the number after "API-" counts, in either letter case, so the first row
  // gives 30 and not 11. Otherwise the first dotted number supplies both parts: "iOS 14.5.1" gives
  // 14 and 5. Each part falls back to 0 on its own: 99999999999 does not fit 32 bits, yet the 2
  // behind it is kept.
  const Case cases[] = {
      {"Android OS 11 / API-30 (RP1A.200720.012/7005429)", true, 30, 0},
      {"android os 10 / api-29 (QP1A)", true, 29, 0},
      {"Android OS without a level", true, 0, 0},
      {"no digits at all", false, 0, 0},
      {"iOS 14.5.1", false, 14, 5},
      {"Linux 6.1.0-18-amd64 (#1 SMP Debian)", false, 6, 1},
      {"Windows 10..0 (x)", false, 10, 0},
      {"OS 99999999999.2", false, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.osName);
    const DeviceHelper::OSVersion version = DeviceHelper::ParseOSVersion(c.osName, c.android);
    EXPECT_EQ(version.main, c.main);
    EXPECT_EQ(version.secondary, c.secondary);
  }
}

TEST_F(DeviceHelperTest, WideScreenMeansAtMostOneAndAHalfWidthsPerHeight) {
  struct Case {
    int width;
    int height;
    bool wide;
  };
  // The limit itself still counts as wide: 1500 / 1000 is 1.5 and passes, 1501 / 1000 is 1.501 and
  // fails. Portrait sizes pass too, as 1080 / 1920 is about 0.56.
  for (const Case c : {Case{1024, 768, true}, Case{2340, 1080, false}, Case{1500, 1000, true}, Case{1501, 1000, false},
                       Case{1080, 1920, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // The size changes between iterations, so both screen functions must read it anew on each
    // call, unlike GetResolution, which keeps its first reading.
    Runtime().Screen().width = c.width;
    Runtime().Screen().height = c.height;
    EXPECT_FLOAT_EQ(DeviceHelper::GetScreenWHRate(), static_cast<float>(c.width) / static_cast<float>(c.height));
    EXPECT_EQ(DeviceHelper::IsWideScreenDevice(), c.wide);
  }
}

TEST_F(DeviceHelperTest, DeviceIdIsStoredOnceInTheRecordAndThenWins) {
  Runtime().Device().deviceUniqueIdentifier = "engine-id-1";
  EXPECT_EQ(DeviceHelper::GetDeviceId(), "engine-id-1");  // no store: not kept anywhere

  // A store that reports no record is treated like no store at all: the engine's id is returned
  // and nothing is written.
  auto noRecord = std::make_shared<RecordStore>(false);
  BrindleCore::SetDeviceIdStore(noRecord);
  EXPECT_EQ(DeviceHelper::GetDeviceId(), "engine-id-1");
  EXPECT_EQ(noRecord->writes, 0);

  auto store = std::make_shared<RecordStore>(true);
  BrindleCore::SetDeviceIdStore(store);
  EXPECT_EQ(DeviceHelper::GetDeviceId(), "engine-id-1");
  EXPECT_EQ(store->deviceId, "engine-id-1");
  // Changing the engine's id separates the two sources: the stored "engine-id-1" must win, and the
  // count of 1 shows that the second read wrote nothing.
  Runtime().Device().deviceUniqueIdentifier = "engine-id-2";
  EXPECT_EQ(DeviceHelper::GetDeviceId(), "engine-id-1");
  EXPECT_EQ(store->writes, 1);
}

TEST_F(DeviceHelperTest, UserAgentJoinsProductPlatformAndVersion) {
  // Forces the capture first, so that the value saved on the next line is the captured version.
  DeviceHelper::EnsureCaptured();
  const std::string captured = DeviceHelper::s_AppVersion;
  Runtime().MutableApplication().productName = "Game";
  DeviceHelper::s_AppVersion = "1.2.3";
  EXPECT_EQ(DeviceHelper::GetUserAgent(), "Game/Google/1.2.3");
  // s_AppVersion is static and outlives this test, so the captured text goes back. A mismatch in
  // the EXPECT above does not end the test, so this line still runs.
  DeviceHelper::s_AppVersion = captured;
  EXPECT_EQ(DeviceHelper::GetPlatform(), 3);
  EXPECT_EQ(DeviceHelper::GetPlatformString(), "Google");
}

TEST_F(DeviceHelperTest, CapturedFactsAreNotRefreshed) {
  // Both values are read before the runtime is altered; this makes sure the capture has already
  // happened and cannot pick up the changed ones.
  const std::string language = DeviceHelper::GetLanguage();
  const std::string resolution = DeviceHelper::GetResolution();
  Runtime().Device().systemLanguage = language + "-changed";
  Runtime().Screen().width += 1;
  EXPECT_EQ(DeviceHelper::GetLanguage(), language);
  // The country is expected to be the captured language text itself.
  EXPECT_EQ(DeviceHelper::GetCountry(), language);
  EXPECT_EQ(DeviceHelper::GetResolution(), resolution);
}

// An empty name and a throwing lookup both have to end as "UNKNOWN", which means that GetTimezone
// must not let the exception out.
TEST(DeviceHelperZoneTest, TimezoneIsTheStandardNameOrUnknown) {
  engine::FixedTimeZone named("Central Europe Standard Time", std::chrono::hours(1));
  engine::FixedTimeZone unnamed("", std::chrono::hours(0));
  ThrowingZone broken;
  struct Case {
    engine::TimeZone* zone;
    const char* expected;
  };
  for (const Case c : {Case{&named, "Central Europe Standard Time"}, Case{&unnamed, "UNKNOWN"}, Case{&broken, "UNKNOWN"}}) {
    SCOPED_TRACE(c.expected);
    // Declared before the runtime and therefore destroyed after it, so the data directory outlasts
    // its user. The zones are passed as plain pointers and live outside the loop for the same
    // reason.
    testsupport::TempDir temp;
    engine::RuntimeOptions options;
    options.dataRoot = temp.Path();
    options.inMemoryPreferences = true;
    options.timeZone = c.zone;
    engine::Runtime runtime(options);
    EXPECT_EQ(DeviceHelper::GetTimezone(), c.expected);
  }
  EXPECT_EQ(DeviceHelper::GetTimezone(), "UNKNOWN");  // no runtime
}

TEST_F(DeviceHelperTest, NetworkStatusMapsTheLastReachability) {
  using engine::NetworkReachability;
  using Status = DeviceHelper::NetworkStatus;
  struct Case {
    NetworkReachability reachability;
    Status status;
  };
  // The cast 7 matches none of the three named values and has to map to Unknown.
  for (const Case c : {Case{NetworkReachability::NotReachable, Status::NoNetwork},
                       Case{NetworkReachability::ReachableViaCarrierDataNetwork, Status::Cellular},
                       Case{NetworkReachability::ReachableViaLocalAreaNetwork, Status::Wifi},
                       Case{static_cast<NetworkReachability>(7), Status::Unknown}}) {
    SCOPED_TRACE(static_cast<int>(c.reachability));
    BrindleCore::SetReachabilityProvider(std::make_shared<FixedReachability>(c.reachability));
    EXPECT_EQ(DeviceHelper::GetNetworkStatus(), c.status);
  }
  BrindleCore::SetReachabilityProvider(nullptr);  // the engine's reading
  // The loop's last provider led to Unknown, so reading Cellular here proves that the runtime's
  // value is used once the provider is gone.
  Runtime().SetInternetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(DeviceHelper::GetNetworkStatus(), Status::Cellular);
}

TEST_F(DeviceHelperTest, NotificationsReachTheActivityAsTextsAndFailuresOnlyWarn) {
  vendor::RegisterSimulatedPlatform();
  vendor::CallLog::Clear();
  const std::string player(engine::JavaBridge::kPlayerClass);
  DeviceHelper::ScheduleLocalNotification(7, "Title", "Body", 3600, true);
  DeviceHelper::CancelNotification(7);
  // Numbers arrive as decimal texts, and the last argument of the schedule call, true, is not
  // among the four recorded ones. The size is asserted because the next check indexes the first
  // call.
  ASSERT_EQ(vendor::CallLog::CallsOf(player, "ScheduleLocalNotification").size(), 1u);
  EXPECT_THAT(vendor::CallLog::CallsOf(player, "ScheduleLocalNotification")[0].arguments,
              ElementsAre("7", "Title", "Body", "3600"));
  EXPECT_THAT(vendor::CallLog::CallsOf(player, "CancelNotification")[0].arguments, ElementsAre("7"));

  testsupport::CapturingLogSink log(false);
  // A default-constructed JavaObject is an activity that is set but null, unlike std::nullopt
  // further down. Calling through it has to end in a logged warning and not in an exception.
  engine::JavaBridge::SetCurrentActivity(engine::JavaObject());
  EXPECT_NO_THROW(DeviceHelper::CancelNotification(8));
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "on a null object"));

  vendor::CallLog::Clear();
  engine::JavaBridge::SetCurrentActivity(std::nullopt);
  // On a platform other than Android no Java call may be made at all. The call log was cleared
  // just before, so an entry could only come from this cancellation.
  Runtime().MutableApplication().platform = engine::RuntimePlatform::LinuxPlayer;
  DeviceHelper::CancelNotification(9);
  EXPECT_TRUE(vendor::CallLog::Calls().empty());
}

}  // namespace
