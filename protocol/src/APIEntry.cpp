/*
 * Stores routes in a map for lookup and their keys in a separate list that keeps insertion order.
 * One mutex guards both: readers share it, while adding and clearing hold it alone.
 */
#include "protocol/APIEntry.h"

#include <mutex>
#include <stdexcept>
#include <utility>

namespace BrindleCore::Network::API {

void APIEntryMap::Add(std::string key, APIEntry entry) {
  std::unique_lock lock(mutex_);
  if (entries_.contains(key)) {
    throw std::invalid_argument("an API entry with the same key has already been added: " + key);
  }
  // Reserve the order slot first, so that a failed allocation leaves both containers as
  // they were.
  order_.reserve(order_.size() + 1);
  // The key is copied here because the next line moves it into the order list, where the reserved
  // slot means no allocation can fail.
  entries_.emplace(key, std::move(entry));
  order_.push_back(std::move(key));
}

bool APIEntryMap::ContainsKey(std::string_view key) const {
  std::shared_lock lock(mutex_);
  return entries_.find(key) != entries_.end();
}

// Copies the route out under the lock; on a miss `entry` keeps its old value.
bool APIEntryMap::TryGetValue(std::string_view key, APIEntry& entry) const {
  std::shared_lock lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end()) return false;
  entry = found->second;
  return true;
}

std::size_t APIEntryMap::Count() const {
  std::shared_lock lock(mutex_);
  return entries_.size();
}

std::vector<std::string> APIEntryMap::Keys() const {
  std::shared_lock lock(mutex_);
  return order_;
}

void APIEntryMap::ClearForTesting() {
  std::unique_lock lock(mutex_);
  entries_.clear();
  order_.clear();
}

}  // namespace BrindleCore::Network::API
