// The column types of the segmented modules' rows. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace Quillmoor::ConfigHub::Columns {

using Int = std::int32_t;
using Float = float;
using Bool = bool;
using IntList = std::optional<std::vector<std::int32_t>>;

}  // namespace Quillmoor::ConfigHub::Columns
