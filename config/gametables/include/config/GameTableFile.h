// The game logic's own tables (the store, the game-wide settings, the guides, the
// relaxation mode and the smaller features): one multi-table file per namespace,
// "Configs/Tables/<last part of the namespace>", each table under its table name, read
// whole by the table core's multi-table load. No manager holds them: the game logic loads
// a file when it needs it and owns what it got. Main thread.
#pragma once

#include "config/TableReader.h"
#include "core/TypeName.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace Quillmoor::Config {

// "Configs/Tables/<file>" ("Store" -> "Configs/Tables/Store").
std::string GameTablesPath(std::string_view file);

// One namespace's file and its tables, in the file's order. Derived names the file:
// `struct Tables : GameTableFile<Tables, A, B> { static constexpr std::string_view kFile = "Store"; };`
template <class Derived, BrindleCore::Config::ConfigRow... Rows>
struct GameTableFile {
  using Set = BrindleCore::Config::TableSet<Rows...>;

  static std::string Path() { return GameTablesPath(Derived::kFile); }

  // Every table of the file, through LoadTables: a table the file does not name is null.
  // Nullopt, logged ("Load " + path + " error!" through DebugUtil.LogError), when the file
  // is missing or blank. Throws TableReadError for a text that does not read (the first
  // failing table in the file's order named).
  static std::optional<Set> Load() { return BrindleCore::Config::LoadTables<Rows...>(Path()); }

  // The same, each table as its std::vector of rows, in the file's order.
  static std::optional<std::vector<std::shared_ptr<void>>> LoadErased() {
    std::optional<Set> set = Load();
    if (!set) return std::nullopt;
    return std::apply([](auto&... tables) { return std::vector<std::shared_ptr<void>>{tables...}; }, set->Tables());
  }

  // The full type names of its row types, in the file's order.
  static std::vector<std::string> FullNames() { return {BrindleCore::FullTypeNameOf<Rows>()...}; }
};

// A file of game tables as code that meets row types by name (the script host) sees it.
struct GameTableFileEntry {
  std::string_view file;                                         // "Store"
  std::string (*path)();                                         // "Configs/Tables/Store"
  std::vector<std::string> (*fullNames)();                       // its row types, in file order
  std::optional<std::vector<std::shared_ptr<void>>> (*load)();  // GameTableFile::LoadErased
};

// Every file of game tables, in the order the game's namespaces are listed.
std::span<const GameTableFileEntry> GameTableFiles();

// The table of the row type named `fullTypeName` (as TableCatalogue names it:
// "Quillmoor.Config.Store.StoreItem"), loaded from its file, as a std::vector of its rows:
// null when the file lacks it or is missing (logged). Throws KeyNotFoundError naming it
// when no file holds that row type, TableReadError when its file does not read.
std::shared_ptr<void> LoadGameTable(std::string_view fullTypeName);

}  // namespace Quillmoor::Config

