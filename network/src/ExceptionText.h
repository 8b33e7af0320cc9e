// Text forms of exceptions for error callbacks and analytics: the full text of an
// exception and the innermost of a chain of nested ones. Any thread.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace BrindleCore::Network::API::internal {

// "<type>: <message>", the type demangled ("std::runtime_error: bad input").
std::string FullExceptionText(const std::exception& error);

// Calls `use` with the innermost exception nested in `error` (std::nested_exception
// chains), or with `error` itself when nothing is nested. A nested exception that is not
// a std::exception stops the walk at the last one that is.
void WithInnermost(const std::exception& error, const std::function<void(const std::exception&)>& use);

}  // namespace BrindleCore::Network::API::internal
