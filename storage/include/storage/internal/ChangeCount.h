// internal::CountChange inline, with the seam it counts through: every tracked setter of a
// save record ends here, so a change costs a load and an increment rather than a call. Its
// pair in bench/compare is BM_Storage_TrackedSetter / BM_Plain_CompareStoreIncrement (at most
// three times the plain compare, store and increment; out of line it was three to five times).
// Included by storage/StorageBase.h only. Main thread only, as the records are.
#pragma once

#include "core/Registered.h"
#include "storage/StorageBase.h"

namespace BrindleCore::Storage::internal {

// Where changes count while no StorageManager has registered its counters: nowhere anyone
// reads.
struct SpareChangeCounters final : ChangeCounters {};
using ChangeCounterSlot = Registered<ChangeCounters, SpareChangeCounters>;

inline void CountChange(bool syncForce, bool syncForceRemote) {
  ChangeCounters& counters = ChangeCounterSlot::Get();
  ++counters.localVersion;
  if (syncForce) counters.syncForce = true;
  if (syncForceRemote) counters.syncForceRemote = true;
}

}  // namespace BrindleCore::Storage::internal
