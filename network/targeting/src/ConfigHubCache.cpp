/*
 * Turns a module's cached configuration groups into JSON text and back, and sorts a server reply
 * into configuration text and metadata per module guid. ToJson and FromJson are a pair: the names
 * and value types one writes are the ones the other demands, so they have to change together.
 * FromJson takes nothing in part; the first missing or ill-typed value ends it with a reason in
 * error. ConfigHubData copies what it needs from the reply, so it can be kept after the reply is
 * gone.
 */
#include "network/ConfigHubCache.h"

#include "network/ConfigHubUtil.h"

#include "remote_config.pb.h"

#include <boost/json.hpp>

#include <limits>

namespace Quillmoor::ConfigHub {
namespace {

namespace json = boost::json;

// A value counts only when it is stored as an integer, so 3.0 is refused even though is_number
// accepts it. On failure out keeps its old value.
bool ReadInt(const json::object& object, std::string_view key, std::int32_t& out) {
  const auto* value = object.if_contains(key);
  if (value == nullptr || !value->is_number()) return false;
  std::int64_t number = 0;
  if (value->is_int64()) {
    number = value->as_int64();
  } else if (value->is_uint64() && value->as_uint64() <= static_cast<std::uint64_t>(INT32_MAX)) {
    number = static_cast<std::int64_t>(value->as_uint64());
  } else {
    return false;
  }
  // The range is checked on the 64-bit value, before the cast: 2147483648 is refused here, where a
  // cast first would have turned it into -2147483648.
  if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  out = static_cast<std::int32_t>(number);
  return true;
}

bool ParseGroupKey(std::string_view text, std::int32_t& out) {
  // Eleven characters fit the longest valid key, "-2147483648". The cap also keeps the sum below
  // at 99999999999 or less, far inside 64 bits, so the loop needs no overflow check.
  if (text.empty() || text.size() > 11) return false;
  std::size_t at = 0;
  const bool negative = text[0] == '-';
  if (negative) ++at;
  // A lone "-" has no digits and would otherwise come out as 0.
  if (at == text.size()) return false;
  std::int64_t value = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') return false;
    value = value * 10 + (text[at] - '0');
  }
  if (negative) value = -value;
  // Checked after the sign is applied, because the range is lopsided: "-2147483648" passes and
  // "2147483648" does not.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  out = static_cast<std::int32_t>(value);
  return true;
}

}  // namespace

std::string MetaData::ToString() const {
  return "(ios<" + std::to_string(VersionIOS) + "> android<" + std::to_string(VersionAndroid) + "> group<" +
         std::to_string(GroupId) + ">)";
}

std::string CacheGroup::ToString(bool withJson) const {
  return MetaData.ToString() + " " + (withJson ? "json:\n" + JsonData : std::string());
}

std::string CacheModule::ToString(bool withJson) const {
  std::string text = "[" + Guid + "]\n";
  for (const auto& [id, group] : Groups) text += group.ToString(withJson) + "\n";
  return text;
}

// Group ids become text because JSON object keys are strings; ParseGroupKey turns them back.
// JsonData is stored as one string and not as a nested object, so FromJson does not look inside
// it.
std::string CacheModule::ToJson() const {
  json::object groups;
  for (const auto& [id, group] : Groups) {
    json::object meta;
    meta["VersionIOS"] = group.MetaData.VersionIOS;
    meta["VersionAndroid"] = group.MetaData.VersionAndroid;
    meta["GroupId"] = group.MetaData.GroupId;
    json::object entry;
    entry["MetaData"] = std::move(meta);
    entry["JsonData"] = group.JsonData;
    groups[std::to_string(id)] = std::move(entry);
  }
  json::object root;
  root["Guid"] = Guid;
  root["GroupIdSpecified"] = GroupIdSpecified;
  root["Groups"] = std::move(groups);
  return json::serialize(root);
}

std::optional<CacheModule> CacheModule::FromJson(std::string_view text, std::string& error) {
  boost::system::error_code code;
  // With an error code passed in, parse reports malformed text through it and does not throw.
  const json::value root = json::parse(text, code);
  if (code || !root.is_object()) {
    error = "not a JSON object";
    return std::nullopt;
  }
  const json::object& object = root.as_object();
  CacheModule module;
  const auto* guid = object.if_contains("Guid");
  // The comma sets error first and then yields the empty optional that is returned; the checks
  // below use the same form.
  if (guid == nullptr || !guid->is_string()) return error = "no \"Guid\" text", std::nullopt;
  module.Guid = std::string(guid->as_string());
  if (!ReadInt(object, "GroupIdSpecified", module.GroupIdSpecified)) {
    return error = "no 32-bit \"GroupIdSpecified\"", std::nullopt;
  }
  const auto* groups = object.if_contains("Groups");
  if (groups == nullptr || !groups->is_object()) return error = "no \"Groups\" object", std::nullopt;
  for (const auto& entry : groups->as_object()) {
    std::int32_t id = 0;
    if (!ParseGroupKey(entry.key(), id)) return error = "a group key is not a decimal number", std::nullopt;
    if (!entry.value().is_object()) return error = "a group is not an object", std::nullopt;
    const json::object& group = entry.value().as_object();
    const auto* meta = group.if_contains("MetaData");
    const auto* data = group.if_contains("JsonData");
    if (meta == nullptr || !meta->is_object() || data == nullptr || !data->is_string()) {
      return error = "a group lacks \"MetaData\" or \"JsonData\"", std::nullopt;
    }
    CacheGroup cached;
    if (!ReadInt(meta->as_object(), "VersionIOS", cached.MetaData.VersionIOS) ||
        !ReadInt(meta->as_object(), "VersionAndroid", cached.MetaData.VersionAndroid) ||
        !ReadInt(meta->as_object(), "GroupId", cached.MetaData.GroupId)) {
      return error = "a group's metadata is not three 32-bit numbers", std::nullopt;
    }
    cached.JsonData = std::string(data->as_string());
    // Keys meet here as numbers, so "7" and "07" name the same group and the later one replaces
    // the earlier.
    module.Groups[id] = std::move(cached);
  }
  return module;
}

ConfigHubData::ConfigHubData(const BrindleCore::Network::API::Protocol::SGetSegmentationConfig& reply) {
  for (const auto& [guid, text] : reply.config_data()) jsonData[guid] = text;
  constexpr std::uint32_t kMax = std::numeric_limits<std::int32_t>::max();
  for (const auto& [guid, group] : reply.group_id_data()) {
    const auto version = reply.version_code().find(guid);
    // A guid without a version entry gets no metadata. The hub's take-over walks metaData, so the
    // JSON of such a guid is not taken over.
    if (version == reply.version_code().end()) continue;
    const std::uint32_t android = version->second.android_version();
    const std::uint32_t ios = version->second.ios_version();
    // The wire carries unsigned numbers; a module's group and versions are signed (a group
    // below 0 means "none"), so a value above their range is refused, never wrapped.
    if (group > kMax || android > kMax || ios > kMax) {
      ConfigHubUtil::E("the reply's metadata of " + guid + " (group " + std::to_string(group) + ", android " +
                       std::to_string(android) + ", ios " + std::to_string(ios) + ") is beyond " +
                       std::to_string(kMax) + "; not taken over");
      continue;
    }
    ConfigHub::MetaData meta;
    meta.GroupId = static_cast<std::int32_t>(group);
    meta.VersionAndroid = static_cast<std::int32_t>(android);
    meta.VersionIOS = static_cast<std::int32_t>(ios);
    metaData[guid] = meta;
  }
}

// An unknown guid gives empty text, which cacheUpdate refuses in the same way as an empty
// configuration.
std::string ConfigHubData::GetData(const std::string& guid) const {
  const auto found = jsonData.find(guid);
  return found == jsonData.end() ? std::string() : found->second;
}

std::optional<MetaData> ConfigHubData::GetMetaData(const std::string& guid) const {
  const auto found = metaData.find(guid);
  if (found == metaData.end()) return std::nullopt;
  return found->second;
}

}  // namespace Quillmoor::ConfigHub
