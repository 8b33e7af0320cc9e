/*
 * Writes one failed parse as two hub log lines, the fixed text first and the reason second.
 */
#include "config/SegmentedTables.h"

#include "network/ConfigHubUtil.h"

#include <string>

namespace BrindleCore::Config::internal {

void LogParseError(std::string_view reason) {
  Quillmoor::ConfigHub::ConfigHubUtil::E("Error when parse json:{e}");
  Quillmoor::ConfigHub::ConfigHubUtil::L(std::string(reason));
}

}  // namespace BrindleCore::Config::internal
