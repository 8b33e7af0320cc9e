/*
 * Checks how JSON config text becomes typed rows. The row types declared first are fed through
 * readers for one table per text, for several tables in one object, and through the reader a
 * catalogue entry carries. Outcome folds rows, absence and read errors into one string, so that
 * tables of cases can compare exact text. Expected errors begin with kPath and narrow down to
 * table, row and column as far as the fault allows. A change to a column list therefore has to be
 * made in the expected JSON strings too.
 */
#include "config/ConfigRow.h"
#include "config/TableCatalogue.h"
#include "config/TableReader.h"
#include "core/TableManager.h"
#include "core/TypeName.h"
#include "engine/Json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Quillmoor::Config::Sample {

// One column of every kind, and a key that is no usable C++ name.
#define SAMPLE_ROW_COLUMNS(C)                                      \
  C(std::int32_t, Id)                                              \
  C(float, Weight)                                                 \
  C(bool, Enabled)                                                 \
  C(std::optional<std::string>, Name)                              \
  C(std::optional<std::vector<std::int32_t>>, Counts)              \
  C(std::optional<std::vector<float>>, Rates)                      \
  C(std::optional<std::vector<std::string>>, Tags)                 \
  C(std::optional<std::vector<std::vector<std::string>>>, Combine, "_Combine")
// A column's JSON key is its member name unless a third argument gives another: Combine is read
// and written as "_Combine", and a plain "Combine" key counts as unknown. The table name is the
// type name in lower case, here "samplerow".
BRINDLE_CONFIG_ROW(SampleRow, SAMPLE_ROW_COLUMNS);

// A family: one column list, two tables.
#define SAMPLE_TIMELINE_COLUMNS(C) \
  C(std::int32_t, Id)              \
  C(std::int32_t, Time)
// Two separate types with equal columns: each has its own table name and its own catalogue entry,
// so both can be read from one text.
BRINDLE_CONFIG_ROW(Timeline1, SAMPLE_TIMELINE_COLUMNS);
BRINDLE_CONFIG_ROW(Timeline2, SAMPLE_TIMELINE_COLUMNS);

#define SAMPLE_REWARD_COLUMNS(C) C(std::int32_t, Id)
// A run of capitals is lowered without separators, which gives the table name "bpreward".
BRINDLE_CONFIG_ROW(BPReward, SAMPLE_REWARD_COLUMNS);

}  // namespace Quillmoor::Config::Sample

namespace {

using BrindleCore::Config::CheckTable;
using BrindleCore::Config::ReadTable;
using BrindleCore::Config::ReadTables;
using BrindleCore::Config::TableCatalogue;
using BrindleCore::Config::TableReadError;
using Quillmoor::Config::Sample::BPReward;
using Quillmoor::Config::Sample::SampleRow;
using Quillmoor::Config::Sample::Timeline1;
using Quillmoor::Config::Sample::Timeline2;

// Handed to the reads beside the text and expected at the front of their messages. Two
// expectations below spell the path out in full, so they have to change with it.
constexpr const char* kPath = "Configs/Test/sample";
// The JSON of a row in which no column was filled: numbers 0, bool false, optional columns null.
// The keys stand in column order, so this string must follow SAMPLE_ROW_COLUMNS.
constexpr const char* kZeroRow =
    R"({"Id":0,"Weight":0,"Enabled":false,"Name":null,"Counts":null,"Rates":null,"Tags":null,"_Combine":null})";

// What a read gives, as text: the rows written back as JSON, "absent", or the error.
template <class Read>
std::string Outcome(Read&& read) {
  // Only TableReadError becomes text. An exception of another type leaves Outcome and fails the
  // test that called it.
  try {
    const auto table = read();
    // A null pointer means that there was no table; a table without rows is a non-null empty
    // vector and gives "[]".
    return table == nullptr ? "absent" : engine::WriteJson(*table);
  } catch (const TableReadError& error) {
    return std::string("error: ") + error.what();
  }
}

// Runs each text through ReadTable for SampleRow and compares the whole outcome, so key order, key
// spelling and number format count as well as the values.
TEST(TableReaderTest, SingleTablesFollowTheColumnRules) {
  struct Case {
    const char* label;
    std::string text;
    std::string outcome;  // rows as JSON, "absent", or "error: " and the message
  };
  // Stops right after the table name, because cases go on differently: a fault in a cell adds row
  // and column, a fault in the row adds the row alone, and a fault in the table adds neither.
  const std::string err = std::string("error: ") + kPath + ": table 'samplerow'";
  // Expected rows list all eight columns in declared order and spelling, however the text spelled
  // its keys. The numeric cases sit at the edges: 2147483647 still fits Id, 2147483648 is one too
  // many, and 1e39 lies above the largest float, about 3.4e38.
  const Case cases[] = {
      {"empty table", "[]", "[]"},
      {"no text", "", "absent"},
      {"white space", " \r\n\t ", "absent"},
      {"byte order mark only", "\xEF\xBB\xBF", "absent"},
      {"null", " null ", "absent"},
      {"byte order mark and white space", "\xEF\xBB\xBF\n [ ] ", "[]"},
      {"every column",
       R"([{"Id":7,"Weight":0.5,"Enabled":true,"Name":"n","Counts":[1,-2],"Rates":[0.25],"Tags":["a"],"_Combine":[["x","y"],["z"]]}])",
       R"([{"Id":7,"Weight":0.5,"Enabled":true,"Name":"n","Counts":[1,-2],"Rates":[0.25],"Tags":["a"],"_Combine":[["x","y"],["z"]]}])"},
      {"keys in any case",
       R"([{"id":1,"WEIGHT":2,"eNaBlEd":true,"name":"a","_COMBINE":[]}])",
       R"([{"Id":1,"Weight":2,"Enabled":true,"Name":"a","Counts":null,"Rates":null,"Tags":null,"_Combine":[]}])"},
      {"the later spelling wins", R"([{"Id":1,"id":2,"NAME":"a","Name":null}])",
       R"([{"Id":2,"Weight":0,"Enabled":false,"Name":null,"Counts":null,"Rates":null,"Tags":null,"_Combine":null}])"},
      {"unknown keys are skipped", R"([{"Extra":{"a":[1,{"b":null}]},"Combine":[["q"]],"Other":null}])",
       std::string("[") + kZeroRow + "]"},
      {"missing and null keys are zero",
       R"([{"Id":null,"Weight":null,"Enabled":null,"Name":null,"Counts":null,"Rates":null,"Tags":null,"_Combine":null},{}])",
       std::string("[") + kZeroRow + "," + kZeroRow + "]"},
      {"an empty list is not an absent one", R"([{"Counts":[],"Tags":[]}])",
       R"([{"Id":0,"Weight":0,"Enabled":false,"Name":null,"Counts":[],"Rates":null,"Tags":[],"_Combine":null}])"},
      {"a null row is a row of zeros", R"([null,{"Id":3}])",
       std::string("[") + kZeroRow +
           R"(,{"Id":3,"Weight":0,"Enabled":false,"Name":null,"Counts":null,"Rates":null,"Tags":null,"_Combine":null}])"},
      {"integral numbers fill integers, integers fill floats", R"([{"Id":3.0,"Weight":2,"Counts":[1e2]}])",
       R"([{"Id":3,"Weight":2,"Enabled":false,"Name":null,"Counts":[100],"Rates":null,"Tags":null,"_Combine":null}])"},
      {"int32 range ends", R"([{"Id":-2147483648},{"Id":2147483647}])",
       R"([{"Id":-2147483648,"Weight":0,"Enabled":false,"Name":null,"Counts":null,"Rates":null,"Tags":null,"_Combine":null},{"Id":2147483647,"Weight":0,"Enabled":false,"Name":null,"Counts":null,"Rates":null,"Tags":null,"_Combine":null}])"},
      // Wrong types and ranges name the path, the table, the row and the column.
      {"text for an integer", R"([{},{"Id":"1"}])", err + ", row 1, column 'Id': expected an integer"},
      {"fraction for an integer", R"([{"Id":1.5}])", err + ", row 0, column 'Id': expected an integer"},
      {"beyond int32", R"([{"id":2147483648}])",
       err + ", row 0, column 'Id': integer out of range -2147483648..2147483647"},
      {"beyond float", R"([{"Weight":1e39}])", err + ", row 0, column 'Weight': number out of float range"},
      {"number for a text", R"([{"Name":5}])", err + ", row 0, column 'Name': expected a string or null"},
      {"number for a bool", R"([{"Enabled":1}])", err + ", row 0, column 'Enabled': expected true or false"},
      {"object for a list", R"([{"Counts":{"a":1}}])", err + ", row 0, column 'Counts': expected an array"},
      {"bad list element", R"([{"Counts":[1,"x"]}])", err + ", row 0, column 'Counts[1]': expected an integer"},
      {"bad nested list", R"([{"_Combine":[["a"],[1]]}])",
       err + ", row 0, column '_Combine[1][0]': expected a string"},
      {"row that is no object", "[1]", err + ", row 0: expected an object"},
      {"object for a table", R"({"Id":1})", err + ": expected an array"},
      {"malformed", R"([{"Id":1)", "malformed JSON"},
      {"trailing content", "[] []", "malformed JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The read is passed as a lambda so that it runs inside Outcome's try block; called directly
    // as an argument, it would throw before Outcome was entered.
    const std::string outcome = Outcome([&] { return ReadTable<SampleRow>(c.text, kPath); });
    // The two malformed cases hold just this marker, without path or table, and take the looser
    // comparison. A case whose exact message contains these words would take it too.
    if (c.outcome.find("malformed JSON") != std::string::npos) {
      // The parser's own words, at the row where it stopped.
      EXPECT_TRUE(outcome.starts_with(err) && outcome.find(": malformed JSON: ") != std::string::npos) << outcome;
    } else {
      EXPECT_EQ(outcome, c.outcome);
    }
  }
}

// Table names must match exactly, while column keys inside a table match in any case. That is why
// "TIMELINE1":5 raises no error although 5 is no table: the key is simply not one of the names
// asked for.
TEST(TableReaderTest, MultiTableTextsTakeTheirTablesUnderTheExactTableNames) {
  struct Case {
    const char* label;
    const char* text;
    std::string sample;    // the samplerow table's outcome (or the error)
    std::string timeline;  // the timeline1 table's outcome
    // True when the object names both tables. A null table still counts as named, so it passes
    // where a missing one does not.
    bool check;            // CheckTable
  };
  const std::string err = std::string("error: ") + kPath;
  const Case cases[] = {
      {"both tables", R"({"samplerow":[{"id":1,"Weight":1}],"timeline1":[]})",
       R"([{"Id":1,"Weight":1,"Enabled":false,"Name":null,"Counts":null,"Rates":null,"Tags":null,"_Combine":null}])",
       "[]", true},
      {"other keys are ignored, other cases too", R"({"rules":[{"x":1}],"SampleRow":[{}],"TIMELINE1":5,"timeline1":[{"Time":2}]})",
       "absent", R"([{"Id":0,"Time":2}])", false},
      {"a null table is named but absent", R"({"samplerow":null,"timeline1":[{"time":3}]})", "absent",
       R"([{"Id":0,"Time":3}])", true},
      {"a table missing", R"({"timeline1":[]})", "absent", "[]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto tables = ReadTables<SampleRow, Timeline1>(c.text, kPath);
    // An object gives a value even when it lacks a table. The assertion ends the test on failure,
    // before the empty optional would be dereferenced.
    ASSERT_TRUE(tables.has_value());
    // Get gives null both for a missing table and for a null one, so "absent" alone cannot tell
    // them apart; CheckTable can.
    EXPECT_EQ(Outcome([&] { return tables->Get<SampleRow>(); }), c.sample);
    EXPECT_EQ(Outcome([&] { return tables->Get<Timeline1>(); }), c.timeline);
    EXPECT_EQ(CheckTable(*tables), c.check);
  }

  // Drops the tables and returns a null pointer, typed just so that Outcome compiles. A read that
  // raises nothing thus gives "absent", which matches none of the errors expected below.
  const auto errorOf = [](const char* text) {
    return Outcome([&] {
      ReadTables<SampleRow, Timeline1>(text, kPath);
      return std::shared_ptr<std::vector<SampleRow>>();
    });
  };
  // Rows count from 0: the empty object is row 0 and the bad Id sits in row 1.
  EXPECT_EQ(errorOf(R"({"samplerow":[],"timeline1":[{},{"Id":"x"}]})"),
            err + ": table 'timeline1', row 1, column 'Id': expected an integer");
  // Every table is read: the first in the order of the row types is named, not the text's.
  EXPECT_EQ(errorOf(R"({"timeline1":[{"Id":"y"}],"samplerow":[{"Name":1}]})"),
            err + ": table 'samplerow', row 0, column 'Name': expected a string or null");
  EXPECT_EQ(errorOf(R"({"samplerow":{}})"), err + ": table 'samplerow': expected an array");
  // An empty array is a valid single table, but here the top level must be an object. The message
  // names no table, as none was reached.
  EXPECT_EQ(errorOf("[]"), err + ": expected an object");
  // The comma is missing between two tables, so the message goes from the path straight to the
  // parser's words. Only the start is compared, since the rest is the parser's wording.
  EXPECT_TRUE(errorOf(R"({"samplerow":[] "timeline1":[]})").starts_with(err + ": malformed JSON: "))
      << errorOf(R"({"samplerow":[] "timeline1":[]})");
  // Apart, a failing table does not hide which tables the object names.
  std::optional<TableReadError> failure;
  // A bad cell is reported through failure instead of being thrown, and reading goes on: timeline2
  // fails first in the text, yet timeline1 after it still gives its rows.
  const auto apart = BrindleCore::Config::ReadEachTable<SampleRow, Timeline1, Timeline2>(
      R"({"timeline2":[{"Time":"x"}],"timeline1":[{"Time":2}]})", kPath, failure);
  ASSERT_TRUE(apart.has_value());
  ASSERT_TRUE(failure.has_value());
  EXPECT_STREQ(failure->what(), "Configs/Test/sample: table 'timeline2', row 0, column 'Time': expected an integer");
  EXPECT_FALSE(apart->Named<SampleRow>());
  EXPECT_TRUE(apart->Named<Timeline2>());
  // A failing table is named but has no rows, so Get alone makes it look like a table that was
  // left out.
  EXPECT_EQ(apart->Get<Timeline2>(), nullptr);
  EXPECT_EQ(Outcome([&] { return apart->Get<Timeline1>(); }), R"([{"Id":0,"Time":2}])");
  // The missing samplerow is enough to make this false.
  EXPECT_FALSE(CheckTable(*apart));
  // A text that is no object, or is malformed inside a failing table, still raises.
  for (const char* bad : {"[]", R"({"timeline2":[{"Time":"x"}],"timeline1":[)", R"({"timeline2":[{"Time":"x"} 1]})"}) {
    SCOPED_TRACE(bad);
    // The extra parentheses keep the commas between the template arguments from splitting the
    // macro's own arguments.
    EXPECT_THROW((BrindleCore::Config::ReadEachTable<SampleRow, Timeline1, Timeline2>(bad, kPath, failure)),
                 TableReadError);
  }
  // With no content at all the optional itself is empty, which differs from an object that names
  // none of the tables.
  for (const char* nothing : {"", "  ", "\xEF\xBB\xBF", "null"}) {
    EXPECT_FALSE((ReadTables<SampleRow, Timeline1>(nothing, kPath).has_value())) << nothing;
  }
}

TEST(TableReaderTest, RowTypesKnowTheirNamesAndSitInTheCatalogue) {
  EXPECT_EQ(BPReward::TableName(), "bpreward");
  EXPECT_EQ(Timeline1::TableName(), "timeline1");
  // The full name joins the namespaces with dots and keeps the capitals; this form, not the table
  // name, is the catalogue's key.
  EXPECT_EQ(BrindleCore::FullTypeNameOf<BPReward>(), "Quillmoor.Config.Sample.BPReward");

  // Members start at zero.
  const SampleRow fresh;
  EXPECT_EQ(engine::WriteJson(fresh), kZeroRow);

  // The tuples must share one type to form a list, which works because Fields() returns the same
  // type for each row type.
  for (const auto& [name, table, columns] :
       {std::tuple{"Quillmoor.Config.Sample.Timeline1", "timeline1", &Timeline1::Fields()},
        std::tuple{"Quillmoor.Config.Sample.Timeline2", "timeline2", &Timeline2::Fields()},
        std::tuple{"Quillmoor.Config.Sample.SampleRow", "samplerow", &SampleRow::Fields()}}) {
    SCOPED_TRACE(name);
    // Nothing in this test registers the rows: declaring them with the macro is enough to have
    // them found.
    const BrindleCore::Config::TableEntry* entry = TableCatalogue::Find(name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->tableName, table);
    // Compares addresses, not contents: the entry must point to the very object that Fields()
    // returns.
    EXPECT_EQ(entry->fields, columns);
  }
  // The family shares its columns.
  ASSERT_EQ(Timeline1::Fields().Fields().size(), Timeline2::Fields().Fields().size());
  // Names are compared by position, so the order has to agree too. The size check above keeps the
  // index inside both lists.
  for (std::size_t i = 0; i < Timeline1::Fields().Fields().size(); ++i) {
    EXPECT_EQ(Timeline1::Fields().Fields()[i].name, Timeline2::Fields().Fields()[i].name);
  }
  EXPECT_EQ(TableCatalogue::Find("Quillmoor.Config.Sample.Missing"), nullptr);

  // The catalogue's reader gives the typed rows.
  const BrindleCore::Config::TableEntry* entry = TableCatalogue::Find("Quillmoor.Config.Sample.Timeline2");
  ASSERT_NE(entry, nullptr);
  // The entry's reader returns a pointer without the row type, and this cast is not checked at run
  // time. The type named here must be the one the entry was looked up by.
  const auto rows = std::static_pointer_cast<std::vector<Timeline2>>(entry->readTable(R"([{"time":4}])", kPath));
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].Time, 4);
  try {
    entry->readTable(R"([{"Time":true}])", kPath);
    // Reached only when the read accepted true as an integer; without this line such a read would
    // pass unnoticed.
    ADD_FAILURE() << "read";
  } catch (const TableReadError& error) {
    EXPECT_STREQ(error.what(), "Configs/Test/sample: table 'timeline2', row 0, column 'Time': expected an integer");
  }
}

}  // namespace
