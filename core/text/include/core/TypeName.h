// The full type name of a C++ type in the form game code uses: namespaces joined by
// points ("BrindleCore.TimerManager"), or the bare class name for a class in no namespace.
// Any thread.
#pragma once

#include <string>
#include <typeinfo>

namespace BrindleCore {

// "BrindleCore::Device" -> "BrindleCore.Device". Template arguments keep C++ spelling.
std::string FullTypeName(const std::type_info& type);
// The class name without namespaces ("TimerManager").
std::string ShortTypeName(const std::type_info& type);

template <class T>
const std::string& FullTypeNameOf() {
  static const std::string name = FullTypeName(typeid(T));
  return name;
}

template <class T>
const std::string& ShortTypeNameOf() {
  static const std::string name = ShortTypeName(typeid(T));
  return name;
}

}  // namespace BrindleCore
