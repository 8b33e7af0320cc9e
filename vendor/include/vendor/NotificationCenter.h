// The Android local-notification service, simulated: channels, notifications scheduled
// under explicit ids on the runtime's clock (once or repeating), cancelling, the displayed
// list, the intent of the notification the app was opened from, and the received event
// for notifications that arrive while the app runs. Due notifications arrive during the
// frames of a delivery node that Initialize creates, never inside the call that scheduled
// them. Outcomes come from the settings file "Settings/SimulatedNotifications" (tests
// change them through Settings()). Every call is recorded in the CallLog under kClassName.
// Main thread.
#pragma once

#include "engine/AtomicDelegate.h"
#include "engine/Color32.h"
#include "engine/Fields.h"
#include "engine/Resources.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendor {

enum class NotificationImportance { None = 0, Low = 2, Default = 3, High = 4 };

struct AndroidNotificationChannel {
  std::string Id;
  std::string Name;
  std::string Description;
  NotificationImportance Importance = NotificationImportance::Default;
  bool EnableLights = false;
  bool EnableVibration = false;
  std::vector<std::int64_t> VibrationPattern;  // empty: the platform's own
  bool CanBypassDnd = false;
  // As the platform reports it: registered, of an importance above None and not turned off
  // by the user.
  bool Enabled = false;
};

struct AndroidNotification {
  std::string Title;
  std::string Text;
  std::optional<engine::Color32> Color;
  // When it fires: milliseconds since 1970 UTC on the runtime's clock.
  std::int64_t FireTimeMilliseconds = 0;
  // The time between repeats; 0 fires once.
  std::int64_t RepeatIntervalMilliseconds = 0;
  std::string SmallIcon;
  std::string LargeIcon;
  std::string IntentData;
  bool ShouldAutoCancel = false;
  bool ShowTimestamp = false;
};

struct AndroidNotificationIntentData {
  int Id = 0;
  std::string Channel;
  AndroidNotification Notification;
};

// What the simulated service answers. Members the file lacks keep these defaults.
class NotificationCenterSettings : public engine::SettingsAsset {
 public:
  bool available = true;  // whether Initialize succeeds
  // The notification the app was opened from; 0 for none.
  std::int32_t launchId = 0;
  std::string launchChannel = "default";
  std::string launchTitle;
  std::string launchText;
  std::string launchIntentData;
  // Channels the user turned off in the system settings.
  std::vector<std::string> disabledChannels;

  static const engine::RecordType& Fields();
  std::string_view TypeName() const override { return "NotificationCenterSettings"; }
};

class AndroidNotificationCenter {
 public:
  static constexpr std::string_view kClassName = "Notifications.Android.AndroidNotificationCenter";
  static constexpr std::string_view kSettingsPath = "Settings/SimulatedNotifications";
  static constexpr std::string_view kDeliveryNodeName = "AndroidNotificationCenter";

  using ReceivedEvent = engine::AtomicDelegate<void(const AndroidNotificationIntentData&)>;

  // Answers the settings' `available`; when true, creates the delivery node (kept across
  // scene loads) unless it lives already. REQUIRES: a runtime.
  static bool Initialize();
  // Adds or replaces the channel of that id.
  static void RegisterNotificationChannel(const AndroidNotificationChannel& channel);
  // The registered channel with its Enabled flag; an unknown id gives a channel of that id
  // with importance None, not enabled.
  static AndroidNotificationChannel GetNotificationChannel(const std::string& id);
  // Schedules `notification` on `channel` under `id`, replacing a scheduled one of that id.
  static void SendNotificationWithExplicitID(const AndroidNotification& notification, const std::string& channel,
                                             int id);
  static void CancelScheduledNotification(int id);
  static void CancelAllScheduledNotifications();
  static void CancelAllDisplayedNotifications();
  // The notification the app was last opened from; nothing when there is none or the
  // platform forgot it.
  static std::optional<AndroidNotificationIntentData> GetLastNotificationIntent();
  static void OpenNotificationSettings(const std::string& channel);
  // Notifications that arrive while the app runs, raised on the main thread during a frame.
  static ReceivedEvent::Token AddNotificationReceived(std::function<void(const AndroidNotificationIntentData&)> handler);
  static void RemoveNotificationReceived(ReceivedEvent::Token token);

  // --- test and settings side ---
  // The settings in effect: loaded from kSettingsPath of the current runtime's resources
  // on first access (the defaults when there is none), kept until ResetState().
  static NotificationCenterSettings& Settings();
  // The scheduled notifications by id, each with its next fire time.
  static std::vector<AndroidNotificationIntentData> Scheduled();
  // The displayed notifications, oldest first.
  static std::vector<AndroidNotificationIntentData> Displayed();
  // The user taps the displayed notification `id`: the app is opened from it (it becomes
  // the last intent) and an auto-cancelled one leaves the displayed list. False when no
  // notification of that id is displayed.
  static bool Tap(int id);
  // The platform forgets the intent the app was opened from.
  static void ForgetLastIntent();
  // Delivers every notification due at `nowMilliseconds`: each arrives once (displayed, the
  // received event raised); a repeating one moves to its first fire time after now, any
  // other leaves the schedule. The delivery node calls it every frame with the runtime's
  // clock.
  static void DeliverDue(std::int64_t nowMilliseconds);
  // Forgets channels, notifications, handlers, the settings and the intent.
  static void ResetState();
};

}  // namespace vendor
