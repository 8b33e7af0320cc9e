// The full type name of a C++ type in the form game code uses: namespaces joined by
// points ("BrindleCore.TimerManager"), or the bare class name for a class in no namespace.
// Any thread.
#pragma once

#include <string>
#include <type_traits>
#include <typeinfo>

namespace BrindleCore {

// "BrindleCore::Device" -> "BrindleCore.Device": every scope joined by a point, since a
// C++ name does not tell a namespace from an enclosing class. Template arguments keep C++
// spelling.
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

// A class nested in another class names that class with a member alias
// `using EnclosingClass = Outer;` (inherited from a base nested in the same class, it
// holds as well).
template <class T>
concept DeclaresEnclosingClass = std::is_class_v<typename T::EnclosingClass>;

namespace internal {
// Whether `type` is declared directly inside `enclosing`: its name is that of `enclosing`
// followed by "::" and its own class name.
bool IsMemberOf(const std::type_info& type, const std::type_info& enclosing);
}  // namespace internal

// The full type name in which a class nested in another class is joined to it by "+"
// ("Game.Config.ShopTable+Row", "A.Outer+Middle+Inner"); namespaces are joined by points as
// in FullTypeNameOf. A nested class is known as such only when it declares its
// EnclosingClass; otherwise its outer class reads as a namespace. An EnclosingClass that
// is not the class around T (an alias inherited from a base nested elsewhere) is ignored.
template <class T>
const std::string& NestedTypeNameOf() {
  static const std::string name = [] {
    if constexpr (DeclaresEnclosingClass<T>) {
      using Enclosing = typename T::EnclosingClass;
      // Checked first: each step then goes to a strictly shorter name, so a false alias
      // cannot make the names of two classes wait for each other.
      if (internal::IsMemberOf(typeid(T), typeid(Enclosing))) {
        return NestedTypeNameOf<Enclosing>() + "+" + ShortTypeName(typeid(T));
      }
    }
    return FullTypeName(typeid(T));
  }();
  return name;
}

}  // namespace BrindleCore
