// The route table of the server API (APIConfig::APIEntries) and the route providers of the
// feature schemas: the marker classes whose Load() makes a schema's descriptor holder add
// its routes. Any thread; the table is built once, on the first touch.
#pragma once

#include "protocol/APIEntry.h"

namespace BrindleCore::Network::API {

// The route table. Its one-time initialisation runs on the first call of APIEntries()
// (from a first send, or from a feature descriptor holder adding its routes), and does,
// in order:
// 1. start from the empty map;
// 2. APIConfig::Load(): the core routes;
// 3. read the SDK setting API_Config_Class_Name (ConfigurationController);
// 4. empty: call Load() of every route provider of this library in declaration order
//    (AbtestAPIConfig, LeaderboardAPIConfig, PersonasAPIConfig); otherwise call Load() of
//    the provider named "BrindleCore.Network.API." + the setting, when there is one. A
//    name that matches no provider (Wardline2APIConfig among them: it belongs to the
//    game, not to this list) adds nothing and reports nothing.
// Other threads wait for the initialisation. A nested call of APIEntries() from inside it
// (a provider's holder adding its routes) returns the map at once, as built so far.
// An error raised inside any Load() ends the initialisation with that error, and every
// later call of APIEntries() raises it again.
class APIConfig {
 public:
  APIConfig() = default;

  // The process-wide route table, initialised on first use. Lives until the process ends.
  static APIEntryMap& APIEntries();

  // Adds the core routes, in their fixed order, one new APIEntry each. The route table's
  // initialisation calls it; a second call raises std::invalid_argument for the first
  // route (already present) and adds nothing.
  static void Load();
};

// Route providers. Each Load() builds its schema's descriptor (its holder in
// protocol/Reflection.h); building it adds the schema's routes, once per process. Calling
// Load() again has no further effect.
class AbtestAPIConfig : public APIConfig {
 public:
  AbtestAPIConfig() = default;
  static void Load();  // AbtestApiReflection: CGetABTestConfig
};

class LeaderboardAPIConfig : public APIConfig {
 public:
  LeaderboardAPIConfig() = default;
  static void Load();  // LeaderboardApiReflection: the seven leaderboard routes
};

class PersonasAPIConfig : public APIConfig {
 public:
  PersonasAPIConfig() = default;
  static void Load();  // PersonasApiReflection: CGetPersonas, CUpdatePersonas
};

// The game's provider. The route table never calls it; its Load() builds the game's
// analytics schema (Wardline2BiReflection), which fills the attribution tracking table
// instead of adding routes. Start-up is to call it before the first event the table
// is to route; until then the tracking table is empty.
class Wardline2APIConfig : public APIConfig {
 public:
  Wardline2APIConfig() = default;
  static void Load();
};

}  // namespace BrindleCore::Network::API
