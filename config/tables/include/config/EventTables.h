// The multi-table loader of the live events: every table of a manager from one JSON
// object, the remote configuration's when it holds every table, else the built-in file's.
// Main thread.
#pragma once

#include "config/TableReader.h"

#include <memory>
#include <optional>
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
  // Loads every table, ConfigFromRemote() becoming true first. A non-empty `configJson`
  // that reads as an object naming every table (CheckTable) gives them all. Otherwise (no
  // text, blank, "null", an object lacking a table, whatever its rows hold) the built-in
  // file gives them, a table it does not name being null, and ConfigFromRemote() becomes
  // false; when that file is missing or blank the failure is reported and nothing else
  // changes (ConfigFromRemote() stays true). Throws TableReadError, changing no table,
  // for a remote text that is no JSON object, for a remote object naming every table
  // whose rows do not all read, and for a built-in text that does not read (after
  // ConfigFromRemote() became false if that text is an object); the error names the first
  // failing table in the manager's order. Tables handed out earlier keep their rows.
  // Returns whether the tables were replaced.
  bool InitConfig(std::string_view configJson) {
    fromRemote_ = true;
    std::optional<TableReadError> failure;
    if (!configJson.empty()) {
      std::optional<TableSet<Rows...>> remote =
          ReadEachTable<Rows...>(configJson, Manager::Path() + " (remote)", failure);
      if (remote && CheckTable(*remote)) {
        if (failure) throw std::move(*failure);
        tables_ = std::move(remote->Tables());
        return true;
      }
    }
    const std::string path = Manager::Path();
    const std::shared_ptr<engine::TextAsset> text = LoadTableText(path, true);
    std::optional<TableSet<Rows...>> builtIn =
        text != nullptr ? ReadEachTable<Rows...>(text->Text(), path, failure) : std::nullopt;
    if (!builtIn) {
      Manager::LogLoadError(path);
      return false;
    }
    fromRemote_ = false;
    if (failure) throw std::move(*failure);
    tables_ = std::move(builtIn->Tables());
    return true;
  }

  // False before the first InitConfig; then as InitConfig says.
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
