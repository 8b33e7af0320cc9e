// StorageList<TValue>: a list inside a save record that counts every change made through its
// own operations. Main thread only.
#pragma once

#include "storage/StorageCollection.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace BrindleCore::Storage {

// Elements are int32, String or a record (held as std::shared_ptr<Record>, never null);
// other described scalars work too. Equality of elements: numbers and bools by value,
// texts by content (null apart from ""), records by identity.
//
// The tracked operations below count one change each (StorageManager's LocalVersion += 1,
// and SyncForce / SyncForceRemote raised when this list was built with them), at the moment
// the table of the save says: Remove and RemoveAll count before they remove, whether or not
// anything matched; every other one after its work. Deleting operations (Remove, RemoveAll,
// RemoveAt, RemoveRange, Clear) write the deletion warning first, Reverse and Sort the
// structure warning. An index or range outside the list throws std::out_of_range, a null
// record std::invalid_argument, before anything is written, changed or counted.
//
// Reads (the indexer, Count, searches, iteration) are untracked, and so is every change
// made through Untracked(): the plain list beneath, which loading fills.
template <class TValue>
class StorageList : public StorageCollection {
 public:
  using value_type = TValue;
  using const_iterator = typename std::vector<TValue>::const_iterator;

  explicit StorageList(bool syncForce = false, bool syncForceRemote = false)
      : StorageCollection(syncForce, syncForceRemote) {}
  StorageList(const StorageList&) = delete;
  StorageList& operator=(const StorageList&) = delete;

  // --- tracked ---
  void Add(TValue item) {
    Elem::Check(item, "StorageList.Add");
    items_.push_back(std::move(item));
    OnStorageChanged();
  }
  void AddRange(std::span<const TValue> items) { InsertRange(items_.size(), items); }
  void AddRange(std::initializer_list<TValue> items) { AddRange(std::span<const TValue>(items.begin(), items.size())); }
  void Insert(std::size_t index, TValue item) {
    CheckIndex("StorageList.Insert", index, items_.size() + 1);
    Elem::Check(item, "StorageList.Insert");
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    OnStorageChanged();
  }
  void InsertRange(std::size_t index, std::span<const TValue> items) {
    CheckIndex("StorageList.InsertRange", index, items_.size() + 1);
    for (const TValue& item : items) Elem::Check(item, "StorageList.InsertRange");
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), items.begin(), items.end());
    OnStorageChanged();
  }
  void InsertRange(std::size_t index, std::initializer_list<TValue> items) {
    InsertRange(index, std::span<const TValue>(items.begin(), items.size()));
  }
  // Removes the first element equal to `item`; whether one was removed.
  bool Remove(const TValue& item) {
    internal::WarnDeletion();
    OnStorageChanged();
    const auto found = std::find(items_.begin(), items_.end(), item);
    if (found == items_.end()) return false;
    items_.erase(found);
    return true;
  }
  // Removes every element for which `match` holds; how many.
  template <class Predicate>
  std::int32_t RemoveAll(Predicate match) {
    internal::WarnDeletion();
    OnStorageChanged();
    return static_cast<std::int32_t>(std::erase_if(items_, match));
  }
  void RemoveAt(std::size_t index) {
    CheckIndex("StorageList.RemoveAt", index, items_.size());
    internal::WarnDeletion();
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    OnStorageChanged();
  }
  void RemoveRange(std::size_t index, std::size_t count) {
    if (index > items_.size() || count > items_.size() - index) {
      throw std::out_of_range("StorageList.RemoveRange: " + std::to_string(count) + " elements from " +
                              std::to_string(index) + " lie outside the list of " + std::to_string(items_.size()));
    }
    internal::WarnDeletion();
    const auto first = items_.begin() + static_cast<std::ptrdiff_t>(index);
    items_.erase(first, first + static_cast<std::ptrdiff_t>(count));
    OnStorageChanged();
  }
  // Empties the list; counts also when it was empty.
  void Clear() {
    internal::WarnDeletion();
    items_.clear();
    OnStorageChanged();
  }
  void Reverse() {
    internal::WarnStructure();
    std::reverse(items_.begin(), items_.end());
    OnStorageChanged();
  }
  // Sorts by `less` (a strict weak order), keeping equal elements in their order.
  template <class Less>
  void Sort(Less less) {
    internal::WarnStructure();
    std::stable_sort(items_.begin(), items_.end(), less);
    OnStorageChanged();
  }
  // The indexer's set: stores `value` at `index` and counts, unless the element there
  // already equals it (then nothing at all happens).
  void Set(std::size_t index, TValue value) {
    TValue& slot = items_.at(index);  // throws before anything is stored
    if (slot == value) return;
    Elem::Check(value, "StorageList.Set");
    slot = std::move(value);
    OnStorageChanged();
  }

  // --- untracked ---
  // The element at `index`; throws std::out_of_range outside the list.
  const TValue& operator[](std::size_t index) const { return items_.at(index); }
  std::size_t Count() const { return items_.size(); }
  bool Contains(const TValue& item) const { return std::find(items_.begin(), items_.end(), item) != items_.end(); }
  // The index of the first element equal to `item`, or -1.
  std::int64_t IndexOf(const TValue& item) const {
    const auto found = std::find(items_.begin(), items_.end(), item);
    return found == items_.end() ? -1 : found - items_.begin();
  }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  // A new plain list of the converted elements; changing it never touches the save.
  template <class Converter>
  auto ConvertAll(Converter converter) const {
    std::vector<std::decay_t<decltype(converter(std::declval<const TValue&>()))>> out;
    out.reserve(items_.size());
    for (const TValue& item : items_) out.push_back(converter(item));
    return out;
  }
  // The plain list beneath: nothing done through it is counted.
  std::vector<TValue>& Untracked() { return items_; }
  const std::vector<TValue>& Untracked() const { return items_; }

  // Exchanges the elements with `other`; the flags stay. Nothing is counted.
  void SwapContents(StorageList& other) { items_.swap(other.items_); }

  // The list as the field descriptors see it (engine/Fields.h).
  static constexpr engine::ValueType DescribeType() {
    return {engine::ValueKind::List, nullptr, &engine::TypeOf<typename Elem::Described>(), nullptr, &kOps.plain};
  }

 private:
  using Elem = internal::Element<TValue>;

  // Throws unless index < bound.
  static void CheckIndex(const char* operation, std::size_t index, std::size_t bound) {
    if (index >= bound) {
      throw std::out_of_range(std::string(operation) + ": index " + std::to_string(index) +
                              (bound == 0 ? std::string(" in an empty list") : " is not below " + std::to_string(bound)));
    }
  }

  static StorageList& Of(void* list) { return *static_cast<StorageList*>(list); }
  static const StorageList& Of(const void* list) { return *static_cast<const StorageList*>(list); }
  static std::size_t OpSize(const void* list) { return Of(list).items_.size(); }
  static void OpClear(void* list) { Of(list).items_.clear(); }
  static void OpResize(void* list, std::size_t count) {
    auto& items = Of(list).items_;
    if (count <= items.size()) {
      items.resize(count);
      return;
    }
    items.reserve(count);
    while (items.size() < count) items.push_back(Elem::Fresh());
  }
  static void OpReserve(void* list, std::size_t count) { Of(list).items_.reserve(count); }
  static void* OpAppend(void* list) { return Elem::Address(Of(list).items_.emplace_back(Elem::Fresh())); }
  static void* OpAt(void* list, std::size_t index) { return Elem::Address(Of(list).items_[index]); }
  static const void* OpAtConst(const void* list, std::size_t index) { return Elem::Address(Of(list).items_[index]); }
  static void OpTrackedClear(void* list) { Of(list).Clear(); }
  static constexpr internal::TrackedListOps kOps{
      {&OpSize, &OpClear, &OpResize, &OpReserve, &OpAppend, &OpAt, &OpAtConst, nullptr}, &OpTrackedClear};

  std::vector<TValue> items_;
};

}  // namespace BrindleCore::Storage
