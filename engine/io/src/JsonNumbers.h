// Reading fixed-length number arrays ("rect": [x, y, w, h]) from the JSON of the asset kinds.
#pragma once

#include <boost/json.hpp>

#include <cmath>
#include <cstddef>
#include <limits>

namespace engine::internal {

// Reads `count` numbers of the array member `key` into `out`; true when the member is
// missing (out keeps its values) or is an array of exactly `count` finite numbers no larger
// than `maxMagnitude`.
inline bool ReadNumberArray(const boost::json::object& object, const char* key, float* out, std::size_t count,
                            double maxMagnitude = std::numeric_limits<double>::infinity()) {
  const boost::json::value* value = object.if_contains(key);
  if (value == nullptr) return true;
  if (!value->is_array() || value->get_array().size() != count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const boost::json::value& item = value->get_array()[i];
    if (!item.is_number()) return false;
    const double number = item.to_number<double>();
    if (!std::isfinite(number) || std::fabs(number) > maxMagnitude) return false;
    out[i] = static_cast<float>(number);
  }
  return true;
}

}  // namespace engine::internal
