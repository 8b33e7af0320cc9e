/*
 * Exercises the device services once at start-up and reports later what came of them. Start
 * subscribes to notification events, initialises the service, schedules two notifications, plays
 * two vibrations, starts the review prompt and queries tracking consent, printing a line for most
 * steps. The handlers write into a shared Events record, which Start and Report read. The review
 * prompt runs as a routine on a host behaviour and may finish long after Start has returned, so
 * its result appears in Report.
 */
#include "app/DeviceSession.h"

#include "engine/Application.h"
#include "engine/Component.h"
#include "engine/Routine.h"
#include "engine/SceneNode.h"
#include "platform/GooglePlayReviewManager.h"
#include "platform/HapticsManager.h"
#include "platform/MobileNotificationManager.h"
#include "platform/iOSATTManager.h"
#include "vendor/CallLog.h"
#include "vendor/NotificationCenter.h"
#include "vendor/PlayReview.h"
#include "vendor/Vibrator.h"

#include <vector>

namespace app {
namespace {

// The behaviour that runs the demo's routines, as a game logic behaviour would.
class DeviceDemoHost final : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "DeviceDemoHost"; }
};

constexpr int kRepeatingId = 7;
// Printed below after integer division by 1000, so 4000 shows as 4 s; a value that is not a whole
// number of seconds would be cut short in the log.
constexpr std::int64_t kRepeatMilliseconds = 4000;
constexpr int kTomorrowId = 8;
// 86,400,000 ms. The log line in Start says "24 h" as fixed text and does not follow this value.
constexpr std::int64_t kTomorrowMilliseconds = 24LL * 3600 * 1000;

// Prepares the review prompt and shows it once Play has answered; gives Play two seconds.
engine::Routine ReviewWhenPrepared() {
  GooglePlayReviewManager::Instance()->Prepare();
  // Unscaled time keeps the limit at two real seconds if the game slows or pauses its time scale.
  // With a start of 10.0 the wait ends at the first check after 12.0, or sooner once Prepared() is
  // true.
  const float start = engine::Time::UnscaledTime();
  engine::WaitUntil answered{
      [start] { return GooglePlayReviewManager::Instance()->Prepared() || engine::Time::UnscaledTime() - start > 2.0f; }};
  co_await std::move(answered);
  // The wait also ends on the time limit, so Prepared() is asked again; without an answer no
  // prompt is opened.
  if (GooglePlayReviewManager::Instance()->Prepared()) GooglePlayReviewManager::Instance()->OpenReview();
}

}  // namespace

// Filled by the notification handlers. received is ordered by id, which fixes the order in Report;
// responded keeps the order of arrival.
struct DeviceSession::Events {
  std::map<int, int> received;  // id -> arrivals
  std::vector<std::pair<int, std::string>> responded;
};

DeviceSession::DeviceSession() : events_(std::make_shared<Events>()) {}

DeviceSession::~DeviceSession() = default;

void DeviceSession::Start(std::ostream& out) {
  // The handlers are not removed when the session ends, so they hold a weak pointer: once the
  // session is gone, lock() gives null and a late event is ignored. Both must be added before Init
  // starts, or the notification that opened the app would be missed.
  const std::weak_ptr<Events> events = events_;
  MobileNotificationManager::OnNotificationReceived().Add([events](const MobileNotification& notification) {
    if (auto live = events.lock()) ++live->received[notification.id];
  });
  MobileNotificationManager::OnNotificationResponded().Add([events](int id, const std::string& userData) {
    if (auto live = events.lock()) live->responded.emplace_back(id, userData);
  });

  engine::SceneNode* node = engine::SceneNode::Create("DeviceServicesDemo");
  // Keeps the host alive across scene loads, so a routine still waiting on it is not cut off.
  node->DontDestroyOnLoad();
  host_ = node->AddComponent<DeviceDemoHost>();
  // Completes in its first step: the opened-from notification is reported by now.
  host_->StartRoutine(MobileNotificationManager::Init(true));
  if (!MobileNotificationManager::inited()) {
    out << "brindle-client: notifications: the service did not initialise" << std::endl;
  } else {
    out << "brindle-client: notifications: channel \"" << MobileNotificationManager::kDefaultChannel << "\" ready";
    for (const auto& [id, userData] : events_->responded) {
      out << "; the app was opened from notification " << id << " (user data \"" << userData << "\")";
    }
    out << std::endl;
    MobileNotificationManager::SendNotification(kRepeatingId, kRepeatMilliseconds, "The garden needs water",
                                                "Your flowers are thirsty", engine::Color32{46, 139, 87, 255},
                                                "route=garden", "", true, "default", false);
    MobileNotificationManager::SendNotification(kTomorrowId, kTomorrowMilliseconds, "Your daily gift is here",
                                                "Come back for today's reward", engine::Color32{255, 165, 0, 255},
                                                "gift=daily", "", false, "default", false);
    out << "brindle-client: notifications scheduled: " << kRepeatingId << " in " << kRepeatMilliseconds / 1000
        << " s, repeating every " << kRepeatMilliseconds / 1000 << " s; " << kTomorrowId << " in 24 h" << std::endl;
  }

  // A haptic kind and a plain vibration, as a button of the game would play them.
  Quillmoor::Haptics::HapticsManager::Init();
  if (!Quillmoor::Haptics::HapticsManager::Avaiable()) {
    out << "brindle-client: haptics: unavailable on this device" << std::endl;
  } else {
    // The call log may already hold vibrations, so its length is noted first and printing starts
    // there. With 3 earlier calls and 2 new ones, entries 3 and 4 are printed.
    const std::size_t before = vendor::CallLog::CallsOf(vendor::Vibrator::kVibratorClass, "vibrate").size();
    Quillmoor::Haptics::HapticsManager::Haptics(Quillmoor::Haptics::HapticTypes::Success);
    Quillmoor::Haptics::HapticsManager::Vibrate(500);
    out << "brindle-client: haptics:";
    const auto vibrations = vendor::CallLog::CallsOf(vendor::Vibrator::kVibratorClass, "vibrate");
    for (std::size_t i = before; i < vibrations.size(); ++i) {
      const vendor::RecordedCall& call = vibrations[i];
      const auto& a = call.arguments;
      // The number of recorded arguments tells which form of vibrate was called, and must be
      // tested before a[1] or a[2] is read.
      if (a.size() == 4) {
        out << " Success as a waveform " << a[1] << " ms at amplitudes " << a[2] << ';';
      } else if (a.size() == 2) {
        out << " Success as a pattern " << a[0] << " ms;";
      } else if (a.size() == 1) {
        out << " a vibration of " << a[0] << " ms";
      }
    }
    out << std::endl;
  }

  // Start does not wait for this; the routine needs later frames to finish.
  host_->StartRoutine(ReviewWhenPrepared());

  Ferrule::iOSATTManager& att = *Ferrule::iOSATTManager::Instance();
  att.AutoTracking();
  out << "brindle-client: tracking consent: no prompt on this platform (need type "
      << (att.GetNeedTrackingAuthorizationType() == Ferrule::iOSATTManager::NeedTrackingType::Null ? "NULL" : "other")
      << ")" << std::endl;
}

void DeviceSession::Report(std::ostream& out) const {
  out << "brindle-client: notifications received while running:";
  if (events_->received.empty()) out << " none";
  // Prints, for example, "7 (1 time)" or "7 (3 times)".
  for (const auto& [id, count] : events_->received) out << ' ' << id << " (" << count << (count == 1 ? " time)" : " times)");
  out << "; still scheduled:";
  const auto scheduled = vendor::AndroidNotificationCenter::Scheduled();
  if (scheduled.empty()) out << " none";
  for (const auto& notification : scheduled) out << ' ' << notification.Id;
  out << std::endl;
  out << "brindle-client: review prompt " << (vendor::ReviewManager::ShownCount() > 0 ? "shown" : "not shown") << std::endl;
}

}  // namespace app
