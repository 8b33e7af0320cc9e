/*
 * Formats an exception with its dynamic type name and finds the innermost of a nested chain by
 * recursive rethrowing.
 */
#include "ExceptionText.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace BrindleCore::Network::API::internal {

std::string FullExceptionText(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = 0;
  // __cxa_demangle returns malloc'ed memory, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                    std::free);
  const std::string type = status == 0 && demangled != nullptr ? demangled.get() : mangled;
  return type + ": " + error.what();
}

void WithInnermost(const std::exception& error, const std::function<void(const std::exception&)>& use) {
  try {
    std::rethrow_if_nested(error);
  } catch (const std::exception& inner) {
    // Runs inside the handler, which keeps `inner` alive until `use` returns.
    WithInnermost(inner, use);
    return;
  } catch (...) {
  }
  use(error);
}

}  // namespace BrindleCore::Network::API::internal
