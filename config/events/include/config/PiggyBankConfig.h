// The tables of the piggy bank and their manager. Main thread.
#pragma once

#include "config/ConfigRow.h"
#include "config/EventColumns.h"
#include "config/LiveEventConfig.h"

#include <string_view>
#include <tuple>

namespace Quillmoor::Config::PiggyBank {

using BrindleCore::Config::Table;

#define BRINDLE_PIGGYBANK_BASE_COLUMNS(C) \
  C(Columns::Int, Id)                     \
  C(Columns::Int, ShopId)                 \
  C(Columns::Int, LowerLimit)             \
  C(Columns::Int, UpLimit)                \
  C(Columns::Int, WinGem)                 \
  C(Columns::Int, FailGem)                \
  C(Columns::Int, ResetID)
BRINDLE_CONFIG_ROW(Base, BRINDLE_PIGGYBANK_BASE_COLUMNS);

// Fills "base" in that order.
class PiggyBankConfigManager : public BrindleCore::Config::LiveEventConfig<PiggyBankConfigManager, Base> {
 public:
  static constexpr std::string_view kEvent = "PiggyBank";
  // The manager, made on first use and kept for the process.
  static PiggyBankConfigManager& Instance();

  Table<Base> BaseList;

 private:
  friend LiveEventConfig;
  auto Lists() { return std::tie(BaseList); }
};

}  // namespace Quillmoor::Config::PiggyBank
