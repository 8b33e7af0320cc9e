// A map from text keys to values that also keeps its entries in the order they were
// stored: storing a key again moves it to the end. The object cache uses it so that its
// expiry sweep walks the oldest entries first and stops at the first one still fresh,
// touching only what expires. Not thread-safe; one thread at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace BrindleCore::Asset {

template <class Value>
class StoreOrderTable {
 public:
  using Entry = std::pair<std::string, Value>;

  StoreOrderTable() = default;
  // The index points into the entries, so a copy would point into the original.
  StoreOrderTable(const StoreOrderTable&) = delete;
  StoreOrderTable& operator=(const StoreOrderTable&) = delete;

  // The value under `key`, or null. The pointer stays valid until the entry is erased or
  // stored again.
  Value* Find(std::string_view key) {
    auto found = index_.find(key);
    return found == index_.end() ? nullptr : &found->second->second;
  }
  const Value* Find(std::string_view key) const {
    auto found = index_.find(key);
    return found == index_.end() ? nullptr : &found->second->second;
  }
  bool Contains(std::string_view key) const { return index_.find(key) != index_.end(); }

  // Stores `value` under `key` as the newest entry, replacing an earlier one.
  void Store(std::string key, Value value) {
    auto found = index_.find(std::string_view(key));
    if (found != index_.end()) {
      found->second->second = std::move(value);
      entries_.splice(entries_.end(), entries_, found->second);
      return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    auto last = std::prev(entries_.end());
    index_.emplace(std::string_view(last->first), last);
  }

  // True when an entry was removed.
  bool Erase(std::string_view key) {
    auto found = index_.find(key);
    if (found == index_.end()) return false;
    auto entry = found->second;
    index_.erase(found);
    entries_.erase(entry);
    return true;
  }

  // Removes entries from the oldest on while `expired(value)` holds; stops at the first
  // entry it keeps. Returns how many it removed.
  template <class Expired>
  std::size_t EraseOldestWhile(const Expired& expired) {
    std::size_t removed = 0;
    while (!entries_.empty() && expired(entries_.front().second)) {
      index_.erase(std::string_view(entries_.front().first));
      entries_.pop_front();
      ++removed;
    }
    return removed;
  }

  void Clear() {
    index_.clear();
    entries_.clear();
  }
  std::size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  // Oldest first.
  typename std::list<Entry>::const_iterator begin() const { return entries_.begin(); }
  typename std::list<Entry>::const_iterator end() const { return entries_.end(); }

 private:
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  // The index's keys view the entries' own keys; list nodes never move.
  std::list<Entry> entries_;
  std::unordered_map<std::string_view, typename std::list<Entry>::iterator, KeyHash, std::equal_to<>> index_;
};

}  // namespace BrindleCore::Asset
