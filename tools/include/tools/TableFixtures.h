// Generated configuration tables for benchmarks and tests: the text of a single-table file
// of any described row type, its values made from the field descriptions alone. Any thread.
#pragma once

#include "engine/Fields.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tools {

struct TableFixtureOptions {
  std::size_t rows = 10000;
  std::uint64_t seed = 1;
  // Elements in each generated list (nested lists included).
  std::size_t listLength = 4;
  // One nullable text or list in this many is written as null (0: never).
  std::size_t nullEvery = 8;
};

// A JSON array of `options.rows` objects with one member per field of `row`, in field
// order, under the fields' names: integers and floats varying from row to row within
// their kinds' ranges, bools alternating, texts of letters and digits, lists of
// `listLength` such values. The same options give the same text. Kinds a table row does
// not hold (records, maps) are written as null.
std::string MakeTableFixture(const engine::RecordType& row, const TableFixtureOptions& options = {});

}  // namespace tools
