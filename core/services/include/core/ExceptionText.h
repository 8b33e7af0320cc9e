// The text of a caught exception as error logs, error callbacks and analytics reports show
// it: the exception's full type name in the game's form ("std.runtime_error") and its
// message; and the innermost exception of a nested chain. Any thread.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace BrindleCore {

// "std.runtime_error: disk full".
std::string ExceptionText(const std::exception& error);
// The same for a captured exception; "unknown exception" for one that is not a
// std::exception.
std::string ExceptionText(const std::exception_ptr& error);

// Calls `use` with the innermost exception nested in `error` (std::nested_exception
// chains), or with `error` itself when nothing is nested. A nested exception that is not
// a std::exception stops the walk at the last one that is.
void WithInnermost(const std::exception& error, const std::function<void(const std::exception&)>& use);

}  // namespace BrindleCore
