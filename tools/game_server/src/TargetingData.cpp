/*
 * Holds the targeting answers of the game server: A/B tests and personas by player token, segment
 * modules and test groups by name. Setters replace entries, and the reply methods build a protocol
 * message from copies of what is stored, both under one mutex. LoadFixtureFile fills the same
 * tables from a JSON file; it checks the whole file into local maps first and merges them at the
 * end, so a file with an error changes nothing.
 */
#include "tools/TargetingData.h"

#include <boost/json.hpp>

#include <fstream>
#include <sstream>

namespace tools {
namespace {

namespace Protocol = BrindleCore::Network::API::Protocol;
namespace json = boost::json;

// A missing key counts as success and leaves `out` at the caller's default; false means the key is
// there with an unusable value. The parser yields int64 for numbers that fit it, so 3 takes the
// second branch, while -1, 4294967296 and 3.0 are refused.
bool ReadUint(const json::object& object, std::string_view key, std::uint32_t& out) {
  const auto* value = object.if_contains(key);
  if (value == nullptr) return true;
  if (value->is_uint64() && value->as_uint64() <= 0xffffffffULL) {
    out = static_cast<std::uint32_t>(value->as_uint64());
  } else if (value->is_int64() && value->as_int64() >= 0 && value->as_int64() <= 0xffffffffLL) {
    out = static_cast<std::uint32_t>(value->as_int64());
  } else {
    return false;
  }
  return true;
}

// Follows the same rule as ReadUint: an absent key keeps the default, and a value of another type
// is an error.
bool ReadText(const json::object& object, std::string_view key, std::string& out) {
  const auto* value = object.if_contains(key);
  if (value == nullptr) return true;
  if (!value->is_string()) return false;
  out = std::string(value->as_string());
  return true;
}

// Group ids are object keys in the file and so arrive as text. Ten digits is the length of
// 4294967295, and that limit keeps the sum far from overflowing 64 bits. "4294967296" passes the
// loop and fails the range test after it. Leading zeros are accepted, so "07" and "7" give the
// same id.
bool ParseGroupId(std::string_view text, std::uint32_t& out) {
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0xffffffffULL) return false;
  out = static_cast<std::uint32_t>(value);
  return true;
}

// Adds one module to the reply; the caller holds the mutex. The protobuf map's insert keeps an
// existing entry, so a module added twice keeps the values of its first call.
void AddModule(Protocol::SGetSegmentationConfig& reply, const std::string& name, std::uint32_t group,
               const SegmentModule& module, const SegmentationSwitches& switches) {
  const auto data = module.groups.find(group);
  // The group id is reported even when the module has no data for that group. The data and the
  // version can then be left out separately by the switches.
  reply.mutable_group_id_data()->insert({name, group});
  if (data == module.groups.end()) return;
  if (!switches.omitData.contains(name)) reply.mutable_config_data()->insert({name, data->second.json});
  if (!switches.omitVersion.contains(name)) {
    Protocol::ConfigVersionCode version;
    version.set_android_version(data->second.androidVersion);
    version.set_ios_version(data->second.iosVersion);
    reply.mutable_version_code()->insert({name, version});
  }
}

}  // namespace

// Replaces the player's whole set of tests; earlier tests missing from `tests` are gone
// afterwards.
void TargetingData::SetABTests(const std::string& token, std::map<std::string, ABTestAssignment> tests) {
  std::lock_guard lock(mutex_);
  abtests_[token] = std::move(tests);
}

void TargetingData::SetSegmentModule(const std::string& name, SegmentModule module) {
  std::lock_guard lock(mutex_);
  modules_[name] = std::move(module);
}

void TargetingData::ClearSegmentModules() {
  std::lock_guard lock(mutex_);
  modules_.clear();
}

void TargetingData::SetCampaignTypeCode(std::int32_t code) {
  std::lock_guard lock(mutex_);
  campaignTypeCode_ = code;
}

void TargetingData::SetSegmentationSwitches(SegmentationSwitches switches) {
  std::lock_guard lock(mutex_);
  switches_ = std::move(switches);
}

void TargetingData::SetAnswerWithoutPersonas(bool without) {
  std::lock_guard lock(mutex_);
  answerWithoutPersonas_ = without;
}

// Returns nothing for a player whose personas were never stored, which Personas cannot show
// because it answers such a player with an empty message.
std::optional<Protocol::Personas> TargetingData::PushedPersonas(const std::string& token) const {
  std::lock_guard lock(mutex_);
  const auto found = personas_.find(token);
  if (found == personas_.end()) return std::nullopt;
  return found->second;
}

void TargetingData::SetTestGroups(const std::string& group, std::vector<std::string> ids) {
  std::lock_guard lock(mutex_);
  testGroups_[group] = std::move(ids);
}

Protocol::SGetABTestConfig TargetingData::ABTests(const std::string& token) const {
  Protocol::SGetABTestConfig reply;
  std::lock_guard lock(mutex_);
  const auto found = abtests_.find(token);
  if (found == abtests_.end()) return reply;
  for (const auto& [key, test] : found->second) {
    Protocol::ABTestData data;
    data.set_group(test.group);
    data.set_payload(test.payload);
    reply.mutable_abtest_config()->insert({key, data});
  }
  return reply;
}

// A request has two forms. Without group ids, each known name in config_key is answered with the
// module's assigned group. With group ids, config_key is ignored and the requested groups are
// used: for a module assigned to group 2, a request for group 5 gets the data of 5, or no entry if
// the module has no group 5. Unknown names are skipped in both forms.
Protocol::SGetSegmentationConfig TargetingData::Segmentation(const Protocol::CGetSegmentationConfig& request) const {
  Protocol::SGetSegmentationConfig reply;
  std::lock_guard lock(mutex_);
  reply.set_campaign_type_code(campaignTypeCode_);
  if (request.config_group_id().empty()) {
    for (const std::string& name : request.config_key()) {
      const auto module = modules_.find(name);
      if (module != modules_.end()) AddModule(reply, name, module->second.assignedGroup, module->second, switches_);
    }
  } else {
    for (const auto& [name, group] : request.config_group_id()) {
      const auto module = modules_.find(name);
      if (module != modules_.end() && module->second.groups.contains(group)) {
        AddModule(reply, name, group, module->second, switches_);
      }
    }
  }
  // The extra module is added last and regardless of what was asked for. If the request has
  // already brought it in with another group, that earlier group id stays.
  if (!switches_.extraGuid.empty()) {
    const auto module = modules_.find(switches_.extraGuid);
    if (module != modules_.end()) {
      AddModule(reply, switches_.extraGuid, module->second.assignedGroup, module->second, switches_);
    }
  }
  return reply;
}

void TargetingData::StorePersonas(const std::string& token, const Protocol::CUpdatePersonas& request) {
  std::lock_guard lock(mutex_);
  personas_[token] = request.personas();
}

Protocol::SGetPersonas TargetingData::Personas(const std::string& token) const {
  Protocol::SGetPersonas reply;
  std::lock_guard lock(mutex_);
  // With this switch on, the personas field is left unset. Otherwise it is set for an unknown
  // player too, with an empty message, so a client can tell the two replies apart.
  if (answerWithoutPersonas_) return reply;
  const auto found = personas_.find(token);
  *reply.mutable_personas() = found == personas_.end() ? Protocol::Personas() : found->second;
  return reply;
}

Protocol::SGetTestGroups TargetingData::TestGroups(const std::string& group) const {
  Protocol::SGetTestGroups reply;
  std::lock_guard lock(mutex_);
  const auto found = testGroups_.find(group);
  if (found != testGroups_.end()) {
    for (const std::string& id : found->second) reply.add_group_ids(id);
  }
  return reply;
}

// Merges a fixture file into the tables and its client configurations into the caller's map;
// entries the file does not name are kept. On failure it returns false with `error` naming the
// file.
bool TargetingData::LoadFixtureFile(const std::filesystem::path& file,
                                    std::map<std::string, std::string>& clientConfigs, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read " + file.string();
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  boost::system::error_code code;
  const json::value root = json::parse(text.str(), code);
  const std::string where = file.string() + ": ";
  // The comma expression sets the error text first and then returns false; the checks below use
  // the same form.
  if (code || !root.is_object()) return error = where + "not a JSON object", false;
  const json::object& top = root.as_object();

  std::map<std::string, std::map<std::string, ABTestAssignment>> abtests;
  if (const auto* players = top.if_contains("abtests")) {
    if (!players->is_object()) return error = where + "\"abtests\" is not an object", false;
    for (const auto& player : players->as_object()) {
      if (!player.value().is_object()) return error = where + "the tests of a player are not an object", false;
      // The entry is created before its tests are read, so a player listed with an empty object
      // ends up with no tests, replacing earlier ones in the merge.
      auto& tests = abtests[std::string(player.key())];
      for (const auto& test : player.value().as_object()) {
        ABTestAssignment assignment;
        if (!test.value().is_object() || !ReadText(test.value().as_object(), "group", assignment.group) ||
            !ReadText(test.value().as_object(), "payload", assignment.payload)) {
          return error = where + "A/B test \"" + std::string(test.key()) + "\" is not {group, payload} text", false;
        }
        tests[std::string(test.key())] = std::move(assignment);
      }
    }
  }

  std::map<std::string, SegmentModule> modules;
  std::int32_t campaign = 0;
  if (const auto* segmentation = top.if_contains("segmentation")) {
    if (!segmentation->is_object()) return error = where + "\"segmentation\" is not an object", false;
    const json::object& seg = segmentation->as_object();
    if (const auto* value = seg.if_contains("campaignTypeCode")) {
      // The value must be written as an integer: 3 is accepted, while 3.0 is a double and is
      // refused. The range test makes the cast below exact.
      if (!value->is_int64() || value->as_int64() < INT32_MIN || value->as_int64() > INT32_MAX) {
        return error = where + "\"campaignTypeCode\" is not a 32-bit integer", false;
      }
      campaign = static_cast<std::int32_t>(value->as_int64());
    }
    if (const auto* list = seg.if_contains("modules")) {
      if (!list->is_object()) return error = where + "\"modules\" is not an object", false;
      for (const auto& entry : list->as_object()) {
        const std::string name(entry.key());
        if (!entry.value().is_object()) return error = where + "module \"" + name + "\" is not an object", false;
        const json::object& object = entry.value().as_object();
        SegmentModule module;
        // An absent "group" passes and keeps the default of SegmentModule; this error is for a
        // value that is present but wrong.
        if (!ReadUint(object, "group", module.assignedGroup)) {
          return error = where + "module \"" + name + "\" has no valid \"group\"", false;
        }
        if (const auto* groups = object.if_contains("groups")) {
          if (!groups->is_object()) return error = where + "the groups of \"" + name + "\" are not an object", false;
          for (const auto& group : groups->as_object()) {
            std::uint32_t id = 0;
            SegmentGroup data;
            if (!ParseGroupId(group.key(), id) || !group.value().is_object() ||
                !ReadText(group.value().as_object(), "json", data.json) ||
                !ReadUint(group.value().as_object(), "android", data.androidVersion) ||
                !ReadUint(group.value().as_object(), "ios", data.iosVersion)) {
              return error = where + "group \"" + std::string(group.key()) + "\" of \"" + name + "\" is malformed",
                     false;
            }
            // Two keys with the same number, such as "7" and "07", share one slot, and the later
            // one wins.
            module.groups[id] = std::move(data);
          }
        }
        // A module without "groups" is kept with none, so replies give its group id without data
        // or version.
        modules[name] = std::move(module);
      }
    }
  }

  std::map<std::string, std::vector<std::string>> testGroups;
  if (const auto* groups = top.if_contains("testGroups")) {
    if (!groups->is_object()) return error = where + "\"testGroups\" is not an object", false;
    for (const auto& group : groups->as_object()) {
      if (!group.value().is_array()) return error = where + "test group ids are not a list", false;
      auto& ids = testGroups[std::string(group.key())];
      for (const auto& id : group.value().as_array()) {
        if (!id.is_string()) return error = where + "a test group id is not text", false;
        ids.emplace_back(id.as_string());
      }
    }
  }

  std::map<std::string, std::string> configs;
  if (const auto* list = top.if_contains("clientConfigs")) {
    if (!list->is_object()) return error = where + "\"clientConfigs\" is not an object", false;
    for (const auto& config : list->as_object()) {
      if (!config.value().is_string()) return error = where + "a client configuration is not text", false;
      configs[std::string(config.key())] = std::string(config.value().as_string());
    }
  }

  // The lock is taken after the last check, so parsing does not hold up requests and a request
  // never sees half of a file.
  std::lock_guard lock(mutex_);
  for (auto& [token, tests] : abtests) abtests_[token] = std::move(tests);
  for (auto& [name, module] : modules) modules_[name] = std::move(module);
  // A file with a "segmentation" object but no "campaignTypeCode" sets the code to 0. Without that
  // object the earlier code stays.
  if (top.contains("segmentation")) campaignTypeCode_ = campaign;
  for (auto& [group, ids] : testGroups) testGroups_[group] = std::move(ids);
  for (auto& [route, json] : configs) clientConfigs[route] = std::move(json);
  return true;
}

}  // namespace tools
