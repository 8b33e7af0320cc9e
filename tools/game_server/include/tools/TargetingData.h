// What the local game server answers on the targeting routes: each player's A/B tests,
// the segmented configuration modules (per module the group assigned to every player, per
// group its JSON and versions) with a campaign type code and switches that bend the answer,
// the last personas record each player pushed, and the test-group mapping. Every method may
// be called from any thread (one mutex).
#pragma once

#include "abtest_api.pb.h"
#include "account.pb.h"
#include "personas_api.pb.h"
#include "remote_config.pb.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tools {

struct ABTestAssignment {
  std::string group;
  std::string payload;
};

// One group's data of a segmented configuration module.
struct SegmentGroup {
  std::string json;
  std::uint32_t androidVersion = 0;
  std::uint32_t iosVersion = 0;
};

struct SegmentModule {
  std::uint32_t assignedGroup = 0;           // the group every player is put in
  std::map<std::uint32_t, SegmentGroup> groups;
};

// Ways to bend a segmentation answer, for the client's edge cases.
struct SegmentationSwitches {
  std::set<std::string> omitVersion;  // modules answered without their version_code entry
  std::set<std::string> omitData;     // modules answered without their config_data entry
  // A module nobody asked for, answered with its assigned group (when it is known).
  std::string extraGuid;
};

class TargetingData {
 public:
  // --- A/B tests (CGetABTestConfig) ---
  // The tests of the player with login token `token`; a player without any gets an empty map.
  void SetABTests(const std::string& token, std::map<std::string, ABTestAssignment> tests);

  // --- segmentation (CGetSegmentationConfig) ---
  // By names: each known asked module with its assigned group, that group's data and
  // versions. By name and group (config_group_id not empty): each known asked module with
  // the asked group, when that group is known. Unknown names are left out. Both carry the
  // campaign type code.
  void SetSegmentModule(const std::string& name, SegmentModule module);
  void ClearSegmentModules();
  void SetCampaignTypeCode(std::int32_t code);
  void SetSegmentationSwitches(SegmentationSwitches switches);

  // --- personas (CGetPersonas, CUpdatePersonas) ---
  // CUpdatePersonas keeps the sent record per token; CGetPersonas answers the last one (an
  // empty record before any), or no record at all while `answerWithoutPersonas` is set.
  void SetAnswerWithoutPersonas(bool without);
  std::optional<BrindleCore::Network::API::Protocol::Personas> PushedPersonas(const std::string& token) const;

  // --- test groups (CGetTestGroups) ---
  // The ids the group `group` maps to (none when not set).
  void SetTestGroups(const std::string& group, std::vector<std::string> ids);

  // Reads a fixture file:
  //   {"abtests": {"<token>": {"<key>": {"group": "..", "payload": ".."}}},
  //    "segmentation": {"campaignTypeCode": n, "modules": {"<guid>": {"group": n,
  //        "groups": {"<n>": {"json": "..", "android": n, "ios": n}}}}},
  //    "testGroups": {"<group>": ["<id>", ...]},
  //    "clientConfigs": {"<route>": "<json text>"}}
  // (every member optional). Returns false with `error` set, changing nothing, when the file
  // cannot be read or has another shape. `clientConfigs` receives the client configurations.
  [[nodiscard]] bool LoadFixtureFile(const std::filesystem::path& file,
                                     std::map<std::string, std::string>& clientConfigs, std::string& error);

  // The route handlers' answers.
  BrindleCore::Network::API::Protocol::SGetABTestConfig ABTests(const std::string& token) const;
  BrindleCore::Network::API::Protocol::SGetSegmentationConfig Segmentation(
      const BrindleCore::Network::API::Protocol::CGetSegmentationConfig& request) const;
  void StorePersonas(const std::string& token, const BrindleCore::Network::API::Protocol::CUpdatePersonas& request);
  BrindleCore::Network::API::Protocol::SGetPersonas Personas(const std::string& token) const;
  BrindleCore::Network::API::Protocol::SGetTestGroups TestGroups(const std::string& group) const;

 private:
  mutable std::mutex mutex_;
  // Guarded by mutex_
  std::map<std::string, std::map<std::string, ABTestAssignment>> abtests_;
  std::map<std::string, SegmentModule> modules_;
  std::int32_t campaignTypeCode_ = 0;
  SegmentationSwitches switches_;
  bool answerWithoutPersonas_ = false;
  std::map<std::string, BrindleCore::Network::API::Protocol::Personas> personas_;
  std::map<std::string, std::vector<std::string>> testGroups_;
};

}  // namespace tools
