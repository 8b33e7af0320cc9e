// A map that keeps its entries in insertion order, with hashed look-up by key: the JSON
// objects whose member order is data (a manifest's groups and bundles) are read into it
// and written back in the same order. Not thread-safe; follows its owner's rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

namespace internal {

// One slot of an OrderedMap's look-up table: the low 32 bits of the key's hash and the
// entry's position plus one (0: the slot is free).
struct OrderedMapSlot {
  std::uint32_t hash = 0;
  std::uint32_t position = 0;
};

}  // namespace internal

// The entries lie in one vector in insertion order; the look-up table beside them is open
// addressing over a power-of-two number of slots, each holding a position in that vector,
// so a key is stored once and an insertion allocates nothing but the key's own text (and,
// now and then, the vector's and the table's growth). K is std::string (looked up by
// anything that converts to std::string_view, so a look-up by a view allocates nothing) or
// an integer or enum type.
template <class K, class V>
class OrderedMap {
  static constexpr bool kTextKeys = std::is_same_v<K, std::string>;

 public:
  // One entry. Like the entries of other insertion-ordered maps kept in a vector, its key
  // is a plain member so that the vector grows by moving entries rather than copying
  // them; it must not be changed through an iterator (the table would no longer find it).
  struct Entry {
    K first;
    V second;

    Entry() = default;
    Entry(K key, V value) : first(std::move(key)), second(std::move(value)) {}
    // Builds the value in place from `args`.
    template <class Key, class... Args>
    Entry(std::piecewise_construct_t, Key&& key, Args&&... args)
        : first(std::forward<Key>(key)), second(std::forward<Args>(args)...) {}
  };
  using key_type = K;
  using mapped_type = V;
  using value_type = Entry;
  using iterator = typename std::vector<Entry>::iterator;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<std::pair<K, V>> entries) {
    reserve(entries.size());
    for (const auto& [key, value] : entries) try_emplace(key, value);
  }
  void swap(OrderedMap& other) noexcept {
    entries_.swap(other.entries_);
    slots_.swap(other.slots_);
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() {
    entries_.clear();
    slots_.clear();
  }
  // Room for `count` entries without growing the vector or the table.
  void reserve(std::size_t count) {
    entries_.reserve(count);
    if (SlotsFor(count) > slots_.size()) Rebuild(SlotsFor(count), false);
  }

  // In insertion order.
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  template <class Key>
  iterator find(const Key& key) {
    const std::size_t position = Locate(key);
    return position == kNone ? entries_.end() : entries_.begin() + static_cast<std::ptrdiff_t>(position);
  }
  template <class Key>
  const_iterator find(const Key& key) const {
    const std::size_t position = Locate(key);
    return position == kNone ? entries_.end() : entries_.begin() + static_cast<std::ptrdiff_t>(position);
  }
  template <class Key>
  bool contains(const Key& key) const {
    return Locate(key) != kNone;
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
    return Emplace(key, std::forward<Args>(args)...);
  }
  template <class... Args>
  std::pair<iterator, bool> try_emplace(K&& key, Args&&... args) {
    return Emplace(std::move(key), std::forward<Args>(args)...);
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
    const std::size_t position = Locate(key);
    if (position == kNone) return 0;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    Rebuild(slots_.size(), true);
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
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  template <class Key>
  static std::uint32_t HashOf(const Key& key) {
    if constexpr (kTextKeys) {
      return static_cast<std::uint32_t>(std::hash<std::string_view>()(std::string_view(key)));
    } else {
      // Integers hash to themselves in the standard library; spread them over the low bits
      // that pick a slot.
      const std::uint64_t mixed = static_cast<std::uint64_t>(static_cast<K>(key)) * 0x9E3779B97F4A7C15ull;
      return static_cast<std::uint32_t>(mixed >> 32);
    }
  }
  template <class Key>
  static bool KeyEquals(const K& stored, const Key& key) {
    if constexpr (kTextKeys) {
      return std::string_view(stored) == std::string_view(key);
    } else {
      return stored == static_cast<K>(key);
    }
  }
  // A table at most half full for `count` entries: a power of two, at least 8.
  static std::size_t SlotsFor(std::size_t count) {
    std::size_t slots = 8;
    while (slots < 2 * count) slots *= 2;
    return slots;
  }

  template <class Key>
  std::size_t Locate(const Key& key) const {
    return Locate(key, HashOf(key));
  }
  template <class Key>
  std::size_t Locate(const Key& key, std::uint32_t hash) const {
    if (slots_.empty()) return kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const internal::OrderedMapSlot& slot = slots_[i];
      if (slot.position == 0) return kNone;
      if (slot.hash == hash && KeyEquals(entries_[slot.position - 1].first, key)) return slot.position - 1;
    }
  }
  // Records the entry at `position` in the table. REQUIRES: the table has a free slot.
  void Place(std::uint32_t hash, std::size_t position) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].position != 0) i = (i + 1) & mask;
    slots_[i] = {hash, static_cast<std::uint32_t>(position + 1)};
  }
  // A fresh table of `count` slots for the entries; `rehash` recomputes the hashes (after
  // an erase moved positions), otherwise the old table's are reused.
  void Rebuild(std::size_t count, bool rehash) {
    std::vector<internal::OrderedMapSlot> old(count);
    old.swap(slots_);
    if (rehash || old.empty()) {
      for (std::size_t i = 0; i < entries_.size(); ++i) Place(HashOf(entries_[i].first), i);
    } else {
      for (const internal::OrderedMapSlot& slot : old) {
        if (slot.position != 0) Place(slot.hash, slot.position - 1);
      }
    }
  }
  template <class Key, class... Args>
  std::pair<iterator, bool> Emplace(Key&& key, Args&&... args) {
    const std::uint32_t hash = HashOf(key);
    if (const std::size_t position = Locate(key, hash); position != kNone) {
      return {entries_.begin() + static_cast<std::ptrdiff_t>(position), false};
    }
    if (2 * (entries_.size() + 1) > slots_.size()) Rebuild(SlotsFor(entries_.size() + 1), false);
    entries_.emplace_back(std::piecewise_construct, std::forward<Key>(key), std::forward<Args>(args)...);
    Place(hash, entries_.size() - 1);
    return {entries_.end() - 1, true};
  }

  std::vector<Entry> entries_;
  std::vector<internal::OrderedMapSlot> slots_;
};

}  // namespace engine
