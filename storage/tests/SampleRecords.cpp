// The tests' sample records: their field tables, constructors and overrides, compiled once here.
#include "SampleRecords.h"

namespace storagetest {

BRINDLE_STORAGE_RECORD_DEFINITIONS(StorageSampleItem, SAMPLE_ITEM_FIELDS)
BRINDLE_STORAGE_RECORD_DEFINITIONS(StorageSample, SAMPLE_FIELDS)
BRINDLE_STORAGE_RECORD_DEFINITIONS(StorageDefaults, SAMPLE_DEFAULTS_FIELDS)

}  // namespace storagetest
