/*
 * Holds tracking rows in the order they were added and finds them by a normalised event key. The
 * index maps a key to a position in the row list, and both change only under the exclusive lock;
 * lookups, counts and copies take the shared one.
 */
#include "protocol/TrackingTable.h"

#include "Registration.h"
#include "engine/Text.h"

#include <mutex>
#include <stdexcept>
#include <utility>

namespace BrindleCore::Network::BI {

TrackingTable& TrackingTable::Instance() {
  static TrackingTable table;
  return table;
}

std::string TrackingTable::NormaliseKey(std::string_view gameEvent) {
  std::string key;
  key.reserve(gameEvent.size());
  for (const char c : gameEvent) {
    if (c == '_') continue;
    key.push_back(engine::LowerAscii(c));
  }
  return key;
}

void TrackingTable::AddThirdPartyTrackingConfig(std::string_view gameEvent, ThirdPartyTrackingConfig config) {
  std::string key = NormaliseKey(gameEvent);
  std::unique_lock lock(mutex_);
  // PURCHASE_ITEM and purchaseItem both become purchaseitem, so the second to arrive throws here,
  // with index and rows unchanged.
  if (index_.contains(key)) {
    throw std::invalid_argument("a tracking row with the same key has already been added: " + key);
  }
  // Growing first means a failed allocation throws before the index gains an entry that points
  // past the last row.
  rows_.reserve(rows_.size() + 1);
  index_.emplace(std::move(key), rows_.size());
  rows_.push_back(std::move(config));
}

std::optional<ThirdPartyTrackingConfig> TrackingTable::GetThirdPartyTrackingConfig(
    std::string_view gameEvent) const {
  const std::string key = NormaliseKey(gameEvent);
  std::shared_lock lock(mutex_);
  const auto found = index_.find(key);
  if (found == index_.end()) return std::nullopt;
  // The copy is made while the lock is still held.
  return rows_[found->second];
}

std::size_t TrackingTable::Count() const {
  std::shared_lock lock(mutex_);
  return rows_.size();
}

std::vector<ThirdPartyTrackingConfig> TrackingTable::Rows() const {
  std::shared_lock lock(mutex_);
  return rows_;
}

void TrackingTable::ClearForTesting() {
  std::unique_lock lock(mutex_);
  index_.clear();
  rows_.clear();
}

}  // namespace BrindleCore::Network::BI

namespace BrindleCore::Network::API::internal {

void ResetTrackingTableForTesting() { BI::TrackingTable::Instance().ClearForTesting(); }

}  // namespace BrindleCore::Network::API::internal
