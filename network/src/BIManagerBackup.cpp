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

#include "core/Base64.h"
#include "core/DebugUtil.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "network/internal/BIManagerTestPoints.h"
#include "protocol/APIConfig.h"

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

void BIManager::SaveToLocal() {
  // Before the restore the stored backup is the previous run's: it must not be replaced.
  if (!restored_) {
    eventQueueDirty.store(true, std::memory_order_release);
    return;
  }
  Protocol::CSendEvents backup;
  for (const auto& [id, batch] : inFlight_) {
    for (const Protocol::BiEvent& event : batch.events.bi_events()) *backup.add_bi_events() = event;
  }
  {
    std::lock_guard lock(queueLock);
    backup.mutable_bi_events()->Reserve(backup.bi_events_size() + static_cast<int>(eventQueue.size()));
    for (const Protocol::BiEvent& event : eventQueue) *backup.add_bi_events() = event;
  }
  engine::Preferences& prefs = engine::Prefs();
  if (backup.bi_events_size() == 0) {
    if (prefs.HasKey(LOCAL_BI_LOG_KEY)) prefs.DeleteKey(LOCAL_BI_LOG_KEY);
  } else {
    const std::string bytes = backup.SerializeAsString();
    prefs.SetString(LOCAL_BI_LOG_KEY,
                    Base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  }
  internal::ReachBITestPoint(internal::BITestPoint::BackupWritten);
  if (!prefs.Save()) {
    DebugUtil::LogError("BIManager: the analytics backup \"{0}\" could not be committed; trying again later",
                        LOCAL_BI_LOG_KEY);
    eventQueueDirty.store(true, std::memory_order_release);
    return;
  }
  internal::ReachBITestPoint(internal::BITestPoint::BackupCommitted);
}

void BIManager::LoadFromLocal() {
  engine::Preferences& prefs = engine::Prefs();
  if (prefs.HasKey(LOCAL_BI_LOG_KEY)) {
    const std::string text = prefs.GetString(LOCAL_BI_LOG_KEY);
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
      restoredCount_ = static_cast<std::size_t>(restored.bi_events_size());
      std::lock_guard lock(queueLock);
      for (Protocol::BiEvent& event : *restored.mutable_bi_events()) eventQueue.push_back(std::move(event));
    } else {
      DebugUtil::LogError("BIManager: the analytics backup \"{0}\" cannot be read ({1}); moved to \"{2}\"",
                          LOCAL_BI_LOG_KEY, failure, LOCAL_BI_UNREADABLE_KEY);
      prefs.SetString(LOCAL_BI_UNREADABLE_KEY, text);
    }
  }
  restored_ = true;
}

}  // namespace BrindleCore::Network::BI
