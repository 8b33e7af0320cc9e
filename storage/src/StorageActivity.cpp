// The live-event root and its custom and shared records: their field tables, constructors and overrides,
// compiled once here.
#include "storage/StorageActivity.h"

namespace BrindleCore::Storage {

BRINDLE_STORAGE_RECORD_DEFINITIONS(StorageActivityCustomItem, BRINDLE_STORAGE_ACTIVITY_CUSTOM_ITEM_FIELDS)
BRINDLE_STORAGE_RECORD_DEFINITIONS(StorageActivityMain, BRINDLE_STORAGE_ACTIVITY_MAIN_FIELDS)
BRINDLE_STORAGE_RECORD_DEFINITIONS(StorageActivityCustom, BRINDLE_STORAGE_ACTIVITY_CUSTOM_FIELDS)
BRINDLE_STORAGE_RECORD_DEFINITIONS(StorageActivityCommon, BRINDLE_STORAGE_ACTIVITY_COMMON_FIELDS)
BRINDLE_STORAGE_RECORD_DEFINITIONS(StorageActivity, BRINDLE_STORAGE_ACTIVITY_FIELDS)

}  // namespace BrindleCore::Storage
