// The SDK's own save record and its three small records: their field tables, constructors and overrides,
// compiled once here.
#include "storage/StorageCommon.h"

namespace BrindleCore::Storage {

BRINDLE_STORAGE_RECORD_DEFINITIONS(StorageMarketing, BRINDLE_STORAGE_MARKETING_FIELDS)
BRINDLE_STORAGE_RECORD_DEFINITIONS(StorageActiveData, BRINDLE_STORAGE_ACTIVE_DATA_FIELDS)
BRINDLE_STORAGE_RECORD_DEFINITIONS(StorageConfigHub, BRINDLE_STORAGE_CONFIG_HUB_FIELDS)
BRINDLE_STORAGE_RECORD_DEFINITIONS(StorageCommon, BRINDLE_STORAGE_COMMON_FIELDS)

}  // namespace BrindleCore::Storage
