// The analytics sink of the system. Every subsystem and the game logic hand it protobuf
// messages; it wraps each as a BiEvent, keeps the events in a bounded queue, mirrors the
// queue and the unacknowledged batches into the preferences ("local_bi"), and uploads
// batches of CSendEvents to "/bi" with back-off. It builds each event's common header when
// the event is taken into a batch, tracks play sessions, reports the SDK's own events and
// forwards selected events to the outside analytics services.
// Threads: SendEvent, the Send* helpers and the tracking-table calls from any thread; the
// rest, and every callback, on the main thread.
#pragma once

#include "network/CommonRecord.h"
#include "network/PluginHub.h"
#include "protocol/TrackingTable.h"

#include "bi.pb.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/map.h>
#include <google/protobuf/message.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Routine;
}

namespace BrindleCore::Network::BI {

namespace Protocol = API::Protocol;
using Protocol::BiEventCommon;

// Adds entries to a header's "common_extras" map.
using ProtoMapFieldFillerFunc = std::function<void(google::protobuf::Map<std::string, std::string>& extras)>;

class BIManager {
 public:
  static constexpr std::size_t BATCH_SIZE = 128;
  static constexpr std::size_t MAX_QUEUE_SIZE = 4096;
  // The queue's backup: the Base64 of a CSendEvents of the queued events, oldest first.
  static constexpr std::string_view LOCAL_BI_LOG_KEY = "local_bi";
  // The unacknowledged batches: each under its own key (the prefix and the batch's number,
  // the Base64 of a CSendEvents of its events with their headers), listed in sending order
  // by the index (the numbers in decimal, joined by ","). A batch is written once, when it
  // is taken, and deleted once, when it is answered or goes back to the queue, so a backup
  // costs what changed rather than everything in flight.
  static constexpr std::string_view LOCAL_BI_BATCHES_KEY = "local_bi_batches";
  static constexpr std::string_view LOCAL_BI_BATCH_KEY_PREFIX = "local_bi_batch_";
  // Where a backup that does not decode or parse is moved at start-up (one key: a later
  // unreadable backup replaces an earlier one).
  static constexpr std::string_view LOCAL_BI_UNREADABLE_KEY = "local_bi_unreadable";
  static constexpr float LOCAL_BACKUP_INTERVAL = 2.0f;
  static constexpr float EVENT_SENT_INTERVAL = 8.0f;
  static constexpr std::string_view SESSION_STATE_KEY = "session_state";
  static constexpr float SESSION_CHECK_INTERVAL = 30.0f;
  static constexpr std::uint64_t SESSION_INTERVAL = 1'800'000;
  static constexpr std::uint64_t MAX_SESSION_LENGTH = 21'600'000;
  static constexpr int SEND_MAX_RETRY = 5;
  static constexpr std::uint64_t ERROR_EVENT_SLIDE_WINDOW_SIZE = 10'000;
  // The limit's name; the check drops from 11 on, so 11 error events pass per window.
  static constexpr std::uint64_t ERROR_EVENT_MAX_COUNT_IN_WINDOW = 10;

  // Cuts play time into sessions and reports each finished one as a SessionEvent. Stored
  // under "session_state" as {"sessionStartTime":n,"lastTickTime":n}. Main thread.
  class SessionState {
   public:
    explicit SessionState(BIManager& owner) : owner_(owner) {}
    // Load, then Tick.
    void Init();
    // At `now` = DeviceHelper::CurrentTimeMillis(): when now - lastTickTime exceeds
    // SESSION_INTERVAL or lastTickTime - sessionStartTime exceeds MAX_SESSION_LENGTH
    // (unsigned differences, so a clock set back counts as a gap), queues
    // SessionEvent(sessionStartTime, lastTickTime) and starts a session at now; then
    // lastTickTime = now, and saves. A first tick ever reports the session (0, 0).
    void Tick();

    std::uint64_t sessionStartTime = 0;
    std::uint64_t lastTickTime = 0;

   private:
    // Read or write failures are logged; the values in memory stay.
    void Load();
    void Save();

    BIManager& owner_;
  };

  // The instance of the current runtime, created on first use: its constructor registers
  // the frame step with TimerManager and the focus, pause and quit handlers with
  // ManagerBehaviour. Once that runtime has ended, the next use starts a fresh instance
  // for the current runtime (the app has one runtime; tests start one per case); the old
  // instance is kept, inert, so pointers to it stay valid. Concurrent first uses get the
  // same instance.
  // REQUIRES: a runtime exists; the first use in each runtime is on the main thread.
  static BIManager* Instance();

  BIManager(const BIManager&) = delete;
  BIManager& operator=(const BIManager&) = delete;

  // The start-up step, once, after the preferences and the save are open: fills the
  // attribution tracking table (Wardline2APIConfig::Load()), restores the backup after the
  // events queued so far (no cap), rewrites and commits the backup, then SessionState::Init.
  // A backup that does not decode or parse is moved to LOCAL_BI_UNREADABLE_KEY and logged,
  // and the start goes on with what is queued. Until this step has run no backup is written
  // (so nothing overwrites the previous run's). A second call does nothing. Main thread.
  void StartUp();
  bool StartedUp() const { return restored_; }

  // --- queueing (any thread; the message is encoded on the caller's thread) ---

  // Queues `message` with payload_type = its class's simple name ("BiEventCommon",
  // "BiEventWardline2") and payload = its encoding, then offers it to forwarding: a
  // message with a set "game_event" member forwards its type's display name (posted to
  // the main thread when called from another one).
  void SendEvent(const google::protobuf::Message& message);
  // Queue a raw payload, without forwarding: protobuf bytes (taken over), a byte array
  // (copied), or UTF-8 text.
  void SendEvent(std::string_view payloadType, std::string payload);
  void SendEvent(std::string_view payloadType, std::span<const std::uint8_t> payload);
  void SendEvent(std::string_view payloadType, std::u8string_view text);

  // Writes the backup now and commits it (Preferences::Save): the unacknowledged batches
  // that are new since the last backup (with their headers), the deletion of those that
  // are gone, and the queue (an empty queue deletes "local_bi"). A failed commit is logged
  // and left for the next interval. Main thread.
  void LocalBackupImmediately();

  // --- the common header (main thread) ---

  // The header's "user_groups": these entries while set; nullopt goes back to the
  // configuration hub's status.
  void SetUserGroupDic(std::optional<std::map<std::string, std::string>> userGroups);
  // Sets the filler of "common_extras"; an empty filler is ignored (the previous stays).
  void SetCommonExtraFiller(ProtoMapFieldFillerFunc filler);

  // --- the SDK's own events (any thread) ---

  // Wraps `message` into the BiEventCommon member of its type and queues that.
  // Throws std::invalid_argument when no member has the message's type; nothing is queued.
  void SendCommonEvent(const google::protobuf::Message& message);
  void SendCommonGameEvent(BiEventCommon::CommonGameEventType commonGameEventType,
                           const std::vector<std::string>& args = {});
  void SendCommonOpsEvent(std::string_view eventType, std::string_view eventId,
                          BiEventCommon::CommonOpsEventAction eventAction, const std::vector<std::string>& args);
  void SendCommonMonetizationAdEvent(BiEventCommon::CommonMonetizationAdEventType eventType,
                                     std::string_view placement,
                                     BiEventCommon::CommonMonetizationAdEventFailedReason reason,
                                     const std::vector<std::string>& args);
  // The placement as its enum text ("MonetizationAdEventPlacementRMainScene").
  void SendCommonMonetizationAdEvent(BiEventCommon::CommonMonetizationAdEventType eventType,
                                     BiEventCommon::CommonMonetizationAdEventPlacement placement,
                                     BiEventCommon::CommonMonetizationAdEventFailedReason reason,
                                     const std::vector<std::string>& args);
  // product_id and transction_id only when not empty.
  void SendCommonMonetizationIAPEvent(BiEventCommon::CommonMonetizationIAPEventType eventType,
                                      std::string_view placement,
                                      BiEventCommon::CommonMonetizationIAPEventFailedReason reason,
                                      std::string_view productId, std::string_view transactionId,
                                      const std::vector<std::string>& args);
  void SendDebugEvent(const std::map<std::string, std::string>& infos);
  // Rate-limited by fixed 10-s slots of DeviceHelper::CurrentTimeMillis(): from the 12th
  // event of a slot on, events are dropped.
  void SendErrorEvent(const BiEventCommon::ErrorEvent& errorEvent);
  // Reports `e` as an ErrorEvent (type name, what(), the stack text of a
  // StackTraceCarrier, `protocol` when not empty), logs it, records it with Crashlytics
  // when Firebase is ready, and reports the exception nested in it (std::nested_exception)
  // at depth + 1 while depth <= 3. Nothing at all for protocol "CSendEvents".
  void SendException(const std::exception& e, int depth = 0, std::string_view protocol = {});

  // --- forwarding to the outside services ---

  // The rows live in the protocol's TrackingTable (its own lock; any thread).
  // Throws std::invalid_argument when a row is filed under the same key already.
  void AddThirdPartyTrackingConfig(std::string_view gameEvent, ThirdPartyTrackingConfig config);
  std::optional<ThirdPartyTrackingConfig> GetThirdPartyTrackingConfig(std::string_view gameEvent) const;
  // Forwards `eventName` (unchanged) to the services its row enables: Firebase and the
  // attribution plug-in when the hub holds them, the Facebook app-event log when that SDK
  // is initialised. No row: nothing. `parameters` may be null. Main thread.
  void ThirdPartyTrack(std::string_view eventName, const API::TrackParameters* parameters);
  void onThirdPartyTracking(std::string_view gameEventType) { ThirdPartyTrack(gameEventType, nullptr); }
  // Forwards {"value": dollars, "currency": "USD"} under `eventName` when the purchase of
  // `revenue` cents brought the lifetime revenue to `threshold` or beyond within `day`
  // days of install (the whole value when it crossed it now, else this purchase). Main
  // thread.
  void TrackIAPLTV(std::string_view eventName, std::uint64_t revenue, std::uint64_t threshold, std::uint32_t day);

  // The batch step's first half: takes up to BATCH_SIZE oldest events out of the queue
  // and gives those without a header theirs (then every one the current player id, the
  // A/B groups of a target player and the save's missing A/B tests). Without a common
  // record the events go as they are. The batch step backs the batch up and sends it;
  // benchmarks call this alone. The batch lives on `arena`. Main thread.
  Protocol::CSendEvents* TakeBatch(google::protobuf::Arena& arena);

  // --- observation (tests and the app's summary) ---

  // Events the start-up step restored from the previous run's backup. Main thread.
  std::size_t RestoredCount() const { return restoredCount_; }
  // Events in batches the server acknowledged during this run. Main thread.
  std::size_t AcknowledgedCount() const { return acknowledgedCount_; }
  // Events waiting in the queue. Any thread.
  std::size_t QueuedCount() const;
  // Events in batches sent but not acknowledged, and those batches. Main thread.
  std::size_t InFlightCount() const;
  std::size_t BatchesInFlight() const { return inFlight_.size(); }
  struct BatchProgress {
    std::size_t events = 0;
    int sends = 0;     // attempts made
    int failures = 0;  // attempts answered with an error
  };
  // The unacknowledged batches, oldest first. Main thread.
  std::vector<BatchProgress> InFlightBatches() const;
  SessionState& sessionState() { return sessionState_; }

 private:
  BIManager();
  friend class SessionState;

  struct Batch {
    std::size_t events = 0;
    // Its events as a CSendEvents without sent_at, encoded once when it is taken: every
    // attempt sends these bytes with its own sent_at, the backup is their Base64, and a
    // batch out of retries returns its elements to the queue. No message object is kept.
    std::string encoding;
    // Its backup text (the Base64 of `encoding`), and whether it is written under its key.
    std::string backupText;
    bool stored = false;
    int sends = 0;
    int failures = 0;
  };

  // The TimerManager callback.
  void Update(float delta);
  void OnFocus(bool focus);
  void OnPause(bool pause);
  void OnQuit();
  bool HostAlive() const;

  // Queues the encoding of one BiEvent. Returns the storage of an event dropped to make
  // room (empty when none was), for the caller's next encoding.
  std::string Enqueue(std::string event);
  // Queues one BiEvent encoded by `encode(std::string& out)`, into storage a full queue
  // freed on this thread before when there is some.
  template <class Encode>
  void EncodeAndEnqueue(const Encode& encode);
  void QueueCommon(BiEventCommon& common);
  void onSendEvent(const google::protobuf::Message& message);

  // The batch step: the batch taken and encoded, the backup, the first send.
  void StartBatch();
  // Takes up to BATCH_SIZE oldest events out of the queue, oldest first.
  std::vector<std::string> TakeQueued();
  // TakeBatch's work on events taken already.
  Protocol::CSendEvents* BuildBatch(const std::vector<std::string>& taken, const API::ICommonRecordSource& save,
                                    const std::optional<API::CommonRecord>& record, google::protobuf::Arena& arena);
  // The encoding of the batch BuildBatch would make of `taken`, written without building
  // it, for the usual batch: a common record, an inited save, no extra-fields filler, and
  // every event queued here (payload type and payload only). False, with nothing taken
  // from the sequence, for any other batch.
  bool EncodeNewBatch(const std::vector<std::string>& taken, const API::ICommonRecordSource& save,
                      const std::optional<API::CommonRecord>& record, std::string& out);
  // The header of an event taken into a batch now; nullopt without a record.
  std::optional<Protocol::BiEvent::Common> getCommon(const API::ICommonRecordSource& save,
                                                     const std::optional<API::CommonRecord>& record);
  engine::Routine sendEventsWithRetry(std::uint64_t batchId, int retry);
  void OnBatchAcknowledged(std::uint64_t batchId);
  void OnBatchFailed(std::uint64_t batchId, int retry);
  // A batch out of retries: its events go back to the head of the queue, in order.
  void ReturnToQueue(std::uint64_t batchId);

  void SaveToLocal();
  void LoadFromLocal();
  // Appends the events of the backup under `key` to the queue and deletes the key; an
  // unreadable one is moved to LOCAL_BI_UNREADABLE_KEY and logged.
  void RestoreFrom(std::string_view key);

  // Guards eventQueue.
  mutable std::mutex queueLock;
  // Each the encoding of one BiEvent: queueing builds no message object, and the backup
  // only joins the bytes. Guarded by queueLock
  std::deque<std::string> eventQueue;
  // Counts the changes of eventQueue, so that a backup finds the queue as it last wrote
  // it and does not encode it again. Guarded by queueLock
  std::uint64_t queueVersion_ = 0;
  // The queue (or a batch's events) changed since the last backup.
  std::atomic<bool> eventQueueDirty{false};

  // Main thread only from here on, except where marked.
  float sessionTimer = 0;
  float localBackupTimer = 0;
  float eventSendTimer = 0;
  std::uint64_t sequence = 0;
  // Batches sent and not yet acknowledged, by id (oldest first).
  std::map<std::uint64_t, std::shared_ptr<Batch>> inFlight_;
  // The batches written under their keys, as the index lists them.
  std::vector<std::uint64_t> storedBatches_;
  // The queueVersion_ of the queue that "local_bi" holds, committed; nullopt when unknown.
  std::optional<std::uint64_t> backedUpQueueVersion_;
  std::uint64_t nextBatchId_ = 1;
  bool restored_ = false;
  std::size_t restoredCount_ = 0;
  std::size_t acknowledgedCount_ = 0;
  SessionState sessionState_{*this};
  std::optional<std::map<std::string, std::string>> userGroupDic;
  ProtoMapFieldFillerFunc extraCommonFiller;

  // The error-event window; its own lock, as error events come from any thread.
  std::mutex errorWindowLock_;
  std::uint64_t errorEventSlidingWindow = 0;   // Guarded by errorWindowLock_
  std::uint64_t errorEventCountInWindow = 0;   // Guarded by errorWindowLock_

  // The TimerManager that ticks this instance, as a packed handle. Any thread.
  std::atomic<std::uint64_t> tickHost_{0};
};

}  // namespace BrindleCore::Network::BI
