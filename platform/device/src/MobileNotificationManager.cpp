/*
 * Wraps the Android notification center in static functions that share one state. Init has to
 * succeed before CreateChannel and SendNotification do anything. It also opens the two ways by
 * which news reaches the game: RefreshData reports the notification the app was opened from
 * through the responded event, and a callback turns arrivals into the received event. Cancelling,
 * clearing and the settings calls go to the platform without looking at that state.
 */
#include "platform/MobileNotificationManager.h"

#include "platform/RuntimeSingleton.h"

#include "core/BrindleNativeBridge.h"
#include "core/DebugUtil.h"
#include "engine/Application.h"
#include "engine/MainThread.h"
#include "vendor/NotificationCenter.h"

#include <optional>

namespace {

using vendor::AndroidNotificationCenter;
using vendor::AndroidNotificationIntentData;

// lastNotificationData holds the last intent RefreshData saw, for the two getters to fall back on
// once the center names none. initing is true only while Init runs its setup and turns away a
// second Init in that time.
struct NotificationState {
  engine::AtomicDelegate<NotificationReceivedCallback> received;
  engine::AtomicDelegate<NotificationRespondedCallback> responded;
  bool inited = false;
  bool initing = false;
  std::string token;
  BrindleCore::DateTime lastRespondedTime;
  std::optional<AndroidNotificationIntentData> lastNotificationData;
};

NotificationState& State() {
  static Ferrule::RuntimeSingleton<NotificationState> state;
  return state.Get();
}

// Shifts the UTC time by the zone's offset in force at that moment, so the result reads as
// wall-clock time. The factor 1000 turns the offset's seconds into milliseconds: at two hours
// ahead of UTC, 7200 * 1000 = 7,200,000 ms are added.
BrindleCore::DateTime LocalNow() {
  const std::int64_t utc = engine::Time::UtcNowMilliseconds();
  const std::int64_t offset = engine::Time::LocalZone().UtcOffsetAt(utc).count() * 1000;
  return BrindleCore::DateTime::FromUnixMilliseconds(utc + offset, BrindleCore::DateTimeKind::Local);
}

void OnPlatformNotificationReceived(const AndroidNotificationIntentData& data) {
  const NotificationState& state = State();
  // An arrival without listeners is dropped here, not kept for a later subscriber.
  if (state.received.Empty()) return;
  MobileNotification notification;
  notification.id = data.Id;
  notification.title = data.Notification.Title;
  notification.message = data.Notification.Text;
  notification.channel = data.Channel;
  // The same field that SendNotification fills, so the game gets back the text it passed in as
  // userData.
  notification.userData = data.Notification.IntentData;
  state.received.Invoke(notification);
}

vendor::NotificationImportance ToPlatform(MobileNotificationImportance importance) {
  // The number is carried over unchanged, so the values of the two enums must agree; Default
  // travels as 3.
  return static_cast<vendor::NotificationImportance>(static_cast<int>(importance));
}

}  // namespace

engine::AtomicDelegate<NotificationReceivedCallback>& MobileNotificationManager::OnNotificationReceived() {
  return State().received;
}

engine::AtomicDelegate<NotificationRespondedCallback>& MobileNotificationManager::OnNotificationResponded() {
  return State().responded;
}

bool MobileNotificationManager::inited() { return State().inited; }

const std::string& MobileNotificationManager::token() { return State().token; }

BrindleCore::DateTime MobileNotificationManager::lastRespondedTime() { return State().lastRespondedTime; }

engine::Routine MobileNotificationManager::Init(bool clearFlag) {
  NotificationState& state = State();
  // This return also skips the clearing below, even when clearFlag is set.
  if (state.inited || state.initing) co_return;
  state.initing = true;
  // Stored in the state before the channel is made, because CreateChannel returns without doing
  // anything while inited is false.
  state.inited = AndroidNotificationCenter::Initialize();
  state.token.clear();
  if (state.inited) {
    CreateChannel(std::string(kDefaultChannel), "Default", "Default channel", MobileNotificationImportance::Default,
                  true, true, {}, false);
    // Listeners of the responded event must be attached before Init to hear this report; later
    // ones can still ask the two getters.
    RefreshData(false);
    // Arrivals for a runtime that has ended are dropped with it.
    const std::uint64_t generation = engine::MainThread::Generation();
    AndroidNotificationCenter::AddNotificationReceived([generation](const AndroidNotificationIntentData& data) {
      if (engine::MainThread::Generation() == generation) OnPlatformNotificationReceived(data);
    });
  }
  state.initing = false;
  if (clearFlag) {
    ClearDisplayedNotifications();
    ClearScheduledNotifications();
  }
}

engine::Routine MobileNotificationManager::Refresh(bool clearFlag) {
  if (!State().inited) {
    co_await Init(clearFlag);
    co_return;
  }
  RefreshData(false);
}

void MobileNotificationManager::RefreshData(bool refreshFlag) {
  NotificationState& state = State();
  // An intent replaces the kept one and is reported anew on each call for as long as the center
  // names it. Without one, a true refreshFlag would report the kept data again; both callers pass
  // false, so for them the call ends with time and data unchanged.
  if (std::optional<AndroidNotificationIntentData> intent = AndroidNotificationCenter::GetLastNotificationIntent()) {
    state.lastNotificationData = std::move(intent);
  } else if (!refreshFlag) {
    return;
  }
  // Set ahead of the event, so a listener that reads lastRespondedTime sees the time of this very
  // report.
  state.lastRespondedTime = LocalNow();
  if (!state.responded.Empty()) state.responded.Invoke(GetLastRespondedNotificationId(), GetLastRespondedNotificationData());
}

void MobileNotificationManager::CreateChannel(const std::string& id, const std::string& name,
                                              const std::string& description, MobileNotificationImportance importance,
                                              bool enableLights, bool vibration,
                                              const std::vector<std::int64_t>& vibrationPattern, bool canBypassDnd) {
  if (!State().inited) return;
  vendor::AndroidNotificationChannel channel;
  channel.Id = id;
  channel.Name = name;
  channel.Description = description;
  channel.Importance = ToPlatform(importance);
  channel.EnableLights = enableLights;
  channel.EnableVibration = vibration;
  channel.VibrationPattern = vibrationPattern;
  channel.CanBypassDnd = canBypassDnd;
  AndroidNotificationCenter::RegisterNotificationChannel(channel);
}

void MobileNotificationManager::AddAttachment(const std::string& /*id*/, const std::string& /*url*/) {}

int MobileNotificationManager::SendNotification(int id, std::int64_t delayMs, const std::string& title,
                                                const std::string& message, engine::Color32 color,
                                                const std::string& userData, const std::string& largeIcon,
                                                bool repeats, const std::string& channel, bool /*inForeground*/) {
  if (!State().inited) return 0;
  vendor::AndroidNotification notification;
  notification.Title = title;
  notification.Text = message;
  notification.Color = color;
  // The fire time is absolute, in UTC milliseconds. With a clock of 1,000,000 and a delay of
  // 60,000 it is 1,060,000, and a repeating notification also takes 60,000 as its interval.
  notification.FireTimeMilliseconds = engine::Time::UtcNowMilliseconds() + delayMs;
  notification.LargeIcon = largeIcon;
  notification.SmallIcon = std::string(kSmallIcon);
  notification.IntentData = userData;
  notification.ShouldAutoCancel = true;
  notification.ShowTimestamp = true;
  if (repeats) {
    if (delayMs > 0) {
      notification.RepeatIntervalMilliseconds = delayMs;
    } else {
      // A repeat interval of 0 or less would fire without end: the notification fires once.
      BrindleCore::DebugUtil::LogWarning(
          "MobileNotificationManager.SendNotification: notification {0} repeats with a delay of {1} ms, which is no "
          "interval; it is scheduled once",
          id, delayMs);
    }
  }
  AndroidNotificationCenter::SendNotificationWithExplicitID(notification, channel, id);
  // The outcome of the scheduling is not looked at. A caller who uses 0 as an id cannot tell this
  // answer from the one for an uninitialised service.
  return id;
}

int MobileNotificationManager::GetLastRespondedNotificationId() {
  // The center is asked first, so an intent that RefreshData has not stored yet wins over the kept
  // one.
  if (const auto intent = AndroidNotificationCenter::GetLastNotificationIntent()) return intent->Id;
  const NotificationState& state = State();
  return state.lastNotificationData ? state.lastNotificationData->Id : 0;
}

std::string MobileNotificationManager::GetLastRespondedNotificationData() {
  if (const auto intent = AndroidNotificationCenter::GetLastNotificationIntent()) return intent->Notification.IntentData;
  const NotificationState& state = State();
  return state.lastNotificationData ? state.lastNotificationData->Notification.IntentData : std::string();
}

void MobileNotificationManager::CancelScheduledNotification(int id) {
  AndroidNotificationCenter::CancelScheduledNotification(id);
}

void MobileNotificationManager::ClearScheduledNotifications() {
  AndroidNotificationCenter::CancelAllScheduledNotifications();
}

void MobileNotificationManager::ClearDisplayedNotifications() {
  AndroidNotificationCenter::CancelAllDisplayedNotifications();
}

bool MobileNotificationManager::GetAuthorizationStatus(const std::string& channel) {
  // The app-wide switch is decisive: when it is off, the channel's own setting is not even read.
  if (!BrindleCore::BrindleNativeBridge::IsUserNotificationEnabled()) return false;
  return AndroidNotificationCenter::GetNotificationChannel(channel).Enabled;
}

void MobileNotificationManager::OpenNotificationSettings(const std::string& channel) {
  if (BrindleCore::BrindleNativeBridge::IsUserNotificationEnabled()) {
    AndroidNotificationCenter::OpenNotificationSettings(channel);
  } else {
    BrindleCore::BrindleNativeBridge::OpenNotifycationSetting();
  }
}
