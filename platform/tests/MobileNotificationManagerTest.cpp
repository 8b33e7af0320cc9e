// Local notifications over the simulated notification service, on the runtime's virtual
// clock: initialisation, scheduling with repeats, cancelling, the notification the app was
// opened from, arrivals while running, and the authorisation questions.
#include "PlatformFixture.h"

#include "platform/MobileNotificationManager.h"

#include "engine/Component.h"
#include "engine/SceneNode.h"
#include "testsupport/CapturingLogSink.h"

#include <gtest/gtest.h>

namespace Ferrule {
namespace {

using engine::LogType;
using vendor::AndroidNotificationCenter;
using Args = std::vector<std::string>;

// Runs the manager's routines, as the game logic's behaviour would.
class RoutineHost final : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "RoutineHost"; }
};

// One report of the notification the app was opened from. The defaulted comparison lets a test
// check the whole list of reports, order and repeats included.
struct Responded {
  int id;
  std::string userData;
  friend bool operator==(const Responded&, const Responded&) = default;
};

// Records what the manager's two events report, so tests compare whole lists of arrivals and
// responses. Mind the units when adding a test: Step is given seconds, Send milliseconds.
class MobileNotificationManagerTest : public testing::PlatformTest {
 protected:
  // The base runs first because the host node needs a running runtime. The handlers are added
  // before a test calls Init, which can itself report a response.
  void SetUp() override {
    PlatformTest::SetUp();
    host_ = engine::SceneNode::Create("RoutineHost")->AddComponent<RoutineHost>();
    MobileNotificationManager::OnNotificationReceived().Add(
        [this](const MobileNotification& notification) { received.push_back(notification); });
    MobileNotificationManager::OnNotificationResponded().Add(
        [this](int id, const std::string& userData) { responded.push_back({id, userData}); });
  }

  // Init yields a routine that does its work when a behaviour runs it. The tests rely on it having
  // finished when StartRoutine returns, and take no Step before checking.
  void Init(bool clearFlag) { host_->StartRoutine(MobileNotificationManager::Init(clearFlag)); }
  void Refresh(bool clearFlag) { host_->StartRoutine(MobileNotificationManager::Refresh(clearFlag)); }
  // Returns the id when the notification was scheduled and 0 when the manager is not initialised.
  // With repeats set, the delay doubles as the repeat interval.
  static int Send(int id, std::int64_t delayMs, bool repeats, const std::string& userData = "data") {
    return MobileNotificationManager::SendNotification(id, delayMs, "Title " + std::to_string(id), "Message",
                                                       engine::Color32{255, 128, 0, 255}, userData, "icon_large",
                                                       repeats, "default", false);
  }
  std::int64_t Now() { return Runtime().GetClock().UtcNowMilliseconds(); }

  std::vector<MobileNotification> received;
  std::vector<Responded> responded;

 private:
  RoutineHost* host_ = nullptr;
};

TEST_F(MobileNotificationManagerTest, NothingIsScheduledBeforeInit) {
  EXPECT_EQ(Send(7, 1000, false), 0);
  MobileNotificationManager::CreateChannel("other", "Other", "", MobileNotificationImportance::High, false, false, {},
                                           false);
  EXPECT_TRUE(AndroidNotificationCenter::Scheduled().empty());
  EXPECT_TRUE(Calls(AndroidNotificationCenter::kClassName, "RegisterNotificationChannel").empty());
  EXPECT_FALSE(MobileNotificationManager::inited());
  EXPECT_EQ(MobileNotificationManager::GetLastRespondedNotificationData(), "");
  EXPECT_EQ(MobileNotificationManager::GetLastRespondedNotificationId(), 0);
}

TEST_F(MobileNotificationManagerTest, InitCreatesTheDefaultChannelAndARepeatFiresEveryInterval) {
  Init(false);  // completes in its first step
  ASSERT_TRUE(MobileNotificationManager::inited());
  EXPECT_EQ(MobileNotificationManager::token(), "");
  EXPECT_EQ(Calls(AndroidNotificationCenter::kClassName, "RegisterNotificationChannel"),
            (std::vector<Args>{{"default", "Default", "Default channel", "3", "true", "true", "[]", "false"}}));
  EXPECT_TRUE(MobileNotificationManager::GetAuthorizationStatus("default"));

  const std::int64_t start = Now();
  EXPECT_EQ(Send(7, 3'600'000, true, "hourly"), 7);
  const auto scheduled = AndroidNotificationCenter::Scheduled();
  ASSERT_EQ(scheduled.size(), 1u);
  const vendor::AndroidNotification& notification = scheduled[0].Notification;
  EXPECT_EQ(scheduled[0].Id, 7);
  EXPECT_EQ(scheduled[0].Channel, "default");
  EXPECT_EQ(notification.FireTimeMilliseconds, start + 3'600'000);
  EXPECT_EQ(notification.RepeatIntervalMilliseconds, 3'600'000);
  EXPECT_EQ(notification.SmallIcon, "notify_icon_small");
  EXPECT_EQ(notification.LargeIcon, "icon_large");
  EXPECT_TRUE(notification.ShouldAutoCancel);
  EXPECT_TRUE(notification.ShowTimestamp);
  EXPECT_EQ(notification.Color, (engine::Color32{255, 128, 0, 255}));

  // 3,599 s is one second short of the hour; 2 s more makes 3,601 s, past the first firing.
  // Another 3,600 s reaches 7,201 s, past the second at 7,200 s, so the next is due three hours
  // after the start.
  Step(1, 3599.0f);
  EXPECT_TRUE(received.empty());
  Step(1, 2.0f);
  const MobileNotification expected{7, "Title 7", "Message", "default", "hourly"};
  EXPECT_EQ(received, (std::vector<MobileNotification>{expected}));
  Step(1, 3600.0f);
  EXPECT_EQ(received, (std::vector<MobileNotification>{expected, expected}));
  ASSERT_EQ(AndroidNotificationCenter::Scheduled().size(), 1u);
  EXPECT_EQ(AndroidNotificationCenter::Scheduled()[0].Notification.FireTimeMilliseconds, start + 3 * 3'600'000);
  EXPECT_EQ(AndroidNotificationCenter::Displayed().size(), 1u);  // the second replaced the first
}

TEST_F(MobileNotificationManagerTest, OnceCancelAndARepeatWithoutDelay) {
  Init(false);
  testsupport::CapturingLogSink log(false);
  Send(1, 1000, false);
  Send(2, 1000, false);
  Send(3, 0, true);  // no interval: once, with a warning
  EXPECT_TRUE(log.Contains(LogType::Warning, "notification 3 repeats with a delay of 0 ms"));
  // No step has run yet, so all three are still pending and the last one sent is at index 2.
  EXPECT_EQ(AndroidNotificationCenter::Scheduled()[2].Notification.RepeatIntervalMilliseconds, 0);
  MobileNotificationManager::CancelScheduledNotification(2);
  Step(1, 2.0f);
  std::vector<int> ids;
  for (const MobileNotification& notification : received) ids.push_back(notification.id);
  // Both remaining notifications fall due within the single 2 s step. They arrive in the order
  // they were sent, although 3, with no delay, was due before 1.
  EXPECT_EQ(ids, (std::vector<int>{1, 3}));
  EXPECT_TRUE(AndroidNotificationCenter::Scheduled().empty());
  Step(1, 10.0f);
  // Notification 3 asked to repeat, but with an interval of 0 it has fired once and ten more
  // seconds bring nothing.
  EXPECT_EQ(received.size(), 2u);
  MobileNotificationManager::ClearDisplayedNotifications();
  EXPECT_TRUE(AndroidNotificationCenter::Displayed().empty());
}

TEST_F(MobileNotificationManagerTest, TheNotificationTheAppWasOpenedFromIsReportedAndKept) {
  // Set before Init, which asks the service for the notification that opened the app and reports
  // it.
  AndroidNotificationCenter::Settings().launchId = 12;
  AndroidNotificationCenter::Settings().launchIntentData = "gift=3";
  Init(false);
  EXPECT_EQ(responded, (std::vector<Responded>{{12, "gift=3"}}));
  EXPECT_EQ(MobileNotificationManager::lastRespondedTime().Kind(), BrindleCore::DateTimeKind::Local);
  Refresh(false);  // the service still names it
  // Refresh does not filter out a response it has already reported, so a listener sees the same
  // one twice and must cope with that.
  EXPECT_EQ(responded, (std::vector<Responded>{{12, "gift=3"}, {12, "gift=3"}}));
  // Once the service forgot it, the kept one answers, and a refresh reports nothing.
  AndroidNotificationCenter::ForgetLastIntent();
  EXPECT_EQ(MobileNotificationManager::GetLastRespondedNotificationId(), 12);
  EXPECT_EQ(MobileNotificationManager::GetLastRespondedNotificationData(), "gift=3");
  Refresh(false);
  EXPECT_EQ(responded.size(), 2u);
  // Tapping a displayed notification opens the app from it.
  Send(5, 1000, false, "tapped");
  Step(1, 1.5f);
  ASSERT_TRUE(AndroidNotificationCenter::Tap(5));
  EXPECT_TRUE(AndroidNotificationCenter::Displayed().empty());  // cancelled when tapped
  Refresh(false);
  EXPECT_EQ(responded.back(), (Responded{5, "tapped"}));
}

TEST_F(MobileNotificationManagerTest, InitWithClearFlagClearsOnlyAtTheFirstInitAlsoWhenTheServiceFails) {
  AndroidNotificationCenter::Settings().available = false;
  // Both clearing calls are made although initialisation fails, so the flag takes effect whether
  // or not the service is available.
  Init(true);
  EXPECT_FALSE(MobileNotificationManager::inited());
  EXPECT_EQ(Calls(AndroidNotificationCenter::kClassName, "CancelAllDisplayedNotifications").size(), 1u);
  EXPECT_EQ(Calls(AndroidNotificationCenter::kClassName, "CancelAllScheduledNotifications").size(), 1u);
  EXPECT_EQ(Send(1, 1000, false), 0);
  // A failed initialisation is retried by Refresh.
  AndroidNotificationCenter::Settings().available = true;
  Refresh(true);
  ASSERT_TRUE(MobileNotificationManager::inited());
  EXPECT_EQ(Calls(AndroidNotificationCenter::kClassName, "CancelAllScheduledNotifications").size(), 2u);
  Send(1, 1000, false);
  // The count stays at 2 and notification 1 stays scheduled; a second clear here would wipe what
  // the app had scheduled since it was initialised.
  Init(true);  // already initialised: clears nothing
  EXPECT_EQ(Calls(AndroidNotificationCenter::kClassName, "CancelAllScheduledNotifications").size(), 2u);
  EXPECT_EQ(AndroidNotificationCenter::Scheduled().size(), 1u);
}

TEST_F(MobileNotificationManagerTest, AuthorisationFollowsTheAppSwitchThenTheChannel) {
  Init(false);
  struct Case {
    const char* name;
    bool appEnabled;
    std::vector<std::string> disabledChannels;
    std::string channel;
    bool authorised;
    const char* opened;  // which settings OpenNotificationSettings opens
  };
  // The app switch decides first: with it off, the status is false even for the enabled default
  // channel, and the app's settings open. With it on, the channel decides the status, and the
  // channel's settings open even when it is already authorised or unknown.
  const std::vector<Case> cases = {
      {"on", true, {}, "default", true, "channel"},
      {"channel turned off", true, {"default"}, "default", false, "channel"},
      {"unknown channel", true, {}, "nope", false, "channel"},
      {"app turned off", false, {}, "default", false, "app"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vendor::CallLog::Clear();
    vendor::NativeBridgePlugin::Settings().userNotificationEnabled = c.appEnabled;
    // Both settings are overwritten in each case and Init is not run again, so the status has to
    // be read afresh at every call.
    AndroidNotificationCenter::Settings().disabledChannels = c.disabledChannels;
    EXPECT_EQ(MobileNotificationManager::GetAuthorizationStatus(c.channel), c.authorised);
    MobileNotificationManager::OpenNotificationSettings(c.channel);
    const bool channel = std::string(c.opened) == "channel";
    // Exactly one of the two settings screens opens per call; both call lists are checked, so that
    // opening both would fail.
    EXPECT_EQ(Calls(AndroidNotificationCenter::kClassName, "OpenNotificationSettings"),
              channel ? std::vector<Args>{{c.channel}} : std::vector<Args>{});
    EXPECT_EQ(Calls(vendor::NativeBridgePlugin::kClassName, "openNotificationSetting").size(), channel ? 0u : 1u);
  }
}

}  // namespace
}  // namespace Ferrule
