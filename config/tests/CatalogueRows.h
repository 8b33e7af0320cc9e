// The transcription check of declared row types against the table catalogue, for the
// configuration tests. Test-only; any thread.
#pragma once

#include "config/TableCatalogue.h"
#include "engine/Fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

namespace configtest {

// What a row type should be: its full dotted name, table name, column count, the column
// names whose spelling is the JSON key's, and its C++ type.
struct CatalogueRow {
  std::string fullName;
  const char* table;
  std::size_t columns;
  std::vector<std::string> spelled;
  const std::type_info* type;
};

inline std::vector<std::string> ColumnNames(const engine::RecordType& fields) {
  std::vector<std::string> names;
  for (const engine::FieldInfo& field : fields.Fields()) names.push_back(field.name);
  return names;
}

// Expects every row in the catalogue as described; returns the sum of their column counts.
inline std::size_t ExpectCatalogued(std::span<const CatalogueRow> rows) {
  std::size_t columns = 0;
  for (const CatalogueRow& row : rows) {
    SCOPED_TRACE(row.fullName);
    const BrindleCore::Config::TableEntry* entry = BrindleCore::Config::TableCatalogue::Find(row.fullName);
    if (entry == nullptr) {
      ADD_FAILURE() << "not in the catalogue";
      continue;
    }
    EXPECT_EQ(*entry->type, *row.type);
    EXPECT_EQ(entry->tableName, row.table);
    const std::vector<std::string> names = ColumnNames(*entry->fields);
    EXPECT_EQ(names.size(), row.columns);
    columns += names.size();
    for (const std::string& spelled : row.spelled) {
      EXPECT_NE(std::find(names.begin(), names.end(), spelled), names.end()) << spelled;
    }
  }
  return columns;
}

}  // namespace configtest
