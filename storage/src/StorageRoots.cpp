/*
 * Builds the list of top-level storage objects, each newly made and held by a unique_ptr, so the
 * caller receives sole ownership of them.
 */
#include "storage/StorageRoots.h"

#include "storage/StorageActivity.h"
#include "storage/StorageCommon.h"
#include "storage/StorageCurrency.h"
#include "storage/StorageDecoration.h"
#include "storage/StorageGlobal.h"
#include "storage/StorageModule.h"
#include "storage/StorageWardline.h"

namespace BrindleCore::Storage {

std::vector<std::unique_ptr<StorageBase>> CreateStorageRoots() {
  std::vector<std::unique_ptr<StorageBase>> roots;
  // Matches the seven push_back calls below; adding a root without raising it still works, at the
  // cost of a reallocation.
  roots.reserve(7);
  roots.push_back(std::make_unique<StorageCommon>());
  roots.push_back(std::make_unique<StorageGlobal>());
  roots.push_back(std::make_unique<StorageCurrency>());
  roots.push_back(std::make_unique<StorageActivity>());
  roots.push_back(std::make_unique<StorageModule>());
  roots.push_back(std::make_unique<StorageDecoration>());
  roots.push_back(std::make_unique<StorageWardline>());
  return roots;
}

}  // namespace BrindleCore::Storage
