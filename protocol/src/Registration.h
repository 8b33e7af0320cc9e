// Route rows as constant data and the helper that adds them to the route table, the test
// resets of the process-wide state, and the game tracking registration; shared by the
// sources of protocol/. Any thread unless noted.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace BrindleCore::Network::API::internal {

// One APIEntry with every field given, under its request class name.
struct RouteRow {
  std::string_view key;
  std::string_view uri;
  std::string_view method;
  std::string_view scheme;
  std::int32_t timeout;
  bool gzip;
  bool ignoreAuth;
};

// Adds one new APIEntry per row to APIConfig::APIEntries(), in order (which initialises the
// route table first when it has not been). Throws std::invalid_argument at the first key
// already present; the rows before it stay added.
void AddRoutes(std::span<const RouteRow> rows);

// Test resets of the process-wide state behind each public type (ResetForTesting.h runs
// them all together).
void ResetRouteTableForTesting();
void ResetHoldersForTesting();
void ResetTrackingTableForTesting();

// Registers the game's attribution tracking rows with the tracking table; run by
// Wardline2BiReflection right after its descriptor is stored.
void RegisterGameTrackingTable();

}  // namespace BrindleCore::Network::API::internal
