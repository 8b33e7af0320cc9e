// Every save record of the game's six roots but StorageSafeCount (which has no properties),
// for the tests: the lists of storage/StorageRecordLists.h, and BRINDLE_TEST_RECORDS(X),
// all of them. Test-only.
#pragma once

#include "storage/StorageRecordLists.h"

#define BRINDLE_TEST_RECORDS(X)             \
  BRINDLE_STORAGE_CURRENCY_RECORDS(X, X)    \
  BRINDLE_STORAGE_WARDLINE_RECORDS(X, X)    \
  BRINDLE_STORAGE_DECORATION_RECORDS(X, X)  \
  BRINDLE_STORAGE_STORE_RECORDS(X, X)       \
  BRINDLE_STORAGE_MODULE_RECORDS(X, X)      \
  BRINDLE_STORAGE_GLOBAL_RECORDS(X, X)      \
  BRINDLE_STORAGE_ACTIVITY_RECORDS(X, X)    \
  BRINDLE_STORAGE_BATTLE_PASS_RECORDS(X, X) \
  BRINDLE_STORAGE_RIVER_RACING_RECORDS(X, X)
