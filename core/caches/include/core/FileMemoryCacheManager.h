// The in-memory cache of recently fetched file bytes under a text key, within a total
// budget, dropping the least recently used files first. Any thread once the singleton
// exists: every call takes the cache's one lock for writing (a hit reorders the cache).
#pragma once

#include "core/Manager.h"

#include <cstdint>
#include <list>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace BrindleCore {

class FileMemoryCacheManager : public Manager<FileMemoryCacheManager> {
 public:
  // The bytes of one file. Shared because the cache hands out the caller's array itself,
  // not a copy: the caller that added it, the cache and every reader that got a hit hold
  // the same bytes, which nobody changes.
  using FileBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

  // Budget for the sum of all cached byte counts (50 MiB).
  static constexpr std::int32_t maxMemoryCacheSize = 52428800;
  // A file of this many bytes or more (5 MiB) is never cached.
  static constexpr std::int32_t maxSingleFileMemoryCacheSize = 5242880;

  // Caches `data` under `key` as the most recently used entry, replacing what `key` held,
  // and evicts the least recently used entries, as few as make room, when the total would
  // exceed maxMemoryCacheSize. Logs the new total. Does nothing when `data` is null, `key`
  // is empty, or `data` holds maxSingleFileMemoryCacheSize bytes or more.
  void AddDataToMemoryCache(const std::string& key, FileBytes data);

  // The bytes cached under `key`, which becomes the most recently used entry; null when
  // `key` is empty or not cached (a miss changes nothing).
  FileBytes GetDataFromMemoryCache(const std::string& key);

  // Drops every entry; the total becomes 0.
  void ClearMemoryCache();

  // The sum of the byte counts of the cached files; at most maxMemoryCacheSize.
  std::int32_t CurrentMemoryCacheSize() const;

 private:
  struct CacheEntry {
    std::string key;
    FileBytes data;
  };
  using EntryList = std::list<CacheEntry>;

  // Removes the entry at `it` and subtracts its length. REQUIRES: rwLockOfDataMemoryCache held for writing.
  void RemoveEntry(EntryList::iterator it);

  // Guards the three members below; not recursive, so no call here calls another one.
  mutable std::shared_mutex rwLockOfDataMemoryCache;
  // Least recently used first. List nodes never move, so the index keys view the keys
  // stored in the nodes and the index holds iterators into the list.
  EntryList dataMemoryCache;                                         // Guarded by rwLockOfDataMemoryCache
  std::unordered_map<std::string_view, EntryList::iterator> index_;  // Guarded by rwLockOfDataMemoryCache
  std::int32_t currentMemoryCacheSize_ = 0;                          // Guarded by rwLockOfDataMemoryCache
};

}  // namespace BrindleCore
