// The configuration table loader: reads a table (a JSON list of rows) as a typed list,
// the table named after its row type, from the text resources or, in a development build,
// from a folder of loose JSON files. Main thread only.
#pragma once

#include "core/Manager.h"
#include "core/TableBase.h"
#include "core/TypeName.h"
#include "engine/Fields.h"
#include "engine/Json.h"
#include "engine/Resources.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace BrindleCore::Config {

// A table text that cannot be read into its rows. The message names the table and, where
// the fault lies inside a row, the row's index:
// "table 'game.config.reward', row 2: id: expected an integer".
class TableReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace internal {
// The table text without a leading UTF-8 byte order mark, and whether it is the object form
// {"v":[...]}: its first character after white space is "{" (otherwise it is read as the
// list of rows itself, as if wrapped in {"v":...}).
struct TableText {
  std::string_view json;
  bool objectForm = false;
  bool null = false;  // the text is JSON null: no rows, as {"v":null}
};
TableText TableDocument(std::string_view json);
// Turns the reader's error ("v[2].id: ...") into the table's error naming the table and
// the row.
[[noreturn]] void ThrowTableReadError(const std::string& tableName, const std::string& readerError);
}  // namespace internal

class TableManager : public Manager<TableManager> {
 public:
  // The shape a table text is read as: an object whose member "v" holds the rows.
  template <class T>
  struct WrapperList {
    std::vector<T> v;

    static const engine::RecordType& Fields() {
      static const engine::RecordType type =
          engine::Record<WrapperList>("WrapperList", {engine::Field<&WrapperList::v>("v")});
      return type;
    }
  };

  // Tables are then looked up under the resource folder `path`, and, in a development
  // build, in the folder "TestConfig" of the persistent data folder when it exists.
  void InitLocation(const std::string& path);

  // All rows of T's table from the configured location; empty when there is no such table.
  // Throws TableReadError when the text is malformed or does not fit T's fields (no rows
  // are returned then), and std::filesystem::filesystem_error when the development folder
  // is in use and holds no file for the table (the resource is not tried).
  template <class T>
  std::vector<T> GetTable() {
    return RowsOf<T>(FindText(TableName<T>(), _testConfigPath, _tableLocation));
  }

  // The same from `tableLocation`, which serves as both the resource folder and the
  // development folder.
  template <class T>
  std::vector<T> GetTable(const std::string& tableLocation) {
    return RowsOf<T>(GetTextAsset<T>(tableLocation));
  }

  // The first row of T's table (configured location) whose GetID() is `index`, or nullopt.
  // Reads the whole table on every call; fails as GetTable does.
  template <class T>
  requires std::derived_from<T, TableBase> std::optional<T> GetTableByID(std::int32_t index) {
    std::vector<T> rows = GetTable<T>();
    for (T& row : rows) {
      if (row.GetID() == index) return std::move(row);
    }
    return std::nullopt;
  }

  // The text of the table of row type T in `tableLocation`, or null when there is none.
  // Fails with std::filesystem::filesystem_error as GetTable does.
  template <class T>
  std::shared_ptr<engine::TextAsset> GetTextAsset(const std::string& tableLocation) {
    return FindText(TableName<T>(), tableLocation, tableLocation);
  }

  // The rows held by a table text: a list of rows, or an object with the list under "v"
  // (an object without "v" holds no rows). A leading byte order mark and white space are
  // skipped before the form is told. Throws TableReadError as GetTable does.
  template <class T>
  static std::vector<T> DeSerialize(std::string_view json) {
    const internal::TableText text = internal::TableDocument(json);
    WrapperList<T> table;
    if (text.objectForm) {
      if (engine::Status result = engine::ReadJson(text.json, table); !result) {
        internal::ThrowTableReadError(TableName<T>(), result.Message());
      }
    } else if (!text.null) {
      // The list form is read straight into the rows (wrapping it would copy the whole
      // text); its errors are named as if read inside the wrapper.
      if (engine::Status result = engine::ReadJson(text.json, table.v); !result) {
        internal::ThrowTableReadError(TableName<T>(),
                                      (result.Message().starts_with('[') ? "v" : "v: ") + result.Message());
      }
    }
    return std::move(table.v);
  }

  // The table name of row type T: its full name ("Game.Config.RewardTable"; a row class
  // nested in another class, which says so with `using EnclosingClass = Outer;`, is joined
  // to it by "+": "Game.Config.ShopTable+Row"), lower-cased, with every "table" removed
  // ("game.config.reward", "game.config.shop+row").
  template <class T>
  static std::string TableName() {
    return TableName(NestedTypeNameOf<T>());
  }
  // The same rule applied to a full type name.
  static std::string TableName(std::string_view fullTypeName);

 private:
  template <class T>
  static std::vector<T> RowsOf(const std::shared_ptr<engine::TextAsset>& text) {
    if (text == nullptr) return {};
    return DeSerialize<T>(text->Text());
  }

  // The text of the table `name`: from the development folder `overrideFolder` when this
  // is a development build and the folder exists, else the text resource under
  // `resourceFolder`.
  static std::shared_ptr<engine::TextAsset> FindText(const std::string& name,
                                                     const std::string& overrideFolder,
                                                     const std::string& resourceFolder);

  std::string _tableLocation;   // resource folder of the tables
  std::string _testConfigPath;  // development folder; "" (off) until InitLocation
};

}  // namespace BrindleCore::Config
