// One server route (APIEntry) and the process-wide map of routes keyed by request class
// name (APIEntryMap) that the route table owns. The map may be used from any thread: it
// takes a reader-writer lock of its own, since a schema holder may add its routes on
// whichever thread first builds its descriptor while the main thread reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace BrindleCore::Network::API {

// How one request travels. Every call is an HTTP POST to the server URL followed by `uri`;
// the verb in `method` goes in the header "x-method". A `scheme` of "ws" or "wss" sends
// the request over the push channel while it is connected; it never enters the URL. The
// effective time-out is the larger of `timeout` and the configured API time-out. With
// `gzip`, a body of 1025 bytes or more is compressed. With `ignoreAuth`, the request goes
// out whatever the login state; otherwise it needs a logged-in account.
class APIEntry {
 public:
  std::string uri = "/";
  std::string method = "POST";
  std::string scheme = "https";
  std::int32_t timeout = 10;  // seconds
  bool gzip = false;
  bool ignoreAuth = false;

  bool operator==(const APIEntry&) const = default;
};

// Request class name without namespace ("CGetPersonas") -> route. Entries are only ever
// added: never replaced, never removed. Keys keep the order in which they were added.
class APIEntryMap {
 public:
  APIEntryMap() = default;
  APIEntryMap(const APIEntryMap&) = delete;
  APIEntryMap& operator=(const APIEntryMap&) = delete;

  // Stores `entry` under `key`.
  // Throws std::invalid_argument naming the key when it is already present; the map is
  // then unchanged (the earlier entry stays).
  void Add(std::string key, APIEntry entry);

  bool ContainsKey(std::string_view key) const;
  // Copies the entry under `key` into `entry` and returns true; returns false and leaves
  // `entry` alone when there is none.
  bool TryGetValue(std::string_view key, APIEntry& entry) const;

  std::size_t Count() const;
  // Every key, in the order added.
  std::vector<std::string> Keys() const;

  // Empties the map. Tests only (the route table is never emptied in the app).
  void ClearForTesting();

 private:
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };

  mutable std::shared_mutex mutex_;
  // Guarded by mutex_
  std::unordered_map<std::string, APIEntry, KeyHash, std::equal_to<>> entries_;
  std::vector<std::string> order_;  // Guarded by mutex_
};

}  // namespace BrindleCore::Network::API
