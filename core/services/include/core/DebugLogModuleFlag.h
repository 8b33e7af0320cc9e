// A tag naming the log module a class belongs to; a class carries one as a static member
// (static inline const DebugLogModuleFlag kLogModule{"Network"}). Nothing reads it. Any thread.
#pragma once

#include <string>
#include <utility>

namespace BrindleCore {

class DebugLogModuleFlag {
 public:
  explicit DebugLogModuleFlag(std::string moduleFlag) : ModuleFlag(std::move(moduleFlag)) {}

  std::string ModuleFlag;
};

}  // namespace BrindleCore
