// The full text of a caught exception for error logs: its type name and its message.
// Any thread.
#pragma once

#include "core/TypeName.h"

#include <exception>
#include <string>

namespace BrindleCore::internal {

// "std.runtime_error: disk full"; for an exception of another kind, a fixed text.
inline std::string ExceptionText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return FullTypeName(typeid(e)) + ": " + e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace BrindleCore::internal
