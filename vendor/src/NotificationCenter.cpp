// The simulated local-notification service.
#include "vendor/NotificationCenter.h"

#include "engine/Component.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "vendor/CallLog.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace vendor {
namespace {

// Delivers the due notifications once a frame, on the main thread.
class NotificationDelivery final : public engine::Behaviour {
 public:
  // The component has no data of its own: each frame it hands the current UTC time to DeliverDue,
  // which works on the shared state.
  std::string_view TypeName() const override { return "NotificationDelivery"; }

 protected:
  // The clock is read anew each frame, so a notification arrives on the first frame whose time has
  // reached its fire time. Without a current runtime there is no clock to read, and the frame
  // delivers nothing.
  void Update() override {
    if (engine::Runtime* runtime = engine::Runtime::Current()) {
      AndroidNotificationCenter::DeliverDue(runtime->GetClock().UtcNowMilliseconds());
    }
  }
};

// The process-wide state behind the static methods. A notification moves from scheduled to
// displayed in DeliverDue, and from displayed to lastIntent in Tap.
struct CenterState {
  std::shared_ptr<NotificationCenterSettings> settings;
  std::map<std::string, AndroidNotificationChannel> channels;
  // Keyed by notification id, so an id has at most one pending entry, and iteration, hence
  // delivery within one frame, goes in ascending id order.
  std::map<int, AndroidNotificationIntentData> scheduled;
  // In order of arrival, with at most one entry per id; DeliverDue keeps that rule by erasing the
  // old entry before it appends.
  std::vector<AndroidNotificationIntentData> displayed;
  // The intent the app was opened from; read from the settings on first use.
  bool launchRead = false;
  std::optional<AndroidNotificationIntentData> lastIntent;
  // Set by the first successful Initialize and tested by later ones, so that repeated calls do not
  // add further delivery nodes.
  engine::Handle<NotificationDelivery> delivery;
};

CenterState& State() {
  static CenterState state;
  return state;
}

// The handler list is kept apart from CenterState, which is why ResetState clears it in a step of
// its own.
AndroidNotificationCenter::ReceivedEvent& Received() {
  static AndroidNotificationCenter::ReceivedEvent event;
  return event;
}

void Record(std::string method, std::vector<std::string> arguments = {}) {
  CallLog::Record(std::string(AndroidNotificationCenter::kClassName), std::move(method), std::move(arguments));
}

std::string Flag(bool value) { return value ? "true" : "false"; }

// Joins the numbers with commas for the call log: 0, 250 and 500 give "[0,250,500]", and an empty
// pattern gives "[]".
std::string PatternText(const std::vector<std::int64_t>& pattern) {
  std::string text = "[";
  for (std::size_t i = 0; i < pattern.size(); ++i) text += (i > 0 ? "," : "") + std::to_string(pattern[i]);
  return text + "]";
}

// Fills lastIntent from the settings, at most once between resets. The launchRead flag is what
// stops a repeat; Tap and ForgetLastIntent set it too, so that their result is not overwritten
// here later.
void ReadLaunchIntent() {
  CenterState& state = State();
  if (state.launchRead) return;
  state.launchRead = true;
  const NotificationCenterSettings& settings = AndroidNotificationCenter::Settings();
  // A launch id of 0 stands for an app that was not opened from a notification, so lastIntent
  // stays empty.
  if (settings.launchId == 0) return;
  AndroidNotificationIntentData intent;
  intent.Id = settings.launchId;
  intent.Channel = settings.launchChannel;
  intent.Notification.Title = settings.launchTitle;
  intent.Notification.Text = settings.launchText;
  intent.Notification.IntentData = settings.launchIntentData;
  state.lastIntent = std::move(intent);
}

}  // namespace

const engine::RecordType& NotificationCenterSettings::Fields() {
  using S = NotificationCenterSettings;
  static const engine::RecordType type = engine::Record<S>(
      "NotificationCenterSettings", {
                                        engine::Field<&S::available>("available"),
                                        engine::Field<&S::launchId>("launchId"),
                                        engine::Field<&S::launchChannel>("launchChannel"),
                                        engine::Field<&S::launchTitle>("launchTitle"),
                                        engine::Field<&S::launchText>("launchText"),
                                        engine::Field<&S::launchIntentData>("launchIntentData"),
                                        engine::Field<&S::disabledChannels>("disabledChannels"),
                                    });
  return type;
}

// Returns false, and creates nothing, when the settings mark the service as unavailable. The call
// is recorded either way.
bool AndroidNotificationCenter::Initialize() {
  Record("Initialize");
  if (!Settings().available) return false;
  CenterState& state = State();
  if (!state.delivery) {
    engine::SceneNode* node = engine::SceneNode::Create(std::string(kDeliveryNodeName));
    // Delivery is driven by this node's Update, so the node has to outlive scene changes or
    // scheduled notifications would stop arriving.
    node->DontDestroyOnLoad();
    state.delivery = engine::Handle<NotificationDelivery>(node->AddComponent<NotificationDelivery>());
  }
  return true;
}

void AndroidNotificationCenter::RegisterNotificationChannel(const AndroidNotificationChannel& channel) {
  Record("RegisterNotificationChannel",
         {channel.Id, channel.Name, channel.Description, std::to_string(static_cast<int>(channel.Importance)),
          Flag(channel.EnableLights), Flag(channel.EnableVibration), PatternText(channel.VibrationPattern),
          Flag(channel.CanBypassDnd)});
  // Registering an id again replaces the whole earlier channel.
  State().channels[channel.Id] = channel;
}

// Answers with a copy whose Enabled flag is worked out at each call, from the channel's importance
// and the settings' list of disabled channels; the flag given at registration has no effect on the
// answer.
AndroidNotificationChannel AndroidNotificationCenter::GetNotificationChannel(const std::string& id) {
  Record("GetNotificationChannel", {id});
  const auto found = State().channels.find(id);
  AndroidNotificationChannel channel;
  // An unknown id is no error: the caller gets a placeholder with that id, importance None and
  // Enabled false.
  if (found == State().channels.end()) {
    channel.Id = id;
    channel.Importance = NotificationImportance::None;
    channel.Enabled = false;
    return channel;
  }
  channel = found->second;
  const std::vector<std::string>& disabled = Settings().disabledChannels;
  // Both conditions must hold: a channel of importance None counts as disabled even if the
  // settings do not list it.
  channel.Enabled = channel.Importance != NotificationImportance::None &&
                    std::find(disabled.begin(), disabled.end(), id) == disabled.end();
  return channel;
}

void AndroidNotificationCenter::SendNotificationWithExplicitID(const AndroidNotification& notification,
                                                               const std::string& channel, int id) {
  Record("SendNotificationWithExplicitID",
         {std::to_string(id), channel, notification.Title, notification.Text,
          std::to_string(notification.FireTimeMilliseconds), std::to_string(notification.RepeatIntervalMilliseconds),
          notification.SmallIcon, notification.LargeIcon, notification.IntentData, Flag(notification.ShouldAutoCancel),
          Flag(notification.ShowTimestamp), notification.Color ? notification.Color->ToHex() : "-"});
  // A pending notification of the same id is replaced. A fire time already in the past is
  // accepted, and the next DeliverDue delivers it.
  State().scheduled[id] = AndroidNotificationIntentData{id, channel, notification};
}

// Cancelling an id that is not pending changes nothing but the log. A displayed notification of
// that id stays displayed.
void AndroidNotificationCenter::CancelScheduledNotification(int id) {
  Record("CancelScheduledNotification", {std::to_string(id)});
  State().scheduled.erase(id);
}

void AndroidNotificationCenter::CancelAllScheduledNotifications() {
  Record("CancelAllScheduledNotifications");
  State().scheduled.clear();
}

// Pending entries are left alone, so a repeating notification cleared here is displayed again at
// its next occurrence.
void AndroidNotificationCenter::CancelAllDisplayedNotifications() {
  Record("CancelAllDisplayedNotifications");
  State().displayed.clear();
}

// The launch intent is read first, so the answer is the launch notification until a Tap replaces
// it. Asking does not consume it: the same intent is returned until a Tap, ForgetLastIntent or
// ResetState.
std::optional<AndroidNotificationIntentData> AndroidNotificationCenter::GetLastNotificationIntent() {
  Record("GetLastNotificationIntent");
  ReadLaunchIntent();
  return State().lastIntent;
}

void AndroidNotificationCenter::OpenNotificationSettings(const std::string& channel) {
  Record("OpenNotificationSettings", {channel});
}

AndroidNotificationCenter::ReceivedEvent::Token AndroidNotificationCenter::AddNotificationReceived(
    std::function<void(const AndroidNotificationIntentData&)> handler) {
  Record("add_OnNotificationReceived");
  return Received().Add(std::move(handler));
}

void AndroidNotificationCenter::RemoveNotificationReceived(ReceivedEvent::Token token) { Received().Remove(token); }

// Loads the settings on first use and keeps them. Without a runtime or a loaded resource, a
// default-constructed object is stored instead. Whichever is stored first stays until ResetState,
// and the returned reference lets callers change it in place.
NotificationCenterSettings& AndroidNotificationCenter::Settings() {
  CenterState& state = State();
  if (state.settings == nullptr) {
    if (engine::Runtime* runtime = engine::Runtime::Current()) {
      state.settings = runtime->GetResources().Load<NotificationCenterSettings>(kSettingsPath);
    }
    if (state.settings == nullptr) state.settings = std::make_shared<NotificationCenterSettings>();
  }
  return *state.settings;
}

std::vector<AndroidNotificationIntentData> AndroidNotificationCenter::Scheduled() {
  std::vector<AndroidNotificationIntentData> scheduled;
  for (const auto& [id, data] : State().scheduled) scheduled.push_back(data);
  return scheduled;
}

std::vector<AndroidNotificationIntentData> AndroidNotificationCenter::Displayed() { return State().displayed; }

// Simulates the user opening a displayed notification. An id that is not displayed gives false and
// leaves the last intent as it was.
bool AndroidNotificationCenter::Tap(int id) {
  CenterState& state = State();
  const auto found = std::find_if(state.displayed.begin(), state.displayed.end(),
                                  [id](const AndroidNotificationIntentData& data) { return data.Id == id; });
  if (found == state.displayed.end()) return false;
  // Counts the launch intent as read, since a later ReadLaunchIntent would otherwise put it in
  // place of the tapped one.
  state.launchRead = true;
  // Copied before the erase below, which invalidates the iterator.
  state.lastIntent = *found;
  if (found->Notification.ShouldAutoCancel) state.displayed.erase(found);
  return true;
}

void AndroidNotificationCenter::ForgetLastIntent() {
  // The flag has to be set as well as the intent cleared, or the next GetLastNotificationIntent
  // would bring the launch intent back from the settings.
  State().launchRead = true;
  State().lastIntent.reset();
}

// Works in three passes: collect the due entries and reschedule or drop them, update the displayed
// list, then call the handlers. Handlers thus see finished state and may schedule or cancel
// without disturbing the loop over scheduled.
void AndroidNotificationCenter::DeliverDue(std::int64_t nowMilliseconds) {
  CenterState& state = State();
  std::vector<AndroidNotificationIntentData> arrived;
  for (auto it = state.scheduled.begin(); it != state.scheduled.end();) {
    AndroidNotification& notification = it->second.Notification;
    // A fire time equal to now is already due.
    if (notification.FireTimeMilliseconds > nowMilliseconds) {
      ++it;
      continue;
    }
    // The copy is taken before the fire time moves on, so handlers see the time of the occurrence
    // that arrived, not of the next one.
    arrived.push_back(it->second);
    const std::int64_t interval = notification.RepeatIntervalMilliseconds;
    // Zero or a negative interval means a single delivery. The test also keeps the division below
    // from dividing by zero.
    if (interval > 0) {
      // Occurrences missed while the app did not run are not made up: the next one is the
      // first after now.
      const std::int64_t missed = (nowMilliseconds - notification.FireTimeMilliseconds) / interval + 1;
      // With fire time 1000, interval 300 and now 1700, missed is 700 / 300 + 1 = 3 and the next
      // time is 1900. At now 1600 it is 600 / 300 + 1 = 3, again 1900, so the result is strictly
      // later than now and the entry is not due twice for one time.
      notification.FireTimeMilliseconds += missed * interval;
      ++it;
    } else {
      // Erasing yields the iterator to the next entry, so this branch must not advance it again.
      it = state.scheduled.erase(it);
    }
  }
  for (const AndroidNotificationIntentData& data : arrived) {
    // A notification of the same id replaces the one displayed.
    std::erase_if(state.displayed, [&](const AndroidNotificationIntentData& shown) { return shown.Id == data.Id; });
    // A replaced notification moves to the end: with 1 and 2 displayed, a new arrival of 1 leaves
    // 2, 1.
    state.displayed.push_back(data);
  }
  // Iterates over the local copy, so a handler that changes the displayed or scheduled entries
  // does not affect which notifications are announced.
  for (const AndroidNotificationIntentData& data : arrived) Received().Invoke(data);
}

// Drops the cached settings too, so the next Settings call loads them again.
void AndroidNotificationCenter::ResetState() {
  State() = CenterState{};
  Received().Clear();
}

}  // namespace vendor
