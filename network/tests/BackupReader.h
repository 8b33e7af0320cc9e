// Reads the analytics backup from preferences as the next start restores it: the
// unacknowledged batches in the index's order, then the queue. Test-only.
#pragma once

#include "core/Base64.h"
#include "engine/Preferences.h"
#include "network/BIManager.h"

#include "bi.pb.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace networktest {

// An empty text adds nothing. MergeFrom appends repeated fields, so the order of the calls becomes
// the order of the events. A parse failure is reported under its key but does not stop the
// reading.
inline void AppendBackup(const engine::Preferences& prefs, std::string_view key,
                         BrindleCore::Network::API::Protocol::CSendEvents& into) {
  const std::string text = prefs.GetString(key);
  if (text.empty()) return;
  BrindleCore::Network::API::Protocol::CSendEvents part;
  const std::vector<std::uint8_t> bytes = BrindleCore::Base64Decode(text);
  EXPECT_TRUE(part.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) << key;
  into.MergeFrom(part);
}

inline BrindleCore::Network::API::Protocol::CSendEvents ReadBackup(const engine::Preferences& prefs) {
  using BrindleCore::Network::BI::BIManager;
  BrindleCore::Network::API::Protocol::CSendEvents backup;
  const std::string index = prefs.GetString(BIManager::LOCAL_BI_BATCHES_KEY);
  std::size_t at = 0;
  while (at < index.size()) {
    // A missing comma is clipped to the end of the index, so the last id is read too. For "3,7"
    // the pieces are "3" and "7", after which at is 4, past the size of 3, and the loop ends.
    const std::size_t comma = std::min(index.find(',', at), index.size());
    AppendBackup(prefs, std::string(BIManager::LOCAL_BI_BATCH_KEY_PREFIX) + index.substr(at, comma - at), backup);
    at = comma + 1;
  }
  AppendBackup(prefs, BIManager::LOCAL_BI_LOG_KEY, backup);
  return backup;
}

}  // namespace networktest
