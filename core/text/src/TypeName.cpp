/*
 * Turns C++ type information into readable names, either in full with dots between the scopes or
 * cut down to the last part. NameStart finds where that last part begins, passing over any "::"
 * inside template arguments. IsMemberOf uses the same split to tell whether one type is declared
 * directly within another.
 */
#include "core/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace BrindleCore {
namespace {

std::string Demangle(const std::type_info& type) {
  int status = 0;
  // The demangled text comes from malloc, hence free as the deleter.
  std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(type.name());
}

// The position just after the last "::" that is not inside template arguments.
std::size_t NameStart(const std::string& name) {
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] == '<') ++depth;
    if (name[i] == '>') --depth;
    if (depth == 0 && name[i] == ':' && name[i + 1] == ':') start = i + 2;
  }
  return start;
}

}  // namespace

std::string FullTypeName(const std::type_info& type) {
  std::string name = Demangle(type);
  const std::size_t start = NameStart(name);
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Only separators before the last part change: "a::B<c::D>" becomes "a.B<c::D>".
    if (i < start && name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      out += '.';
      ++i;
    } else {
      out += name[i];
    }
  }
  return out;
}

std::string ShortTypeName(const std::type_info& type) {
  std::string name = Demangle(type);
  return name.substr(NameStart(name));
}

namespace internal {

bool IsMemberOf(const std::type_info& type, const std::type_info& enclosing) {
  const std::string name = Demangle(type);
  const std::string outer = Demangle(enclosing);
  // The 2 is the length of "::", so "a::B::C" is a member of "a::B" but "a::B::C::D" is not.
  return NameStart(name) == outer.size() + 2 && name.compare(0, outer.size(), outer) == 0;
}

}  // namespace internal

}  // namespace BrindleCore
