// The packer's checks of one bundle's entries, against the engine's reading of them: every
// entry has an extension that an asset type loads and builds as the type it gives, and no
// two entries answer one name for one type (a load by that name would take one of them and
// hide the other). Any thread that packs; the engine's kinds table is filled before the
// first check.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tools {

// Appends an error per entry whose extension no asset type loads, per entry that does not
// build and per pair of entries that answer one name for one type; `bundleName` names the
// bundle in them.
void CheckBundleEntries(const std::string& bundleName, const std::vector<std::pair<std::string, std::string>>& entries,
                        std::vector<std::string>& errors);

}  // namespace tools
