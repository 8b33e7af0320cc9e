// The column types as the game tables' column lists spell them (`Col::Int`, ...). Any
// thread.
#pragma once

#include "config/ColumnTypes.h"

namespace Quillmoor::Config {

namespace Col = BrindleCore::Config::Columns;

}  // namespace Quillmoor::Config
