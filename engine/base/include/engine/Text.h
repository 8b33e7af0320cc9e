// Small text helpers that the engine and the folders above it share. Plain functions;
// any thread.
#pragma once

#include <string_view>

namespace engine {

// `text` without its leading and trailing ASCII white space (space, \t, \n, \v, \f, \r).
constexpr std::string_view Trim(std::string_view text) {
  constexpr std::string_view kWhite = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(kWhite);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhite) - first + 1);
}

}  // namespace engine
