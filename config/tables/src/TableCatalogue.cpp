/*
 * Keeps one process-wide map from full type name to table entry, guarded by a mutex. Insert fills
 * it, and Find and All hand out pointers that callers use after the lock is released; this holds
 * because std::map nodes do not move and nothing here erases or overwrites an entry.
 */
#include "config/TableCatalogue.h"

#include <map>
#include <mutex>

namespace BrindleCore::Config {
namespace {

struct Catalogue {
  std::mutex mutex;
  std::map<std::string, TableEntry, std::less<>> entries;  // Guarded by mutex
};

// Made on first use: row types add themselves while the program starts.
Catalogue& TheCatalogue() {
  static Catalogue catalogue;
  return catalogue;
}

}  // namespace

void TableCatalogue::Insert(TableEntry entry) {
  Catalogue& catalogue = TheCatalogue();
  // Copied first, because the entry is moved from in the call that also needs the key.
  std::string key = entry.fullName;
  const std::lock_guard lock(catalogue.mutex);
  // A name already present keeps its first entry, so pointers handed out earlier still see the
  // same data.
  catalogue.entries.try_emplace(std::move(key), std::move(entry));
}

const TableEntry* TableCatalogue::Find(std::string_view fullName) {
  Catalogue& catalogue = TheCatalogue();
  const std::lock_guard lock(catalogue.mutex);
  const auto found = catalogue.entries.find(fullName);
  return found != catalogue.entries.end() ? &found->second : nullptr;
}

std::vector<const TableEntry*> TableCatalogue::All() {
  Catalogue& catalogue = TheCatalogue();
  const std::lock_guard lock(catalogue.mutex);
  std::vector<const TableEntry*> all;
  all.reserve(catalogue.entries.size());
  for (const auto& [name, entry] : catalogue.entries) all.push_back(&entry);
  return all;
}

}  // namespace BrindleCore::Config
