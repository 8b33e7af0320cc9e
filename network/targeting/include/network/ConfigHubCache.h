// The level-1 cache records of the configuration hub (one CacheModule per module: the data
// of every group it received, the group the server assigned last) with their JSON form,
// and ConfigHubData, what one segmentation reply brings. Main thread.
#pragma once

#include "network/MetaData.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace BrindleCore::Network::API::Protocol {
class SGetSegmentationConfig;
}

namespace Quillmoor::ConfigHub {

struct CacheGroup {
  ConfigHub::MetaData MetaData;
  std::string JsonData;

  // "{metadata} {json:\n<data> or nothing}".
  std::string ToString(bool withJson) const;
};

struct CacheModule {
  std::string Guid;
  // The group of the latest full reply taken over; 0 in an entry a second reply created.
  std::int32_t GroupIdSpecified = 0;
  std::map<std::int32_t, CacheGroup> Groups;

  // "[guid]\n" then each group's text + "\n".
  std::string ToString(bool withJson) const;
  // {"Guid":..,"GroupIdSpecified":n,"Groups":{"<id>":{"MetaData":{"VersionIOS":n,
  // "VersionAndroid":n,"GroupId":n},"JsonData":".."}}}
  std::string ToJson() const;
  // The record of a ToJson text; nullopt with `error` set for any other text (members
  // missing or of another type, numbers outside 32 bits, group keys that are not decimal).
  static std::optional<CacheModule> FromJson(std::string_view text, std::string& error);
};

// One segmentation reply as the hub reads it.
class ConfigHubData {
 public:
  explicit ConfigHubData(const BrindleCore::Network::API::Protocol::SGetSegmentationConfig& reply);

  // The JSON of `guid`, or "".
  std::string GetData(const std::string& guid) const;
  // The metadata of `guid` (it needs entries in both group_id_data and version_code, with a
  // group and versions of at most 2147483647; a module beyond that is logged and has none).
  std::optional<ConfigHub::MetaData> GetMetaData(const std::string& guid) const;

  std::map<std::string, std::string> jsonData;
  std::map<std::string, ConfigHub::MetaData> metaData;
};

}  // namespace Quillmoor::ConfigHub
