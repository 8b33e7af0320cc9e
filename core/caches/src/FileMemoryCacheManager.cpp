/*
 * Holds file bytes in a list ordered by use, with a hash index that finds a node by key. Adding
 * and reading both put an entry at the back, and eviction takes from the front. List, index and
 * byte total change together under one lock, and RemoveEntry keeps them in step for a single
 * removal.
 */
#include "core/FileMemoryCacheManager.h"

#include "core/DebugUtil.h"

#include <mutex>
#include <utility>

namespace BrindleCore {

void FileMemoryCacheManager::AddDataToMemoryCache(const std::string& key, FileBytes data) {
  if (data == nullptr || key.empty() ||
      data->size() >= static_cast<std::size_t>(maxSingleFileMemoryCacheSize)) {
    return;
  }
  // Below 5 MiB, so the length and every total below fit 32 bits.
  const auto length = static_cast<std::int32_t>(data->size());

  std::unique_lock lock(rwLockOfDataMemoryCache);
  // Goes first so that the replaced bytes are not counted when room is made.
  if (const auto found = index_.find(key); found != index_.end()) RemoveEntry(found->second);

  if (currentMemoryCacheSize_ + length > maxMemoryCacheSize) {
    // Least recently used first, and no further than needed to make room.
    auto it = dataMemoryCache.begin();
    while (it != dataMemoryCache.end() && currentMemoryCacheSize_ + length > maxMemoryCacheSize) {
      // The iterator steps on before its node is freed.
      RemoveEntry(it++);
    }
  }

  const auto node = dataMemoryCache.insert(dataMemoryCache.end(), CacheEntry{key, std::move(data)});
  try {
    index_.emplace(node->key, node);
  } catch (...) {
    // Without its index entry the node could not be found by key, so the insertion is undone.
    dataMemoryCache.erase(node);
    throw;
  }
  currentMemoryCacheSize_ += length;
  DebugUtil::Log("File data memory cache size : {0}", currentMemoryCacheSize_);
}

FileMemoryCacheManager::FileBytes FileMemoryCacheManager::GetDataFromMemoryCache(const std::string& key) {
  if (key.empty()) return nullptr;
  std::unique_lock lock(rwLockOfDataMemoryCache);
  const auto found = index_.find(key);
  if (found == index_.end()) return nullptr;
  dataMemoryCache.splice(dataMemoryCache.end(), dataMemoryCache, found->second);
  return found->second->data;
}

void FileMemoryCacheManager::ClearMemoryCache() {
  std::unique_lock lock(rwLockOfDataMemoryCache);
  index_.clear();
  dataMemoryCache.clear();
  currentMemoryCacheSize_ = 0;
}

std::int32_t FileMemoryCacheManager::CurrentMemoryCacheSize() const {
  std::shared_lock lock(rwLockOfDataMemoryCache);
  return currentMemoryCacheSize_;
}

void FileMemoryCacheManager::RemoveEntry(EntryList::iterator it) {
  currentMemoryCacheSize_ -= static_cast<std::int32_t>(it->data->size());
  // The index key views the string in the node, so this must precede the list erase.
  index_.erase(it->key);
  dataMemoryCache.erase(it);
}

}  // namespace BrindleCore
