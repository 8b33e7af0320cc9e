// Short names for the column types of the live-event and activity tables, as their column
// lists spell them. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Quillmoor::Config::Columns {

using Int = std::int32_t;
using Float = float;
using Bool = bool;
using Text = std::optional<std::string>;
using IntList = std::optional<std::vector<std::int32_t>>;
using TextList = std::optional<std::vector<std::string>>;

}  // namespace Quillmoor::Config::Columns
