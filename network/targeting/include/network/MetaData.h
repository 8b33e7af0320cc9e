// MetaData, the identity of one configuration module's data (versions and group), and
// CacheOperate, what a module's table read does to its pinned group. Plain values; any
// thread.
#pragma once

#include <cstdint>
#include <string>

namespace Quillmoor::ConfigHub {

struct MetaData {
  std::int32_t VersionIOS = 0;
  std::int32_t VersionAndroid = 0;  // the only version compared
  std::int32_t GroupId = 0;

  // "(ios<{0}> android<{1}> group<{2}>)".
  std::string ToString() const;
  bool operator==(const MetaData&) const = default;
};

enum class CacheOperate : std::int32_t {
  None = 0,
  UseCache = 1,     // pin the group in use now, unless a pin exists
  UpdateCache = 2,  // replace any pin with the server's current group and reload
};

}  // namespace Quillmoor::ConfigHub
