// A map that keeps its entries in insertion order, with hashed look-up by key: the JSON
// objects whose member order is data (a manifest's groups and bundles) are read into it
// and written back in the same order. Not thread-safe; follows its owner's rules.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

namespace internal {

// Hashing and equality of text keys that also take a std::string_view, so a look-up by a
// view allocates nothing.
struct TransparentTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

template <class K>
using OrderedMapIndex = std::conditional_t<
    std::is_same_v<K, std::string>,
    std::unordered_map<std::string, std::size_t, TransparentTextHash, std::equal_to<>>,
    std::unordered_map<K, std::size_t>>;

}  // namespace internal

template <class K, class V>
class OrderedMap {
 public:
  // One entry; the key cannot change once the entry is in the map.
  struct Entry {
    const K first;
    V second;
  };
  using key_type = K;
  using mapped_type = V;
  using value_type = Entry;
  using iterator = typename std::vector<Entry>::iterator;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  OrderedMap() = default;
  OrderedMap(const OrderedMap&) = default;
  OrderedMap(OrderedMap&&) noexcept = default;
  // Entries hold a constant key, so assignment goes through a copy.
  OrderedMap& operator=(const OrderedMap& other) {
    if (this != &other) {
      OrderedMap copy(other);
      swap(copy);
    }
    return *this;
  }
  OrderedMap& operator=(OrderedMap&& other) noexcept {
    OrderedMap taken(std::move(other));
    swap(taken);
    return *this;
  }
  void swap(OrderedMap& other) noexcept {
    entries_.swap(other.entries_);
    index_.swap(other.index_);
  }
  OrderedMap(std::initializer_list<std::pair<K, V>> entries) {
    for (const auto& [key, value] : entries) try_emplace(key, value);
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() {
    entries_.clear();
    index_.clear();
  }
  void reserve(std::size_t count) {
    entries_.reserve(count);
    index_.reserve(count);
  }

  // In insertion order.
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  template <class Key>
  iterator find(const Key& key) {
    const auto found = index_.find(key);
    return found == index_.end() ? entries_.end() : entries_.begin() + static_cast<std::ptrdiff_t>(found->second);
  }
  template <class Key>
  const_iterator find(const Key& key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? entries_.end() : entries_.begin() + static_cast<std::ptrdiff_t>(found->second);
  }
  template <class Key>
  bool contains(const Key& key) const {
    return index_.find(key) != index_.end();
  }
  // Throws std::out_of_range when the key is absent.
  template <class Key>
  V& at(const Key& key) {
    const auto found = find(key);
    if (found == end()) throw std::out_of_range("OrderedMap::at: no such key");
    return found->second;
  }
  template <class Key>
  const V& at(const Key& key) const {
    const auto found = find(key);
    if (found == end()) throw std::out_of_range("OrderedMap::at: no such key");
    return found->second;
  }
  V& operator[](const K& key) { return try_emplace(key).first->second; }

  // Adds `key` at the end with a value made from `args` unless it is present; returns the
  // entry and whether it was added. Addresses of entries stay valid until the next insertion.
  template <class... Args>
  std::pair<iterator, bool> try_emplace(const K& key, Args&&... args) {
    if (const auto found = index_.find(key); found != index_.end()) {
      return {entries_.begin() + static_cast<std::ptrdiff_t>(found->second), false};
    }
    index_.emplace(key, entries_.size());
    entries_.push_back(Entry{key, V(std::forward<Args>(args)...)});
    return {entries_.end() - 1, true};
  }
  // Replaces the value of a present key in its place, or adds it at the end.
  template <class Value>
  std::pair<iterator, bool> insert_or_assign(const K& key, Value&& value) {
    auto [entry, added] = try_emplace(key);
    entry->second = std::forward<Value>(value);
    return {entry, added};
  }
  // Removes the entry; the others keep their order. Linear in the size.
  template <class Key>
  std::size_t erase(const Key& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) return 0;
    const std::size_t position = found->second;
    std::vector<Entry> rest;
    rest.reserve(entries_.size() - 1);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (i != position) rest.push_back(Entry{entries_[i].first, std::move(entries_[i].second)});
    }
    entries_ = std::move(rest);
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
    return 1;
  }

  // Equal when both hold the same entries in the same order.
  friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.entries_.size(); ++i) {
      if (!(a.entries_[i].first == b.entries_[i].first) || !(a.entries_[i].second == b.entries_[i].second))
        return false;
    }
    return true;
  }

 private:
  std::vector<Entry> entries_;
  internal::OrderedMapIndex<K> index_;
};

}  // namespace engine
