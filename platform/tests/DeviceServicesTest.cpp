// Deep links, the performance tuner and the consent refresh over their simulated services.
#include "PlatformFixture.h"

#include "platform/APTPlugin.h"
#include "platform/DeepLinkPlugin.h"
#include "platform/UmpManager.h"

#include "core/EventManager.h"
#include "core/IEventHandler.h"
#include "core/SDKEvents/PlatformEvents.h"
#include "engine/Preferences.h"
#include "testsupport/CapturingLogSink.h"

#include <gtest/gtest.h>

#include <thread>

namespace Ferrule {
namespace {

using engine::LogType;
using Args = std::vector<std::string>;
using BrindleCore::Network::API::Protocol::BiEventCommon;
using BrindleCore::SDKEvents::DeepLinkEvent;

// Checks three small services through their simulated counterparts: links that become events, a
// performance tuner that is started once, and a consent refresh that may show a form. The tests
// inject or script an input, run frames with Step, and then read the recorded calls, the log, the
// preferences or the published events. Results are expected after a frame and not inside the call,
// so a check placed before Step proves the delay and one placed after it proves the outcome.
class DeepLinkPluginTest : public testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    RemoveResource("Settings/SimulatedDeepLink.json");  // no launch link unless a case writes one
    // The handler captures this fixture, so it must be unsubscribed before the fixture goes away.
    handler_ = BrindleCore::EventManager::Instance().Subscribe<DeepLinkEvent>([this](const DeepLinkEvent& event) {
      events.push_back({event.route, event.title, event.content});
    });
  }
  // Unsubscribes first, while the fixture is still whole, and leaves the shared runtime to the
  // base class afterwards.
  void TearDown() override {
    BrindleCore::EventManager::Instance().Unsubscribe(handler_);
    PlatformTest::TearDown();
  }

  std::vector<Args> events;

 private:
  BrindleCore::EventHandlerPtr<DeepLinkEvent> handler_;
};

TEST_F(DeepLinkPluginTest, ALinkWithAQueryIsPublishedStoredAndReported) {
  DeepLinkPlugin::Instance().Init();
  // Delivered on another thread; handled on the main thread's next drain.
  std::thread([] { vendor::DeepLinkManager::InjectLink("brindle://open?route=shop&title=a"); }).join();
  EXPECT_TRUE(events.empty());
  Step();
  // The query has no content member, so that field arrives as an empty text and the event is still
  // published.
  EXPECT_EQ(events, (std::vector<Args>{{"shop", "a", ""}}));
  // The stored value is the part after the question mark, while the game event carries the full
  // link followed by that same part.
  EXPECT_EQ(Runtime().GetPreferences().GetString(DeepLinkPlugin::kRawQueryKey), "route=shop&title=a");
  EXPECT_EQ(GameEvents(BiEventCommon::COMMON_GAME_EVENT_TYPE_DEEP_LINK),
            (std::vector<Args>{{"brindle://open?route=shop&title=a", "route=shop&title=a"}}));
}

TEST_F(DeepLinkPluginTest, ALinkWithoutAQueryDoesNothing) {
  DeepLinkPlugin::Instance().Init();
  vendor::DeepLinkManager::InjectLink("brindle://open");
  // The frame is needed: without it the lists would be empty merely because the link was still
  // waiting.
  Step();
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(Runtime().GetPreferences().HasKey(DeepLinkPlugin::kRawQueryKey));
  EXPECT_TRUE(GameEvents(BiEventCommon::COMMON_GAME_EVENT_TYPE_DEEP_LINK).empty());
}

TEST_F(DeepLinkPluginTest, EachInitAddsASubscriptionAndTheLaunchLinkArrivesOnce) {
  // SetUp removed this file, so the launch link exists for this test alone. The temporary stream
  // closes at the end of the statement, which puts the text on disk before Init runs.
  std::ofstream(Resources() / "Settings" / "SimulatedDeepLink.json") << R"({"launchUri":"brindle://x?route=mail"})";
  DeepLinkPlugin::Instance().Init();
  DeepLinkPlugin::Instance().Init();
  Step(2);
  // One launch link, seen by both subscriptions.
  EXPECT_EQ(events, (std::vector<Args>{{"mail", "", ""}, {"mail", "", ""}}));
}

class APTPluginTest : public testing::PlatformTest {};

TEST_F(APTPluginTest, StartsOnceAndPassesTheGamesMessages) {
  testsupport::CapturingLogSink log(false);
  // Set before Initialize, because the code is what the start will answer with. A failing code is
  // chosen to show that the plug-in counts as started all the same.
  vendor::PerformanceTuner::SetStartCode(vendor::TunerErrorCode::ApiKeyInvalid);
  APTPlugin plugin;
  plugin.Initialize();
  plugin.Initialize();
  // The second Initialize reaches the tuner with no further Start call, even though the first one
  // failed.
  EXPECT_EQ(Calls(vendor::PerformanceTuner::kClassName, "Start").size(), 1u);
  EXPECT_TRUE(plugin.Started());  // a failed start still counts as started
  EXPECT_TRUE(log.Contains(LogType::Log, "[APTPlugin] Android Performance Tuner started with code: ApiKeyInvalid"));
  plugin.Tuner().SetFidelityParameters({3});
  // The recorded call holds the numbers behind the enums in the order scene, state, world, map,
  // here 1, 8, 4 and 17. Renumbering one of these enums would change what the tuner is sent.
  plugin.Tuner().SetCurrentAnnotation({APT::Scene::AssetsScenesInitscene, APT::State::Chaptermap,
                                       static_cast<APT::WorldId>(4), static_cast<APT::MapId>(17)});
  EXPECT_EQ(Calls(vendor::PerformanceTuner::kClassName, "SetFidelityParameters"), (std::vector<Args>{{"3"}}));
  EXPECT_EQ(Calls(vendor::PerformanceTuner::kClassName, "SetCurrentAnnotation"), (std::vector<Args>{{"1", "8", "4", "17"}}));
  // The upload is announced by the tuner itself; the log line proves that the plug-in is listening
  // after a start with an error code.
  vendor::PerformanceTuner::InjectTelemetryUpload("UPLOAD_1");
  EXPECT_TRUE(log.Contains(LogType::Log, "[APTPlugin] Telemetry uploaded with request name: UPLOAD_1"));
  // Disposing is answered with an exception, so a caller must not treat it as an ordinary clean-up
  // step.
  EXPECT_THROW(plugin.DisposePlugin("AndroidPerformanceTuner"), std::logic_error);
}

class UmpManagerTest : public testing::PlatformTest {};

TEST_F(UmpManagerTest, RefreshesConsentPerStatus) {
  struct Case {
    const char* name;
    vendor::ConsentScript script;
    // Whether the form was put on screen, as opposed to obtained below, which is the manager's
    // flag once all frames have run.
    bool shown;
    bool obtained;
    const char* logged;  // a line that must appear
  };
  // Builds a script without errors; the two failing rows start from it and add their error
  // afterwards.
  const auto script = [](vendor::ConsentStatus status, bool available) {
    vendor::ConsentScript s;
    s.status = status;
    s.formAvailable = available;
    return s;
  };
  vendor::ConsentScript updateFails = script(vendor::ConsentStatus::Unknown, true);
  updateFails.updateError = vendor::FormError{7, "no network"};
  vendor::ConsentScript loadFails = script(vendor::ConsentStatus::Required, true);
  loadFails.loadError = vendor::FormError{3, "load failed"};
  // The required row is the one that shows a form, and it ends as obtained because showing changes
  // the status. The row that is already obtained has a form available too, but does not show it.
  const std::vector<Case> cases = {
      {"not required", script(vendor::ConsentStatus::NotRequired, true), false, false,
       "UMP: OnConsentInfoUpdated NotRequired"},
      {"obtained", script(vendor::ConsentStatus::Obtained, true), false, true, "UMP: OnConsentInfoUpdated Obtained"},
      {"required", script(vendor::ConsentStatus::Required, true), true, true, "UMP: LoadForm"},
      {"no form", script(vendor::ConsentStatus::Required, false), false, false, "UMP: OnConsentInfoUpdated not available"},
      {"update fails", updateFails, false, false, "UMP: no network"},
      {"load fails", loadFails, false, false, "UMP: load failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs a fresh runtime. Otherwise the load calls of the required row would still be
    // recorded when a later row checks that Init loads nothing.
    DestroyRuntime();
    SetUp();
    vendor::ConsentInformation::SetScript(c.script);
    testsupport::CapturingLogSink log(false);
    UmpManager& ump = *UmpManager::Instance();
    ump.Init();
    EXPECT_TRUE(Calls(vendor::ConsentInformation::kClassName, "ConsentForm.Load").empty());  // nothing inside Init
    // Six frames leave room for the whole chain: update, load, show and the second load.
    Step(6);
    EXPECT_EQ(Calls(vendor::ConsentInformation::kClassName, "ConsentForm.Show").size(), c.shown ? 1u : 0u);
    // A shown form is loaded again afterwards, which finds the status obtained.
    if (c.shown) {
      EXPECT_EQ(Calls(vendor::ConsentInformation::kClassName, "ConsentForm.Load").size(), 2u);
    }
    EXPECT_EQ(ump.Obtained, c.obtained);
    // The two failing rows must log at error level and the others at normal level. Building
    // std::string values compares the texts, not the addresses.
    EXPECT_TRUE(log.Contains(c.logged == std::string("UMP: no network") || c.logged == std::string("UMP: load failed")
                                 ? LogType::Error
                                 : LogType::Log,
                             c.logged));
  }
}

TEST_F(UmpManagerTest, WithoutAScriptTheSettingsFileAnswers) {
  // In the file the statuses are plain numbers: 2 leads to the form being shown, and 3, the status
  // after showing, is read back below as Obtained.
  WriteResource("Settings/SimulatedConsent.json", R"({"status":2,"formAvailable":true,"statusAfterShow":3})");
  // The state is cleared once the file is written and before Init, so that the answers come from
  // the file and not from an earlier script.
  vendor::ConsentInformation::ResetState();
  UmpManager& ump = *UmpManager::Instance();
  ump.Init();
  Step(6);
  EXPECT_EQ(Calls(vendor::ConsentInformation::kClassName, "ConsentForm.Show").size(), 1u);
  EXPECT_EQ(vendor::ConsentInformation::GetConsentStatus(), vendor::ConsentStatus::Obtained);
  EXPECT_TRUE(ump.Obtained);
  vendor::ConsentInformation::SetScript({});
}

}  // namespace
}  // namespace Ferrule
