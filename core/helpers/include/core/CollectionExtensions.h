// Small operations on sequences, lists, maps, linked lists and arrays that the standard
// containers lack: filtering and mapping into new lists, index search, lists used as queues
// and stacks, reverse look-up in maps, defaults for missing entries and a readable dump.
// Pure functions, or changes only to the container given; one thread per container.
// An absent container is a null pointer where a call accepts one.
#pragma once

#include "core/TextForm.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <list>
#include <optional>
#include <type_traits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

// Dequeue, Pop and the peeks on an empty list.
class InvalidOperationError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

template <class R>
using RangeElement = std::remove_cvref_t<decltype(*std::begin(std::declval<const R&>()))>;

// A list used as a queue (front first) or a stack (back first).
class ListExtension {
 public:
  // Append at the end; nothing for an absent list.
  template <class T>
  static void Enqueue(std::vector<T>* _this, T item) {
    if (_this != nullptr) _this->push_back(std::move(item));
  }
  template <class T>
  static void Push(std::vector<T>* _this, T item) {
    Enqueue(_this, std::move(item));
  }
  // Throw InvalidOperationError "The Queue is empty." on an absent or empty list.
  template <class T>
  static T Dequeue(std::vector<T>* _this) {
    T item = QueuePeek(_this);
    _this->erase(_this->begin());
    return item;
  }
  template <class T>
  static T QueuePeek(const std::vector<T>* _this) {
    if (_this == nullptr || _this->empty()) throw InvalidOperationError("The Queue is empty.");
    return _this->front();
  }
  // Throw InvalidOperationError "The Stack is empty." on an absent or empty list.
  template <class T>
  static T Pop(std::vector<T>* _this) {
    T item = StackPeek(_this);
    _this->pop_back();
    return item;
  }
  template <class T>
  static T StackPeek(const std::vector<T>* _this) {
    if (_this == nullptr || _this->empty()) throw InvalidOperationError("The Stack is empty.");
    return _this->back();
  }
};

// Reverse look-up in maps. The keys are copied first, so the map may change between calls.
class DictionaryExtensions {
 public:
  // The key of an entry whose value equals `value`, searching from the last entry of the
  // map's order towards the first; the empty key when none matches.
  template <class Map, class V>
  static typename Map::key_type FindKeyByValue(const Map& dictionary, const V& value) {
    return Find(dictionary, value).value_or(typename Map::key_type{});
  }
  // Removes the entry FindKeyByValue finds; false when none matches.
  template <class Map, class V>
  static bool RemoveByValue(Map& dictionary, const V& value) {
    const std::optional<typename Map::key_type> key = Find(dictionary, value);
    if (!key) return false;
    dictionary.erase(*key);
    return true;
  }

 private:
  template <class Map, class V>
  static std::optional<typename Map::key_type> Find(const Map& dictionary, const V& value) {
    std::vector<typename Map::key_type> keys;
    keys.reserve(dictionary.size());
    for (const auto& entry : dictionary) keys.push_back(entry.first);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
      if (dictionary.at(*key) == value) return *key;
    }
    return std::nullopt;
  }
};

class LinkedListExtensions {
 public:
  // Removes every node whose value satisfies `predicate`, in one pass from the first; the
  // next node is taken before the current one is tested.
  template <class T, class Pred>
  static void RemoveAll(std::list<T>& linkedList, Pred predicate) {
    for (auto node = linkedList.begin(); node != linkedList.end();) {
      const auto next = std::next(node);
      if (predicate(*node)) linkedList.erase(node);
      node = next;
    }
  }
};

namespace Ferrule {

class IEnumerableExtensions {
 public:
  template <class T>
  using JudgeDelegate = std::function<bool(const T&)>;
  template <class T1, class T2>
  using SelectorDelegate = std::function<T2(const T1&)>;
  template <class T>
  using CompareDelegate = std::function<std::int32_t(const T&, const T&)>;
  template <class T>
  using ToStringDelegate = std::function<std::string(const T&)>;

  // The elements for which `judger` holds, in order; all of them for an empty judger.
  template <class R, class T = RangeElement<R>>
  static std::vector<T> Select(const R& collection, const std::type_identity_t<JudgeDelegate<T>>& judger) {
    std::vector<T> out;
    for (const auto& element : collection) {
      if (!judger || judger(element)) out.push_back(element);
    }
    return out;
  }
  // `selector` of each element kept by `judger` (all for an empty judger).
  template <class R, class Selector, class T = RangeElement<R>,
            class T2 = std::remove_cvref_t<std::invoke_result_t<const Selector&, const T&>>>
  static std::vector<T2> Select(const R& collection, const std::type_identity_t<JudgeDelegate<T>>& judger,
                                const Selector& selector) {
    std::vector<T2> out;
    for (const auto& element : collection) {
      if (!judger || judger(element)) out.push_back(selector(element));
    }
    return out;
  }
  template <class R, class T = RangeElement<R>>
  static std::vector<T> ToListEx(const R& collection) {
    return std::vector<T>(std::begin(collection), std::end(collection));
  }
  template <class R, class T = RangeElement<R>>
  static std::vector<T> ToArrayEx(const R& collection) {
    return ToListEx(collection);
  }
  // The distinct elements; an empty set for an absent collection.
  template <class R, class T = RangeElement<R>>
  static std::unordered_set<T> ToHashSet(const R* collection) {
    if (collection == nullptr) return {};
    return std::unordered_set<T>(std::begin(*collection), std::end(*collection));
  }
  template <class R, class T = RangeElement<R>>
  static bool CheckContains(const R& collection, const std::type_identity_t<T>& e) {
    return IndexOfEx(collection, e) >= 0;
  }
  // The position of the first element equal to `element`; -1 when none is.
  template <class R, class T = RangeElement<R>>
  static std::int32_t IndexOfEx(const R& collection, const std::type_identity_t<T>& element) {
    std::int32_t index = 0;
    for (const auto& item : collection) {
      if (item == element) return index;
      ++index;
    }
    return -1;
  }
  // The position of the first element for which `condition` holds; -1 when none does or
  // `condition` is empty.
  template <class R, class T = RangeElement<R>>
  static std::int32_t IndexOfEx(const R& collection, const std::type_identity_t<JudgeDelegate<T>>& condition) {
    if (!condition) return -1;
    std::int32_t index = 0;
    for (const auto& item : collection) {
      if (condition(item)) return index;
      ++index;
    }
    return -1;
  }
  // "name = {\n", "\t<element>,\n" per element, "}"; an absent collection gives no lines.
  template <class R, class T = RangeElement<R>>
  static std::string ToStringEx(const R* collection, std::string_view name) {
    return ToStringEx<R, T>(collection, name, [](const T& element) { return BrindleCore::TextForm(element); });
  }
  template <class R, class T = RangeElement<R>>
  static std::string ToStringEx(const R* collection, std::string_view name,
                                const std::type_identity_t<ToStringDelegate<T>>& toString) {
    std::string out(name);
    out += " = {\n";
    if (collection != nullptr) {
      for (const auto& element : *collection) {
        out += '\t';
        out += toString(element);
        out += ",\n";
      }
    }
    out += '}';
    return out;
  }
};

class ListExtensions {
 public:
  // Appends every element of `him` to `self`, in order, and returns `self`.
  template <class T, class R>
  static std::vector<T>& Append(std::vector<T>& self, const R& him) {
    self.insert(self.end(), std::begin(him), std::end(him));
    return self;
  }
};

class DictionaryExtensions {
 public:
  // The value under `key`; `defval` when `dict` is absent or lacks `key`.
  template <class Map>
  static typename Map::mapped_type GetDefault(const Map* dict, const typename Map::key_type& key,
                                              typename Map::mapped_type defval) {
    if (dict == nullptr) return defval;
    const auto found = dict->find(key);
    return found != dict->end() ? found->second : defval;
  }
  // The value under `key`, or the empty value.
  template <class Map>
  static typename Map::mapped_type GetValue(const Map& dictionary, const typename Map::key_type& key) {
    return GetDefault(&dictionary, key, typename Map::mapped_type{});
  }
};

// Arrays as vectors: an absent array reads as an empty one.
class ArrayExtensions {
 public:
  template <class T>
  static std::vector<T> ToList(const std::vector<T>& array) {
    return std::vector<T>(array.begin(), array.end());
  }
  template <class T>
  static std::vector<T> Append(const std::vector<T>& array, std::type_identity_t<T> element) {
    std::vector<T> out(array.begin(), array.end());
    out.push_back(std::move(element));
    return out;
  }
  template <class T, class R>
  static std::vector<T> AppendEnumerable(const std::vector<T>& array, const R& collection) {
    std::vector<T> out(array.begin(), array.end());
    out.insert(out.end(), std::begin(collection), std::end(collection));
    return out;
  }
  // array[index] when 0 <= index < its length; `def` otherwise.
  template <class T>
  static T GetWithDefault(const std::vector<T>& array, std::int32_t index, std::type_identity_t<T> def) {
    if (index < 0 || static_cast<std::size_t>(index) >= array.size()) return def;
    return array[static_cast<std::size_t>(index)];
  }
};

}  // namespace Ferrule
