// Test-only: named points of the analytics upload and backup at which a crash test ends
// its child process, to prove what survives a kill exactly there. Nothing observes them in
// the app. Main thread.
#pragma once

namespace BrindleCore::Network::BI::internal {

enum class BITestPoint {
  BatchAcknowledged,  // a batch's answer arrived; its events are not yet out of the backup
  BackupWritten,      // the backup is set in the preferences, not yet committed
  BackupCommitted,    // the backup reached the disk
};

using BITestPointObserver = void (*)(BITestPoint point);

// Installs `observer` (null: none). Called synchronously at each point.
void SetBITestPointObserver(BITestPointObserver observer);
void ReachBITestPoint(BITestPoint point);

}  // namespace BrindleCore::Network::BI::internal
