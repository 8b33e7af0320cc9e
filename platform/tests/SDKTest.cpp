// The hub's start-up per configuration, its guards, the seams it registers, disposal and
// the exception handler.
#include "PlatformFixture.h"

#include "platform/APTPlugin.h"
#include "platform/AdjustPlugin.h"
#include "platform/FirebasePlugin.h"
#include "platform/SDK.h"

#include "network/BIManager.h"
#include "network/PluginHub.h"
#include "storage/AttributionPlugin.h"
#include "testsupport/CapturingLogSink.h"
#include "vendor/FacebookSdk.h"

#include <gtest/gtest.h>

namespace Ferrule {
namespace {

using engine::LogType;

// Drives the SDK hub from outside and judges it by its accessors, the calls recorded for the
// vendor classes and the captured log. Tests that need a configuration write it before Initialize,
// because a hub acts on its first Initialize and ignores a later one. Log sinks are likewise set
// up before the calls whose lines they must catch. The last test needs no start-up, as it feeds
// the static log handler and reads the queued events.
class SDKTest : public testing::PlatformTest {};

// A vendor starts when its key is in the map, even with an empty object such as
// "AndroidPerformanceTuner":{}. The login dispatchers, log service, deep links and consent update
// must come up in every row, with or without a configuration.
TEST_F(SDKTest, StartsTheConfiguredVendorsAndAlwaysTheRest) {
  struct Case {
    const char* name;
    std::optional<std::string> map;  // nullopt: no configuration resource
    bool firebase;
    bool adjust;
    bool tuner;
    bool facebook;
  };
  const std::vector<Case> cases = {
      {"everything", R"({"FireBase":{},"FaceBook":{"AppID":"1"},"Adjust":{"appToken":"apptoken1"},
                        "AndroidPerformanceTuner":{"APIKey":"k"}})", true, true, true, true},
      {"only Firebase", R"({"FireBase":{}})", true, false, false, false},
      {"only Adjust", R"({"Adjust":{"appToken":"apptoken1"}})", false, true, false, false},
      {"only the tuner", R"({"AndroidPerformanceTuner":{}})", false, false, true, false},
      {"only Facebook", R"({"FaceBook":{"AppID":"1"}})", false, false, false, true},
      {"empty map", "{}", false, false, false, false},
      {"no configuration", std::nullopt, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Initialize works once per hub, so each row needs a new runtime. Without it, later rows would
    // see the first row's plugins, and the call counts of 1 below would not describe a single
    // start.
    DestroyRuntime();
    SetUp();
    // Keeps the last two rows apart: "{}" is a resource with no entries, while nullopt must run
    // with no resource at all.
    RemoveResource("PluginsConfig.txt");
    if (c.map) WriteConfig(*c.map);
    testsupport::CapturingLogSink log(false);
    SDK& hub = SDK::GetInstance();
    hub.Initialize(false);
    EXPECT_TRUE(hub.Initialized());
    EXPECT_EQ(hub.firebasePlugin() != nullptr, c.firebase);
    EXPECT_EQ(hub.firebase() != nullptr, c.firebase);
    EXPECT_EQ(hub.adjustPlugin() != nullptr, c.adjust);
    EXPECT_EQ(hub.dataProvider() != nullptr, c.adjust);
    EXPECT_EQ(hub.AptPlugin() != nullptr, c.tuner);
    EXPECT_EQ(vendor::Adjust::Started(), c.adjust);
    // The always-run steps.
    EXPECT_NE(hub.loginDispatcher(), nullptr);
    EXPECT_NE(hub.AppleLoginDispatcher(), nullptr);
    // The Apple dispatcher exists in every row without a service behind it, so callers cannot take
    // one as proof of the other.
    EXPECT_EQ(hub.AppleLoginService(), nullptr);
    EXPECT_EQ(hub.loginService() != nullptr, c.facebook);
    // An absent Facebook entry must mean no Init call, not merely an empty accessor.
    EXPECT_EQ(Calls(vendor::FacebookSdk::kFBClassName, "Init").size(), c.facebook ? 1u : 0u);
    EXPECT_NE(hub.logService(), nullptr);
    EXPECT_EQ(Calls(vendor::DeepLinkManager::kClassName, "add_LinkActivated").size(), 1u);
    EXPECT_EQ(Calls(vendor::ConsentInformation::kClassName, "Update").size(), 1u);
    EXPECT_FALSE(log.Contains(LogType::Error, "exceptions :"));
    // A failing start-up step is logged and not thrown, so the log has to be searched for the
    // guard's text or a failure would pass unseen.
    EXPECT_FALSE(log.Contains(LogType::Error, "初始化失败"));
    // The lower folders see what the hub holds.
    EXPECT_EQ(BrindleCore::Network::API::GetPluginHub()->adjustPlugin() != nullptr, c.adjust);
    EXPECT_EQ(BrindleCore::Network::API::GetPluginHub()->firebasePlugin() != nullptr, c.firebase);
    EXPECT_EQ(BrindleCore::Storage::CurrentAttributionPlugin() != nullptr, c.adjust);
  }
}

// The plugin is stored before its start can fail: with the prefab gone, adjustPlugin() is set
// while dataProvider() stays null. Code that finds the plugin must therefore still check the
// provider.
TEST_F(SDKTest, AFailedStartIsLoggedAndLeavesThePluginReachable) {
  WriteConfig(R"({"Adjust":{"appToken":"apptoken1"},"AndroidPerformanceTuner":{}})");
  RemoveResource("Adjust.prefab.json");
  testsupport::CapturingLogSink log(false);
  SDK& hub = SDK::GetInstance();
  hub.Initialize(false);
  EXPECT_NE(hub.adjustPlugin(), nullptr);
  EXPECT_EQ(hub.dataProvider(), nullptr);
  const auto errors = log.Messages(LogType::Error);
  bool guarded = false;
  for (const std::string& line : errors) {
    // Finds the text anywhere in the line, so whatever the log puts before or after it does not
    // matter. The guard's line names the vendor, the exception type and its message.
    if (line.find("Adjust初始化失败 原因：std.runtime_error: the built-in resource \"Adjust\" is missing") !=
        std::string::npos) {
      guarded = true;
    }
  }
  EXPECT_TRUE(guarded);
  // The later steps still ran.
  EXPECT_NE(hub.AptPlugin(), nullptr);
  EXPECT_EQ(Calls(vendor::ConsentInformation::kClassName, "Update").size(), 1u);
}

// The second call passes a different argument and is still ignored, so the first caller's choice
// stands.
TEST_F(SDKTest, ASecondInitializeChangesNothing) {
  WriteConfig(R"({"Adjust":{"appToken":"apptoken1"}})");
  SDK& hub = SDK::GetInstance();
  hub.Initialize(false);
  AdjustPlugin* first = hub.adjustPlugin();
  hub.Initialize(true);
  // Comparing addresses shows that the plugin was kept, not replaced by an equal one.
  EXPECT_EQ(hub.adjustPlugin(), first);
  EXPECT_EQ(Calls(vendor::Adjust::kClassName, "start").size(), 1u);
  EXPECT_EQ(Calls(vendor::ConsentInformation::kClassName, "Update").size(), 1u);
}

TEST_F(SDKTest, DisposeWithoutALoginServiceStillDisposesTheLogGroup) {
  SDK& hub = SDK::GetInstance();
  testsupport::CapturingLogSink log(false);
  hub.DisposePlugin("x");  // before the start-up: every accessor empty
  hub.Initialize(false);
  hub.DisposePlugin("FaceBook");
  const auto lines = log.Messages(LogType::Log);
  int disposed = 0;
  for (const std::string& line : lines) {
    // Both fragments are required because the name of the disposed service stands between them.
    if (line.find("Ferrule.DisposePlugin ----> ") != std::string::npos && line.find(" is disposed!") != std::string::npos) {
      ++disposed;
    }
  }
  // The sink covers both DisposePlugin calls, so 2 is the total for the test. The call before
  // start-up found nothing to dispose.
  EXPECT_EQ(disposed, 2);
  EXPECT_TRUE(hub.logService()->Members().empty());
}

TEST_F(SDKTest, OnlyExceptionLinesBecomeErrorEvents) {
  // Filters the queue down to error events, so other queued events cannot upset the counts. It
  // reads the queue anew on each call.
  const auto errorEvents = [] {
    std::vector<BrindleCore::Network::API::Protocol::BiEventCommon> found;
    for (const auto& event : QueuedCommonEvents()) {
      if (event.has_error_event()) found.push_back(event);
    }
    return found;
  };
  SDK::LogMessageReceived("just a log", "a\n", engine::LogType::Log);
  SDK::LogMessageReceived("an error", "a\n", engine::LogType::Error);
  EXPECT_TRUE(errorEvents().empty());
  SDK::LogMessageReceived("boom", "first\nsecond\n", engine::LogType::Exception);
  // Stops the test on an empty result, since back() on an empty vector is undefined.
  ASSERT_EQ(errorEvents().size(), 1u);
  // Copies the event, because the vector returned by the lambda is gone at the end of this
  // statement.
  const auto event = errorEvents().back();
  ASSERT_TRUE(event.has_error_event());
  EXPECT_EQ(event.error_event().errmsg(), "boom");
  EXPECT_EQ(event.error_event().log_type(), "Exception");
  // The stack is split at each newline and empty pieces are kept: "first\nsecond\n" gives "first",
  // "second" and "", hence 3. The assertion also guards the indexed reads below.
  ASSERT_EQ(event.error_event().stacks_size(), 3);
  EXPECT_EQ(event.error_event().stacks(0), "first");
  EXPECT_EQ(event.error_event().stacks(1), "second");
  EXPECT_EQ(event.error_event().stacks(2), "");
}

}  // namespace
}  // namespace Ferrule
