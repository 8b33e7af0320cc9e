// Steps through the tracked setters of save records, for the records' tests: each step changes
// records and says how many changes it counts and whether it asks for a local save.
// Test-only; main thread.
#pragma once

#include "storage/StorageManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace storagetest {

struct SetterStep {
  const char* what;
  std::function<void()> set;
  std::uint64_t changes;  // LocalVersion's rise
  bool forcesSave;        // SyncForce afterwards
};

// Runs the steps in order, each from a lowered SyncForce; no step raises SyncForceRemote.
inline void ExpectSetterSteps(BrindleCore::Storage::StorageManager& manager,
                              std::initializer_list<SetterStep> steps) {
  for (const SetterStep& step : steps) {
    SCOPED_TRACE(step.what);
    manager.SetSyncForce(false);
    const std::uint64_t before = manager.LocalVersion();
    step.set();
    EXPECT_EQ(manager.LocalVersion() - before, step.changes);
    EXPECT_EQ(manager.SyncForce(), step.forcesSave);
    EXPECT_FALSE(manager.SyncForceRemote());
  }
}

}  // namespace storagetest
