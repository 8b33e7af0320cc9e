// BIManager: the instance, queueing, the frame step, the batch step and the upload routine.
// The backup and restore are in BIManagerBackup.cpp, the header and the SDK events in
// BIManagerEvents.cpp, forwarding in BIManagerTracking.cpp.
#include "network/BIManager.h"

#include "EventEncoding.h"
#include "core/Base64.h"
#include "core/DebugUtil.h"
#include "core/DeviceHelper.h"
#include "core/ManagerBehaviour.h"
#include "core/TimerManager.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "network/APIManager.h"
#include "network/internal/BIManagerTestPoints.h"
#include "network/internal/TargetingHooks.h"

#include <algorithm>
#include <utility>

namespace BrindleCore::Network::BI {

namespace internal {
namespace {
std::atomic<BITestPointObserver> g_testPointObserver{nullptr};
}  // namespace

void SetBITestPointObserver(BITestPointObserver observer) { g_testPointObserver.store(observer); }

void ReachBITestPoint(BITestPoint point) {
  if (BITestPointObserver observer = g_testPointObserver.load(std::memory_order_relaxed)) observer(point);
}
}  // namespace internal

namespace {

std::mutex syslock;
std::atomic<BIManager*> instance{nullptr};
// Instances whose runtime has ended, kept so that late pointers to them stay valid.
std::vector<std::unique_ptr<BIManager>>& Retired() {  // Guarded by syslock
  static std::vector<std::unique_ptr<BIManager>> retired;
  return retired;
}

std::uint64_t PackRef(engine::internal::ObjectRef ref) {
  return (static_cast<std::uint64_t>(ref.generation) << 32) | ref.slot;
}

engine::internal::ObjectRef UnpackRef(std::uint64_t packed) {
  return {static_cast<std::uint32_t>(packed), static_cast<std::uint32_t>(packed >> 32)};
}

}  // namespace

BIManager* BIManager::Instance() {
  BIManager* current = instance.load(std::memory_order_acquire);
  if (current != nullptr && current->HostAlive()) return current;
  std::lock_guard lock(syslock);
  current = instance.load(std::memory_order_relaxed);
  if (current != nullptr && current->HostAlive()) return current;
  if (current != nullptr) Retired().emplace_back(current);
  current = new BIManager();
  instance.store(current, std::memory_order_release);
  return current;
}

BIManager::BIManager() {
  TimerManager* timers = TimerManager::Instance();
  timers->AddDelegate([this](float delta) { Update(delta); });
  tickHost_.store(PackRef(timers->Ref()), std::memory_order_release);
  ManagerBehaviour* behaviour = ManagerBehaviour::Instance();
  behaviour->AddApplicationFocusDelegate([this](bool focus) { OnFocus(focus); });
  behaviour->AddApplicationPauseDelegate([this](bool pause) { OnPause(pause); });
  behaviour->AddApplicationQuitDelegate([this] { OnQuit(); });
}

bool BIManager::HostAlive() const {
  return engine::Handle<TimerManager>::FromRef(UnpackRef(tickHost_.load(std::memory_order_acquire))).Get() !=
         nullptr;
}

// --- queueing ---

std::string BIManager::Enqueue(std::string event) {
  std::size_t dropped = 0;
  std::string freed;
  {
    std::lock_guard lock(queueLock);
    while (eventQueue.size() >= MAX_QUEUE_SIZE) {
      // The last dropped event's storage goes back to the caller; any others are freed.
      freed = std::move(eventQueue.front());
      eventQueue.pop_front();
      ++dropped;
    }
    eventQueue.push_back(std::move(event));
    ++queueVersion_;
    eventQueueDirty.store(true, std::memory_order_release);
  }
  // One warning per dropped event, written outside the lock.
  for (std::size_t i = 0; i < dropped; ++i) DebugUtil::LogWarning("local bi queue full, removing old events");
  return freed;
}

namespace {

// The storage of the event that a full queue dropped last on this thread, reused for the
// thread's next encoding instead of being freed while a new one is allocated: a sender
// that keeps a full queue full allocates nothing per event. Kept only while it is small.
constexpr std::size_t kMaxSpareCapacity = 1024;
thread_local std::string t_spare;

}  // namespace

template <class Encode>
void BIManager::EncodeAndEnqueue(const Encode& encode) {
  std::string& spare = t_spare;
  std::string event;
  event.swap(spare);
  encode(event);
  std::string freed = Enqueue(std::move(event));
  if (freed.capacity() <= kMaxSpareCapacity) spare.swap(freed);
}

void BIManager::SendEvent(std::string_view payloadType, std::string payload) {
  EncodeAndEnqueue([&](std::string& out) { internal::EncodeEvent(out, payloadType, payload); });
}

void BIManager::SendEvent(std::string_view payloadType, std::span<const std::uint8_t> payload) {
  const std::string_view bytes(reinterpret_cast<const char*>(payload.data()), payload.size());
  EncodeAndEnqueue([&](std::string& out) { internal::EncodeEvent(out, payloadType, bytes); });
}

void BIManager::SendEvent(std::string_view payloadType, std::u8string_view text) {
  const std::string_view bytes(reinterpret_cast<const char*>(text.data()), text.size());
  EncodeAndEnqueue([&](std::string& out) { internal::EncodeEvent(out, payloadType, bytes); });
}

void BIManager::SendEvent(const google::protobuf::Message& message) {
  EncodeAndEnqueue([&](std::string& out) { internal::EncodeEvent(out, message.GetDescriptor()->name(), message); });
  onSendEvent(message);
}

std::size_t BIManager::QueuedCount() const {
  std::lock_guard lock(queueLock);
  return eventQueue.size();
}

std::size_t BIManager::InFlightCount() const {
  std::size_t count = 0;
  for (const auto& [id, batch] : inFlight_) count += batch->events;
  return count;
}

std::vector<BIManager::BatchProgress> BIManager::InFlightBatches() const {
  std::vector<BatchProgress> progress;
  for (const auto& [id, batch] : inFlight_) {
    progress.push_back({batch->events, batch->sends, batch->failures});
  }
  return progress;
}

// --- the frame step ---

void BIManager::Update(float delta) {
  sessionTimer += delta;
  if (sessionTimer >= SESSION_CHECK_INTERVAL) {
    sessionTimer = 0;
    sessionState_.Tick();
  }

  localBackupTimer += delta;
  if (localBackupTimer > LOCAL_BACKUP_INTERVAL && eventQueueDirty.load(std::memory_order_acquire)) {
    localBackupTimer = 0;
    eventQueueDirty.store(false, std::memory_order_release);
    SaveToLocal();
  }

  eventSendTimer += delta;
  if (eventSendTimer <= EVENT_SENT_INTERVAL || QueuedCount() == 0) return;
  // The save first: it has no side effects, while the API client is created on first use.
  if (!API::GetCommonRecordSource()->Inited()) return;
  API::APIManager* client = API::APIManager::Instance();
  if (!client->HasNetwork() || !client->Inited()) return;
  StartBatch();
}

Protocol::CSendEvents* BIManager::TakeBatch(google::protobuf::Arena& arena) {
  const std::shared_ptr<API::ICommonRecordSource> save = API::GetCommonRecordSource();
  const std::optional<API::CommonRecord> record = save->GetCommonRecord();
  return BuildBatch(TakeQueued(), *save, record, arena);
}

std::vector<std::string> BIManager::TakeQueued() {
  std::vector<std::string> taken;
  std::lock_guard lock(queueLock);
  const std::size_t count = std::min(BATCH_SIZE, eventQueue.size());
  taken.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    taken.push_back(std::move(eventQueue.front()));
    eventQueue.pop_front();
  }
  if (count > 0) ++queueVersion_;
  return taken;
}

Protocol::CSendEvents* BIManager::BuildBatch(const std::vector<std::string>& taken,
                                             const API::ICommonRecordSource& save,
                                             const std::optional<API::CommonRecord>& record,
                                             google::protobuf::Arena& arena) {
  auto* batch = google::protobuf::Arena::CreateMessage<Protocol::CSendEvents>(&arena);
  batch->mutable_bi_events()->Reserve(static_cast<int>(taken.size()));
  // Queued by this manager (or parsed from a backup at the restore): they parse.
  for (const std::string& event : taken) (void)batch->add_bi_events()->ParseFromString(event);
  if (!record) return batch;

  // The headers, outside the lock. An event that comes back (returned after its retries,
  // or restored from an unacknowledged batch) keeps the header it first went out with.
  // The facts of a header do not change within the batch's frame: the first new header is
  // built in full, the others copy it and take their own sequence number and extras.
  const std::shared_ptr<API::internal::ITargetingHooks> targeting = API::internal::GetTargetingHooks();
  const bool targetPlayer = targeting->IsTargetPlayer();
  const std::string groups = targetPlayer ? targeting->GetGroups() : std::string();
  const Protocol::BiEvent::Common* first = nullptr;
  bool firstBuilt = false;
  for (Protocol::BiEvent& event : *batch->mutable_bi_events()) {
    if (!event.has_common()) {
      if (!firstBuilt) {
        firstBuilt = true;
        if (std::optional<Protocol::BiEvent::Common> common = getCommon(save, record)) {
          *event.mutable_common() = *common;
          first = &event.common();
        }
      } else if (first != nullptr) {
        Protocol::BiEvent::Common& common = *event.mutable_common();
        common = *first;
        common.set_sequence(sequence++);
        if (extraCommonFiller) {
          common.clear_common_extras();
          extraCommonFiller(*common.mutable_common_extras());
        }
      }
    }
    Protocol::BiEvent::Common& common = *event.mutable_common();
    common.set_player_id(record->playerId);
    if (targetPlayer) common.set_abtests(groups);
    auto& abtestMap = *common.mutable_abtest_map();
    for (const auto& [test, group] : record->abtests) abtestMap.insert({test, group});
  }
  return batch;
}

bool BIManager::EncodeNewBatch(const std::vector<std::string>& taken, const API::ICommonRecordSource& save,
                               const std::optional<API::CommonRecord>& record, std::string& out) {
  if (!record || !save.Inited() || extraCommonFiller || taken.empty()) return false;
  for (const std::string& event : taken) {
    if (!internal::IsBareEvent(event)) return false;
  }
  // Every event is new, so each gets the header BuildBatch gives its first one, with the
  // next sequence number: the header is encoded once, around the place of sequence.
  const std::shared_ptr<API::internal::ITargetingHooks> targeting = API::internal::GetTargetingHooks();
  const bool targetPlayer = targeting->IsTargetPlayer();
  const std::string groups = targetPlayer ? targeting->GetGroups() : std::string();
  std::optional<Protocol::BiEvent::Common> header = getCommon(save, record);
  if (!header) return false;
  header->set_player_id(record->playerId);
  if (targetPlayer) header->set_abtests(groups);
  auto& abtestMap = *header->mutable_abtest_map();
  for (const auto& [test, group] : record->abtests) abtestMap.insert({test, group});
  std::uint64_t next = header->sequence();
  // sequence is the last field but one; abtest_map, the last, is encoded on its own.
  static_assert(Protocol::BiEvent::Common::kSequenceFieldNumber == 60 &&
                Protocol::BiEvent::Common::kAbtestMapFieldNumber == 61);
  Protocol::BiEvent::Common tail;
  tail.mutable_abtest_map()->swap(abtestMap);
  header->clear_sequence();
  const std::string headerHead = header->SerializeAsString();
  const std::string headerTail = tail.SerializeAsString();

  std::size_t size = 0;
  for (const std::string& event : taken) size += event.size() + headerHead.size() + headerTail.size() + 32;
  out.clear();
  out.reserve(size);
  internal::AppendHeadedBatchElement(out, headerHead, next, headerTail, taken.front());
  for (std::size_t i = 1; i < taken.size(); ++i) {
    next = sequence++;
    internal::AppendHeadedBatchElement(out, headerHead, next, headerTail, taken[i]);
  }
  return true;
}

void BIManager::StartBatch() {
  eventSendTimer = 0;
  const std::uint64_t batchId = nextBatchId_++;
  Batch& batch = *(inFlight_[batchId] = std::make_shared<Batch>());
  const std::shared_ptr<API::ICommonRecordSource> save = API::GetCommonRecordSource();
  const std::optional<API::CommonRecord> record = save->GetCommonRecord();
  const std::vector<std::string> taken = TakeQueued();
  batch.events = taken.size();
  if (!EncodeNewBatch(taken, *save, record, batch.encoding)) {
    // Events with headers of their own, or headers with extras: built as messages.
    google::protobuf::ArenaOptions options;
    options.start_block_size = 64 * 1024;
    options.max_block_size = 1024 * 1024;
    google::protobuf::Arena arena(options);
    batch.encoding = BuildBatch(taken, *save, record, arena)->SerializeAsString();
  }
  batch.backupText =
      Base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(batch.encoding.data()), batch.encoding.size()));
  // Committed before the first send, so that an event the server may have stored goes out
  // again with the same header after a crash.
  eventQueueDirty.store(true, std::memory_order_release);
  LocalBackupImmediately();
  ManagerBehaviour::Instance()->StartRoutine(sendEventsWithRetry(batchId, 0));
}

// --- the upload routine ---

engine::Routine BIManager::sendEventsWithRetry(std::uint64_t batchId, int retry) {
  if (retry > 0) {
    // Named locals: g++ 12 mishandles temporaries inside co_await.
    engine::WaitForSeconds backOff{static_cast<float>(1 << retry)};
    co_await backOff;
  }
  // Offline time spends no retries: check again every 2^max(1, retry) s.
  while (!API::APIManager::Instance()->HasNetwork()) {
    retry = std::max(1, retry);
    engine::WaitForSeconds offline{static_cast<float>(1 << retry)};
    co_await offline;
  }
  const auto found = inFlight_.find(batchId);
  if (found == inFlight_.end()) co_return;
  const std::shared_ptr<Batch> batch = found->second;
  ++batch->sends;
  // The events as encoded when the batch was taken, with this attempt's sent_at: neither
  // an attempt nor a retry encodes them again.
  const std::uint64_t sentAt = DeviceHelper::CurrentTimeMillis();
  auto body = std::make_shared<const std::string>(internal::EncodeWithSentAt(batch->encoding, sentAt));
  API::APIManager::Instance()->SendEncoded<Protocol::CSendEvents, Protocol::SSendEvents>(
      std::move(body),
      [this, batchId](const Protocol::SSendEvents&) { OnBatchAcknowledged(batchId); },
      [this, batchId, retry](API::ErrorCode, const std::string&, const Protocol::SSendEvents*) {
        OnBatchFailed(batchId, retry);
      });
}

void BIManager::OnBatchAcknowledged(std::uint64_t batchId) {
  internal::ReachBITestPoint(internal::BITestPoint::BatchAcknowledged);
  const auto found = inFlight_.find(batchId);
  if (found == inFlight_.end()) return;
  acknowledgedCount_ += found->second->events;
  inFlight_.erase(found);
  LocalBackupImmediately();
}

void BIManager::OnBatchFailed(std::uint64_t batchId, int retry) {
  const auto found = inFlight_.find(batchId);
  if (found == inFlight_.end()) return;
  ++found->second->failures;
  if (retry < SEND_MAX_RETRY) {
    ManagerBehaviour::Instance()->StartRoutine(sendEventsWithRetry(batchId, retry + 1));
  } else {
    ReturnToQueue(batchId);
  }
}

void BIManager::ReturnToQueue(std::uint64_t batchId) {
  const auto found = inFlight_.find(batchId);
  if (found == inFlight_.end()) return;
  // The batch's own encoding: its elements are the events with their headers.
  const std::vector<std::string_view> events = internal::BatchElements(found->second->encoding).value_or(
      std::vector<std::string_view>());
  std::size_t dropped = 0;
  {
    std::lock_guard lock(queueLock);
    for (auto event = events.rbegin(); event != events.rend(); ++event) eventQueue.emplace_front(*event);
    while (eventQueue.size() > MAX_QUEUE_SIZE) {
      eventQueue.pop_front();
      ++dropped;
    }
    ++queueVersion_;
    eventQueueDirty.store(true, std::memory_order_release);
  }
  inFlight_.erase(found);
  for (std::size_t i = 0; i < dropped; ++i) DebugUtil::LogWarning("local bi queue full, removing old events");
}

}  // namespace BrindleCore::Network::BI
