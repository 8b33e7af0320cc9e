// StorageDictionary<TKey, TValue>: a map inside a save record that counts every change made
// through its own operations. Main thread only.
#pragma once

#include "storage/StorageCollection.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace BrindleCore::Storage {

// Keys are std::int32_t or std::string (int keys are decimal text in JSON); values are
// bool, int32, int64, uint32, float, String or a record (held as std::shared_ptr<Record>,
// never null). Entries are kept in key order. Equality of values as in StorageList.
//
// The tracked operations count one change each (LocalVersion += 1, and the flags raised
// when this map was built with them): Remove before removing, whether or not the key was
// there; Add, Clear and Set after their work. Remove and Clear write the deletion warning
// first. Add of a key already present throws std::invalid_argument, a null record
// std::invalid_argument, before anything changes or counts.
//
// Reads are untracked, and so is every change made through Untracked(), the plain map
// beneath, which loading fills.
template <class TKey, class TValue>
class StorageDictionary : public StorageCollection {
  static_assert(std::is_same_v<TKey, std::int32_t> || std::is_same_v<TKey, std::string>,
                "keys of a save map are int32 or text");

 public:
  using key_type = TKey;
  using mapped_type = TValue;
  using const_iterator = typename std::map<TKey, TValue>::const_iterator;

  explicit StorageDictionary(bool syncForce = false, bool syncForceRemote = false)
      : StorageCollection(syncForce, syncForceRemote) {}
  StorageDictionary(const StorageDictionary&) = delete;
  StorageDictionary& operator=(const StorageDictionary&) = delete;

  // --- tracked ---
  void Add(const TKey& key, TValue value) {
    Elem::Check(value, "StorageDictionary.Add");
    if (!entries_.try_emplace(key, std::move(value)).second) {
      throw std::invalid_argument("StorageDictionary.Add: an entry with the same key already exists");
    }
    OnStorageChanged();
  }
  // Removes the key's entry; whether the key was present.
  bool Remove(const TKey& key) {
    internal::WarnDeletion();
    OnStorageChanged();
    return entries_.erase(key) > 0;
  }
  // Empties the map; counts also when it was empty.
  void Clear() {
    internal::WarnDeletion();
    entries_.clear();
    OnStorageChanged();
  }
  // The indexer's set: stores `value` under `key` and counts, unless the key is present
  // with an equal value (then nothing at all happens).
  void Set(const TKey& key, TValue value) {
    const auto at = entries_.lower_bound(key);
    const bool present = at != entries_.end() && !(key < at->first);
    if (present && at->second == value) return;
    Elem::Check(value, "StorageDictionary.Set");
    if (present) {
      at->second = std::move(value);
    } else {
      entries_.emplace_hint(at, key, std::move(value));
    }
    OnStorageChanged();
  }

  // --- untracked ---
  // The value under `key`; throws std::out_of_range when the key is absent.
  const TValue& operator[](const TKey& key) const {
    const auto found = entries_.find(key);
    if (found == entries_.end()) throw std::out_of_range("StorageDictionary: the given key was not present");
    return found->second;
  }
  // The value under `key`, or null when the key is absent.
  const TValue* Find(const TKey& key) const {
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
  }
  bool TryGetValue(const TKey& key, TValue& value) const {
    const TValue* found = Find(key);
    if (found == nullptr) return false;
    value = *found;
    return true;
  }
  bool ContainsKey(const TKey& key) const { return entries_.contains(key); }
  std::size_t Count() const { return entries_.size(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::vector<TKey> Keys() const {
    std::vector<TKey> keys;
    keys.reserve(entries_.size());
    for (const auto& entry : entries_) keys.push_back(entry.first);
    return keys;
  }
  std::vector<TValue> Values() const {
    std::vector<TValue> values;
    values.reserve(entries_.size());
    for (const auto& entry : entries_) values.push_back(entry.second);
    return values;
  }
  // The plain map beneath: nothing done through it is counted.
  std::map<TKey, TValue>& Untracked() { return entries_; }
  const std::map<TKey, TValue>& Untracked() const { return entries_; }

  // Exchanges the entries with `other`; the flags stay. Nothing is counted.
  void SwapContents(StorageDictionary& other) { entries_.swap(other.entries_); }

  // The map as the field descriptors see it (engine/Fields.h).
  static constexpr engine::ValueType DescribeType() {
    return {engine::ValueKind::Map, nullptr, &engine::TypeOf<typename Elem::Described>(), &engine::TypeOf<TKey>(),
            nullptr, &kOps.plain};
  }

 private:
  using Elem = internal::Element<TValue>;

  static std::map<TKey, TValue>& Of(void* map) { return static_cast<StorageDictionary*>(map)->entries_; }
  static const std::map<TKey, TValue>& Of(const void* map) {
    return static_cast<const StorageDictionary*>(map)->entries_;
  }
  static const TKey& KeyAt(const void* key) { return *static_cast<const TKey*>(key); }
  static std::size_t OpSize(const void* map) { return Of(map).size(); }
  static void OpClear(void* map) { Of(map).clear(); }
  // Loading meets the keys in the order they were written, which is the map's own: a key
  // past the last one goes in at the end without a search, so that filling a map costs
  // the same per entry whatever its size.
  static bool PastTheLast(const std::map<TKey, TValue>& entries, const TKey& key) {
    return entries.empty() || entries.rbegin()->first < key;
  }
  static void* OpInsert(void* map, const void* key) {
    std::map<TKey, TValue>& entries = Of(map);
    if (PastTheLast(entries, KeyAt(key))) {
      return Elem::Address(entries.emplace_hint(entries.end(), KeyAt(key), Elem::Fresh())->second);
    }
    const auto [at, inserted] = entries.try_emplace(KeyAt(key));
    if (inserted) at->second = Elem::Fresh();
    return Elem::Address(at->second);
  }
  static void OpForEach(const void* map, void* context, void (*visit)(void*, const void*, const void*)) {
    for (const auto& [key, value] : Of(map)) visit(context, &key, Elem::Address(value));
  }
  static void* OpReplace(void* map, const void* key) {
    std::map<TKey, TValue>& entries = Of(map);
    if (PastTheLast(entries, KeyAt(key))) {
      return Elem::Address(entries.emplace_hint(entries.end(), KeyAt(key), Elem::Fresh())->second);
    }
    return Elem::Address(entries.insert_or_assign(KeyAt(key), Elem::Fresh()).first->second);
  }
  static void OpTrackedClear(void* map) { static_cast<StorageDictionary*>(map)->Clear(); }
  static constexpr internal::TrackedMapOps kOps{{&OpSize, &OpClear, &OpInsert, &OpForEach, &OpReplace},
                                                &OpTrackedClear};

  std::map<TKey, TValue> entries_;
};

}  // namespace BrindleCore::Storage
