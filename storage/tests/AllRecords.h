// Every save record of the game's six roots but StorageSafeCount (which has no properties),
// for the tests: the lists of storage/StorageRecordLists.h, and BRINDLE_TEST_RECORDS(X),
// all of them. Test-only.
#pragma once

#include "storage/StorageRecordLists.h"

#define BRINDLE_TEST_RECORDS(X) BRINDLE_STORAGE_GAME_RECORDS(X)
