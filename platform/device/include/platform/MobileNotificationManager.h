// Local notifications for the game logic: a static wrapper over the Android notification
// service that initialises it (creating the channel "default"), schedules notifications
// under explicit ids with a delay and an optional repeat, cancels them, and reports the
// notification the app was opened from and the ones that arrive while it runs. The state
// belongs to the current runtime. Main thread (the routines run on a behaviour of the
// caller's); the two events may be changed from any thread.
#pragma once

#include "core/DateTime.h"
#include "engine/AtomicDelegate.h"
#include "engine/Color32.h"
#include "engine/Routine.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct MobileNotification {
  int id = 0;
  std::string title;
  std::string message;
  std::string channel;
  std::string userData;

  friend bool operator==(const MobileNotification&, const MobileNotification&) = default;
};

enum class MobileNotificationImportance { None = 0, Low = 2, Default = 3, High = 4 };

using NotificationReceivedCallback = void(const MobileNotification& notification);
using NotificationRespondedCallback = void(int id, const std::string& userData);

class MobileNotificationManager {
 public:
  static constexpr std::string_view kDefaultChannel = "default";
  static constexpr std::string_view kSmallIcon = "notify_icon_small";

  MobileNotificationManager() = delete;

  // Notifications that arrive while the app runs; the notification the app was opened from.
  static engine::AtomicDelegate<NotificationReceivedCallback>& OnNotificationReceived();
  static engine::AtomicDelegate<NotificationRespondedCallback>& OnNotificationResponded();

  // The platform service initialised successfully.
  static bool inited();
  // "" from the initialisation on; nothing fills it.
  static const std::string& token();
  // The local time of the last responded-notification report (the default date before one).
  static BrindleCore::DateTime lastRespondedTime();

  // A routine that completes in its first step. Unless initialised or initialising:
  // initialises the service; on success creates the channel "default" ("Default",
  // "Default channel", importance Default, lights and vibration on), reports the
  // notification the app was opened from to OnNotificationResponded and subscribes to the
  // service's arrivals. Then, with `clearFlag`, removes every displayed and scheduled
  // notification, also when the service failed. A failed initialisation may be retried.
  static engine::Routine Init(bool clearFlag);
  // Not initialised: Init(clearFlag) as a nested routine. Otherwise reports the notification
  // the app was opened from, if the service still names one.
  static engine::Routine Refresh(bool clearFlag);

  // When initialised, registers the channel; nothing otherwise.
  static void CreateChannel(const std::string& id, const std::string& name, const std::string& description,
                            MobileNotificationImportance importance, bool enableLights, bool vibration,
                            const std::vector<std::int64_t>& vibrationPattern, bool canBypassDnd);
  static void AddAttachment(const std::string& id, const std::string& url);
  // Not initialised: 0, nothing scheduled. Otherwise schedules on `channel` under `id`, to
  // fire `delayMs` ms from now with the small icon "notify_icon_small", cancelled when
  // tapped and showing its time stamp; `repeats` repeats it every `delayMs` ms. A repeat
  // with a delay of 0 or less has no interval: the notification is scheduled once and a
  // warning logged. Answers `id`. `inForeground` is not used.
  static int SendNotification(int id, std::int64_t delayMs, const std::string& title, const std::string& message,
                              engine::Color32 color, const std::string& userData, const std::string& largeIcon,
                              bool repeats, const std::string& channel, bool inForeground);
  // The id / user data of the notification the app was opened from: the service's current
  // one, else the one kept from an earlier report, else 0 / "".
  static int GetLastRespondedNotificationId();
  static std::string GetLastRespondedNotificationData();
  // These go to the service whether initialised or not.
  static void CancelScheduledNotification(int id);
  static void ClearScheduledNotifications();
  static void ClearDisplayedNotifications();
  // False when the native plug-in says the user turned notifications off for the app;
  // otherwise whether the channel is enabled.
  static bool GetAuthorizationStatus(const std::string& channel);
  // The app's notifications on: the channel's system settings; otherwise the app's
  // notification settings through the native plug-in.
  static void OpenNotificationSettings(const std::string& channel);

 private:
  static void RefreshData(bool refreshFlag);
};
