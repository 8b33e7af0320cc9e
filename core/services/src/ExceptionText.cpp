/*
 * Describes exceptions as type name and message, and finds the innermost of a nested chain.
 */
#include "core/ExceptionText.h"

#include "core/TypeName.h"

#include <typeinfo>

namespace BrindleCore {

std::string ExceptionText(const std::exception& error) { return FullTypeName(typeid(error)) + ": " + error.what(); }

// `error` must not be null, as std::rethrow_exception requires.
std::string ExceptionText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return ExceptionText(e);
  } catch (...) {
    return "unknown exception";
  }
}

void WithInnermost(const std::exception& error, const std::function<void(const std::exception&)>& use) {
  try {
    std::rethrow_if_nested(error);
  } catch (const std::exception& inner) {
    // Recursing inside the handler keeps `inner` alive while `use` runs.
    WithInnermost(inner, use);
    return;
  } catch (...) {
  }
  use(error);
}

}  // namespace BrindleCore
