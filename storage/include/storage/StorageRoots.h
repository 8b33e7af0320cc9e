// The seven save roots of the game, as one list for StorageManager::Init. Main thread only.
#pragma once

#include "storage/StorageBase.h"

#include <memory>
#include <vector>

namespace BrindleCore::Storage {

// A new, empty record of each root type, in the order the registry takes them:
// StorageCommon, StorageGlobal, StorageCurrency, StorageActivity, StorageModule,
// StorageDecoration, StorageWardline.
std::vector<std::unique_ptr<StorageBase>> CreateStorageRoots();

}  // namespace BrindleCore::Storage
