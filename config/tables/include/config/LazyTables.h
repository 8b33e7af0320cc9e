// The lazy single-table loader: each table of a manager is read from its own file the first
// time it is asked for, and read again on each later request while it is absent. Main
// thread.
#pragma once

#include "config/ConfigErrors.h"
#include "config/TableReader.h"
#include "core/TypeName.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace BrindleCore::Config {

// A manager's identity, as LazyTables needs it:
//   using Rows = RowTypes<A, B, ...>;                  its tables, in the manager's order
//   static std::string Path(std::string_view table);  the resource path of a table's file
//   static constexpr bool kUseCache;                   whether the text loader may cache it
//   static void LogLoadError(const std::string& path); reports a missing or blank text
template <class Manager, class Rows = typename Manager::Rows>
class LazyTables;

template <class Manager, ConfigRow... Rows>
class LazyTables<Manager, RowTypes<Rows...>> {
 public:
  // The table of row type T (one of the manager's; checked when compiling), loaded first
  // when absent (tryLoad). Null while its file is missing or blank: each call tries again
  // and reports the failure again. Throws TableReadError when the text does not read.
  template <class T>
  Table<T> getConfig() {
    static_assert((std::is_same_v<T, Rows> || ...), "T is not a table of this manager");
    Load<T>();
    return std::get<Table<T>>(tables_);
  }

  // The same for the row type whose full type name (BrindleCore::FullTypeNameOf) is
  // `fullTypeName`, as a std::vector of its rows. Throws KeyNotFoundError naming it when
  // no table of the manager has that row type.
  std::shared_ptr<void> getConfig(std::string_view fullTypeName) {
    std::shared_ptr<void> found;
    const bool known = ((FullTypeNameOf<Rows>() == fullTypeName && (found = getConfig<Rows>(), true)) || ...);
    if (!known) throw KeyNotFoundError(fullTypeName);
    return found;
  }

  // Loads the table named `subModule` (a row type's table name) unless it is loaded.
  // Throws ArgumentOutOfRangeError with ParamName "subModule" when no table of the manager
  // has that name (an empty name included), TableReadError when the text does not read.
  void tryLoad(std::string_view subModule) {
    const bool known = ((Rows::TableName() == subModule && (Load<Rows>(), true)) || ...);
    if (!known) throw ArgumentOutOfRangeError("subModule", std::string(subModule));
  }

  // The table of row type T as it stands, without loading.
  template <class T>
  const Table<T>& Loaded() const {
    return std::get<Table<T>>(tables_);
  }

 private:
  template <class T>
  void Load() {
    Table<T>& table = std::get<Table<T>>(tables_);
    if (table != nullptr) return;
    table = LoadTable<T>(Manager::Path(T::TableName()), Manager::kUseCache, &Manager::LogLoadError);
  }

  std::tuple<Table<Rows>...> tables_;
};

}  // namespace BrindleCore::Config
