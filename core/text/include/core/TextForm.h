// The text form of one element as the collection dumps and joins write it (Utils::ArrayToString,
// the extensions' ToStringEx): texts as they stand, numbers and dates as the formatter writes
// them by default, and nothing for an element without a value. Pure; any thread.
#pragma once

#include "core/Format.h"

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace BrindleCore {

namespace textform_detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace textform_detail

template <class T>
std::string TextForm(const T& value) {
  if constexpr (textform_detail::IsOptional<T>::value) {
    return value.has_value() ? TextForm(*value) : std::string();
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else {
    return ToString(FormatArg(value));
  }
}

}  // namespace BrindleCore
