// The multi-table loader of the live events: every table of a manager from one JSON
// object, the remote configuration's when it holds every table, else the built-in file's.
// Main thread.
#pragma once

#include "config/TableReader.h"

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace BrindleCore::Config {

// A manager's identity, as EventTables needs it:
//   using Rows = RowTypes<A, B, ...>;                  its tables, in the manager's order
//   static std::string Path();                         the resource path of its built-in file
//   static void LogLoadError(const std::string& path); reports a missing or blank text
template <class Manager, class Rows = typename Manager::Rows>
class EventTables;

template <class Manager, ConfigRow... Rows>
class EventTables<Manager, RowTypes<Rows...>> {
 public:
  // Loads every table. A non-empty `configJson` that reads as an object naming every
  // table (CheckTable) gives them all, and ConfigFromRemote() becomes true. Otherwise the
  // built-in file gives them, a table it does not name being null, and ConfigFromRemote()
  // becomes false; when that file is missing or blank the failure is reported and nothing
  // changes. Throws TableReadError when the remote or the built-in text does not read;
  // nothing changes then either. Tables handed out earlier keep their rows.
  void InitConfig(std::string_view configJson) {
    if (!configJson.empty()) {
      std::optional<TableSet<Rows...>> remote = ReadTables<Rows...>(configJson, Manager::Path() + " (remote)");
      if (remote && CheckTable(*remote)) {
        tables_ = std::move(remote->Tables());
        fromRemote_ = true;
        return;
      }
    }
    std::optional<TableSet<Rows...>> builtIn = LoadTables<Rows...>(Manager::Path(), true, &Manager::LogLoadError);
    if (!builtIn) return;
    tables_ = std::move(builtIn->Tables());
    fromRemote_ = false;
  }

  // Whether the tables came from the remote configuration in the last load that gave any.
  bool ConfigFromRemote() const { return fromRemote_; }

  // The table of row type T (one of the manager's; checked when compiling).
  template <class T>
  const Table<T>& Get() const {
    static_assert((std::is_same_v<T, Rows> || ...), "T is not a table of this manager");
    return std::get<Table<T>>(tables_);
  }

 private:
  std::tuple<Table<Rows>...> tables_;
  bool fromRemote_ = false;
};

}  // namespace BrindleCore::Config
