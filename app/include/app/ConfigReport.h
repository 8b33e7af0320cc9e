// The client's --config-report: every configuration manager loaded as the game logic
// will load it (through the text loader the bundle session installed), with its source,
// its tables, their row counts and one row of each. Each manager is one entry of the table
// in ConfigReport.cpp. Main thread.
#pragma once

#include <iosfwd>

namespace app {

// Loads every manager and writes one line per manager ("config BattlePass3 (built-in):
// bpbase 1, bpreward 2, ...") and one per table that has a row (its first row as JSON).
// A manager whose load raises is reported with the error; the others still run.
void RunConfigReport(std::ostream& out);

}  // namespace app
