// The attribution tracking table: per event name, which outside analytics services
// (Adjust, Firebase, Facebook) receive the event and its Adjust token. The game's analytics
// schema holder fills it; the analytics manager reads it. Any thread (it has its own lock).
#pragma once

#include <cstddef>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace BrindleCore::Network::BI {

// One row. A new row has empty texts and every flag false.
class ThirdPartyTrackingConfig {
 public:
  std::string eventName;
  bool enableAdjust = false;
  bool enableFirebase = false;
  bool enableFacebook = false;
  // Six lower-case letters or digits; Adjust is only sent the event when it is not empty.
  std::string adjustEventToken;

  bool operator==(const ThirdPartyTrackingConfig&) const = default;
};

// Rows filed under a normalised key, so that a game event's schema name
// ("GAME_EVENT_PASS_1_10") and its display name ("GameEventPass110") find the same row.
// Rows are only ever added.
class TrackingTable {
 public:
  // The process-wide table. Filled by Protocol::Wardline2BiReflection when it is first
  // built (Wardline2APIConfig::Load()); empty before that.
  static TrackingTable& Instance();

  // The key of a name: every "_" removed, ASCII letters lower-cased.
  static std::string NormaliseKey(std::string_view gameEvent);

  TrackingTable() = default;
  TrackingTable(const TrackingTable&) = delete;
  TrackingTable& operator=(const TrackingTable&) = delete;

  // Files `config` under the key of `gameEvent`.
  // Throws std::invalid_argument naming the key when a row is already filed under it; the
  // table is then unchanged (the earlier row stays).
  void AddThirdPartyTrackingConfig(std::string_view gameEvent, ThirdPartyTrackingConfig config);

  // The row filed under the key of `gameEvent`, or nullopt.
  std::optional<ThirdPartyTrackingConfig> GetThirdPartyTrackingConfig(std::string_view gameEvent) const;

  std::size_t Count() const;
  // Every row, in the order added.
  std::vector<ThirdPartyTrackingConfig> Rows() const;

  // Empties the table. Tests only.
  void ClearForTesting();

 private:
  mutable std::shared_mutex mutex_;
  // Normalised key -> index into rows_. Guarded by mutex_
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<ThirdPartyTrackingConfig> rows_;  // Guarded by mutex_
};

}  // namespace BrindleCore::Network::BI
