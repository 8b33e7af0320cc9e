// The log framing the plug-in classes write through: each text between a head and a tail of
// asterisks, logged at the matching level. The hub SDK offers the same calls
// (SDK::FormatDebug, ...); the classes below the hub write through SDKLog. Any thread.
#pragma once

#include "core/DebugUtil.h"

#include <string>
#include <string_view>

namespace Ferrule {

class SDKLog {
 public:
  // Each frames `format` between a head (two lines of 49 asterisks and the label line
  // "      [Ferrule log]      ", "... warning ...", "... error ...") and a tail (a line
  // feed and two lines of 49 asterisks) and logs it with `args` through DebugUtil at the
  // matching level.
  template <class... Args>
  static void FormatDebug(std::string_view format, const Args&... args) {
    BrindleCore::DebugUtil::Log(Frame(format, "      [Ferrule log]      "), args...);
  }
  template <class... Args>
  static void FormatWarning(std::string_view format, const Args&... args) {
    BrindleCore::DebugUtil::LogWarning(Frame(format, "      [Ferrule warning]      "), args...);
  }
  template <class... Args>
  static void FormatError(std::string_view format, const Args&... args) {
    BrindleCore::DebugUtil::LogError(Frame(format, "      [Ferrule error]      "), args...);
  }
  // The framed format text.
  static std::string Frame(std::string_view format, std::string_view label);
};

}  // namespace Ferrule
