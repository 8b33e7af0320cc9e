// The tables of the win streak and their manager. Main thread.
#pragma once

#include "config/ConfigRow.h"
#include "config/EventColumns.h"
#include "config/LiveEventConfig.h"

#include <string_view>
#include <tuple>

namespace Quillmoor::Config::WinStreak {

using BrindleCore::Config::Table;

#define BRINDLE_WINSTREAK_BASE_COLUMNS(C) \
  C(Columns::Int, Id)                     \
  C(Columns::Int, ItemID)                 \
  C(Columns::Int, Weight)                 \
  C(Columns::Int, WinStreakCount)
BRINDLE_CONFIG_ROW(Base, BRINDLE_WINSTREAK_BASE_COLUMNS);

// Fills "base" in that order.
class WinStreakConfigManager : public BrindleCore::Config::LiveEventConfig<WinStreakConfigManager, Base> {
 public:
  static constexpr std::string_view kEvent = "WinStreak";
  // The manager, made on first use and kept for the process.
  static WinStreakConfigManager& Instance();

  Table<Base> BaseList;

 private:
  friend LiveEventConfig;
  auto Lists() { return std::tie(BaseList); }
};

}  // namespace Quillmoor::Config::WinStreak
