// The base of configuration table rows that are looked up by id (TableManager::GetTableByID).
// A row is plain data: any thread may use it as its owner allows.
#pragma once

#include <cstdint>

class TableBase {
 public:
  virtual ~TableBase() = default;

  // The row's id; row classes return their id field. The base has no id and returns 0.
  virtual std::int32_t GetID() const { return 0; }
};
