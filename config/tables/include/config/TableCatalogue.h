// Every declared row type by its full type name: its field descriptions, table name and a
// reader of its single-table text, for code that meets row types by name (the script
// host). Row types add themselves when the program starts (BRINDLE_CONFIG_ROW). Any
// thread.
#pragma once

#include "config/TableReader.h"
#include "core/TypeName.h"
#include "engine/Fields.h"

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace BrindleCore::Config {

struct TableEntry {
  std::string fullName;   // BrindleCore::FullTypeNameOf<Row>(): "Quillmoor.Config.Career.Level"
  std::string tableName;  // Row::TableName(): "level"
  const engine::RecordType* fields = nullptr;
  const std::type_info* type = nullptr;
  // ReadTable<Row>(text, path): the table as a std::vector<Row> (null for no table).
  // Throws TableReadError as ReadTable does.
  std::shared_ptr<void> (*readTable)(std::string_view text, std::string_view path) = nullptr;
};

class TableCatalogue {
 public:
  TableCatalogue() = delete;

  // Adds Row under its full type name; adding it again changes nothing. Returns true.
  template <ConfigRow Row>
  static bool Add() {
    Insert(TableEntry{FullTypeNameOf<Row>(), Row::TableName(), &Row::Fields(), &typeid(Row),
                      [](std::string_view text, std::string_view path) -> std::shared_ptr<void> {
                        return ReadTable<Row>(text, path);
                      }});
    return true;
  }

  // The entry of the row type named `fullName`, or null. Entries live as long as the
  // process.
  static const TableEntry* Find(std::string_view fullName);
  // Every entry, by full name.
  static std::vector<const TableEntry*> All();

 private:
  static void Insert(TableEntry entry);
};

}  // namespace BrindleCore::Config
