// BIManager: the start-up step, the backup of the unacknowledged batches and the queue in
// the preferences ("local_bi"), and its restore.
//
// What survives a kill: the backup is committed (Preferences::Save) whenever it is written,
// at most LOCAL_BACKUP_INTERVAL after a change, at once when a batch is taken (with its
// headers) or acknowledged, and on pause, focus loss and quit. An event is in exactly one
// of the unacknowledged batches or the queue, and the backup holds both, so a kill loses
// at most the events queued since the last commit, and an event the server stored whose
// answer was lost goes out again with the header it first had.
#include "network/BIManager.h"

#include "EventEncoding.h"
#include "core/Base64.h"
#include "core/DebugUtil.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "network/internal/BIManagerTestPoints.h"
#include "protocol/APIConfig.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <limits>
#include <string>

namespace BrindleCore::Network::BI {

void BIManager::StartUp() {
  if (restored_) {
    DebugUtil::LogWarning("BIManager: the start-up step has run already");
    return;
  }
  try {
    API::Wardline2APIConfig::Load();
  } catch (const std::exception& error) {
    DebugUtil::LogError("BIManager: the attribution tracking table could not be filled: {0}", error.what());
  }
  LoadFromLocal();
  sessionState_.Init();
  // The backup now holds what this run has queued, what was restored and the session
  // event of the start.
  LocalBackupImmediately();
}

void BIManager::LocalBackupImmediately() {
  localBackupTimer = 0;
  eventQueueDirty.store(false, std::memory_order_release);
  SaveToLocal();
}

namespace {

std::string BatchKey(std::uint64_t id) { return std::string(BIManager::LOCAL_BI_BATCH_KEY_PREFIX) + std::to_string(id); }

}  // namespace

void BIManager::SaveToLocal() {
  // Before the restore the stored backup is the previous run's: it must not be replaced.
  if (!restored_) {
    eventQueueDirty.store(true, std::memory_order_release);
    return;
  }
  engine::Preferences& prefs = engine::Prefs();

  // The batches: new ones written, answered or returned ones deleted, the index kept.
  bool batchesChanged = false;
  for (const std::uint64_t id : storedBatches_) {
    if (!inFlight_.contains(id)) {
      prefs.DeleteKey(BatchKey(id));
      batchesChanged = true;
    }
  }
  for (const auto& [id, batch] : inFlight_) {
    if (batch->stored) continue;
    prefs.SetString(BatchKey(id), batch->backupText);
    batch->stored = true;
    batchesChanged = true;
  }
  if (batchesChanged) {
    storedBatches_.clear();
    std::string index;
    for (const auto& [id, batch] : inFlight_) {
      storedBatches_.push_back(id);
      index += (index.empty() ? "" : ",") + std::to_string(id);
    }
    if (index.empty()) {
      prefs.DeleteKey(LOCAL_BI_BATCHES_KEY);
    } else {
      prefs.SetString(LOCAL_BI_BATCHES_KEY, index);
    }
  }

  // The queue: the encoding of a CSendEvents without sent_at is its elements one after
  // the other, so the queued events are only joined (under the lock), then encoded. A
  // queue as the stored backup holds it already (only batches changed, say an answer
  // came) is not written again.
  std::string bytes;
  std::uint64_t version = 0;
  bool unchanged = false;
  const bool stored = prefs.HasKey(LOCAL_BI_LOG_KEY);
  {
    std::lock_guard lock(queueLock);
    version = queueVersion_;
    unchanged = stored && !eventQueue.empty() && backedUpQueueVersion_ == version;
    if (!unchanged) {
      std::size_t size = 0;
      for (const std::string& event : eventQueue) size += event.size() + 6;
      bytes.reserve(size);
      // An empty event (no payload type, no payload) is left out, as it carries nothing.
      for (const std::string& event : eventQueue) {
        if (!event.empty()) internal::AppendBatchElement(bytes, event);
      }
    }
  }
  if (unchanged) {
    // Nothing to write for the queue.
  } else if (bytes.empty()) {
    if (stored) prefs.DeleteKey(LOCAL_BI_LOG_KEY);
  } else {
    prefs.SetString(LOCAL_BI_LOG_KEY,
                    Base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  }
  internal::ReachBITestPoint(internal::BITestPoint::BackupWritten);
  if (!prefs.Save()) {
    DebugUtil::LogError("BIManager: the analytics backup \"{0}\" could not be committed; trying again later",
                        LOCAL_BI_LOG_KEY);
    backedUpQueueVersion_.reset();
    eventQueueDirty.store(true, std::memory_order_release);
    return;
  }
  backedUpQueueVersion_ = version;
  internal::ReachBITestPoint(internal::BITestPoint::BackupCommitted);
}

void BIManager::RestoreFrom(std::string_view key) {
  engine::Preferences& prefs = engine::Prefs();
  if (!prefs.HasKey(key)) return;
  const std::string text = prefs.GetString(key);
  Protocol::CSendEvents restored;
  std::string failure;
  try {
    const std::vector<std::uint8_t> bytes = Base64Decode(text);
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        !restored.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
      failure = "its " + std::to_string(bytes.size()) + " bytes are no CSendEvents";
    }
  } catch (const Base64FormatError& error) {
    failure = std::string("it is not Base64: ") + error.what();
  }
  if (failure.empty()) {
    std::lock_guard lock(queueLock);
    for (const Protocol::BiEvent& event : restored.bi_events()) {
      std::string bytes = event.SerializeAsString();
      if (bytes.empty()) continue;
      eventQueue.push_back(std::move(bytes));
      ++restoredCount_;
    }
    ++queueVersion_;
  } else {
    DebugUtil::LogError("BIManager: the analytics backup \"{0}\" cannot be read ({1}); moved to \"{2}\"", key,
                        failure, LOCAL_BI_UNREADABLE_KEY);
    prefs.SetString(LOCAL_BI_UNREADABLE_KEY, text);
  }
  // Deleted in the commit that writes the restored events into the queue's backup.
  prefs.DeleteKey(key);
}

void BIManager::LoadFromLocal() {
  engine::Preferences& prefs = engine::Prefs();
  // The unacknowledged batches first, in sending order, then the queue.
  if (prefs.HasKey(LOCAL_BI_BATCHES_KEY)) {
    const std::string index = prefs.GetString(LOCAL_BI_BATCHES_KEY);
    std::size_t at = 0;
    while (at <= index.size()) {
      const std::size_t comma = std::min(index.find(',', at), index.size());
      const std::string_view number = std::string_view(index).substr(at, comma - at);
      std::uint64_t id = 0;
      const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), id);
      if (error != std::errc() || end != number.data() + number.size()) {
        DebugUtil::LogError("BIManager: \"{0}\" lists \"{1}\", no batch number; skipped", LOCAL_BI_BATCHES_KEY,
                            number);
      } else {
        RestoreFrom(BatchKey(id));
      }
      at = comma + 1;
    }
    prefs.DeleteKey(LOCAL_BI_BATCHES_KEY);
  }
  RestoreFrom(LOCAL_BI_LOG_KEY);
  restored_ = true;
}

}  // namespace BrindleCore::Network::BI
