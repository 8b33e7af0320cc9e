// Short names for the column types a row may have (config/ConfigRow.h), as the game's
// column lists spell them. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace BrindleCore::Config::Columns {

using Int = std::int32_t;
using Float = float;
using Bool = bool;
using Text = std::optional<std::string>;
using IntList = std::optional<std::vector<std::int32_t>>;
using FloatList = std::optional<std::vector<float>>;
using TextList = std::optional<std::vector<std::string>>;

}  // namespace BrindleCore::Config::Columns
