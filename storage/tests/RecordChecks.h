// The checks that every save record goes through, by its field table, for the typed tests of
// SaveRecordsTests.h: the table against a fixture of names, order, types and defaults, both
// JSON forms round trip, and Clear. Each takes a function that makes a new record of the
// table's class. Test-only; main thread, with a runtime and its StorageManager.
#pragma once

#include "engine/Fields.h"
#include "storage/StorageBase.h"
#include "storage/StorageManager.h"

#include <memory>

namespace storagetest {

using MakeRecord = std::unique_ptr<BrindleCore::Storage::StorageBase> (*)();

// What sets a record apart from the others in these checks.
struct RecordTraits {
  bool adBox = false;       // its four marked setters force a local save
  bool holdsAdBox = false;  // Clear reaches an ad box below it
  bool noProperty = false;  // no field has a property (StorageSafeCount): Clear changes nothing
};

// The fixture's entry of the record (tests/fixtures/SaveRecords.json): its fields as
// "name:type" in declaration order, and its JSON when new (both forms). Only the ad box's
// totals, today's count and its time carry the mark that forces a local save.
void ExpectTableAndNewRecordMatchTheFixture(const engine::RecordType& table, MakeRecord make,
                                            RecordTraits traits);

// Every field filled far from its default, written in the profile and the local form, with
// and without null text members, reads back into a new record field by field (and, without
// nulls, writes back byte for byte); reading counts no change.
void ExpectBothJsonFormsRoundTrip(const engine::RecordType& table, MakeRecord make,
                                  BrindleCore::Storage::StorageManager& manager);

// Clear of a filled record leaves a new one and counts each changed value and each container
// once; SyncForce only where an ad box is cleared, SyncForceRemote never.
void ExpectClearLeavesANewRecord(const engine::RecordType& table, MakeRecord make, RecordTraits traits,
                                 BrindleCore::Storage::StorageManager& manager);

}  // namespace storagetest
