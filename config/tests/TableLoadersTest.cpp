/*
 * Runs the table loaders against texts held in memory, with a recording loader in place of the
 * real one and the log captured. Each sample struct gives a loader its row types, its paths and
 * its way of logging a failed load, and the loader finds a table by the lower-case name of its row
 * type. The tests then change the texts between calls and check what is returned, logged and
 * requested. A recurring rule is that a failed load leaves the earlier tables in place, and that
 * tables already handed out keep their rows.
 */
#include "RecordingLoader.h"

#include "config/ConfigErrors.h"
#include "config/ConfigRow.h"
#include "config/EventTables.h"
#include "config/IdIndexTables.h"
#include "config/LazyTables.h"
#include "config/SegmentedTables.h"
#include "config/TablePaths.h"
#include "config/TableReader.h"
#include "core/TableManager.h"
#include "core/TextResourceLoader.h"
#include "engine/Log.h"
#include "testsupport/CapturingLogSink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quillmoor::Config::LoaderSample {

#define LOADER_LEVEL_COLUMNS(C) \
  C(std::int32_t, Id)           \
  C(std::optional<std::string>, Name)
// The row type's name in lower case names the table: Level is read from the file career_level, or
// from the key "level" of a text that holds several tables.
BRINDLE_CONFIG_ROW(Level, LOADER_LEVEL_COLUMNS);

#define LOADER_STAGE_COLUMNS(C) \
  C(std::int32_t, Id)           \
  C(std::int32_t, Time)
BRINDLE_CONFIG_ROW(Stage, LOADER_STAGE_COLUMNS);

// The UserGroup column is what makes FilterGroup act on this row type. Level and Stage have none
// and pass through it unchanged.
#define LOADER_GROUPED_COLUMNS(C) \
  C(std::int32_t, Id)             \
  C(std::int32_t, UserGroup)
BRINDLE_CONFIG_ROW(Grouped, LOADER_GROUPED_COLUMNS);

}  // namespace Quillmoor::Config::LoaderSample

namespace {

using namespace BrindleCore::Config;
using Quillmoor::Config::LoaderSample::Grouped;
using Quillmoor::Config::LoaderSample::Level;
using Quillmoor::Config::LoaderSample::Stage;

using configtest::RecordingLoader;

// The text loader is global, so each test installs its own and TearDown clears it; otherwise a
// later test could read through this one's files.
class TableLoadersTest : public ::testing::Test {
 protected:
  void SetUp() override { BrindleCore::SetTextResourceLoader(loader_); }
  void TearDown() override { BrindleCore::SetTextResourceLoader(nullptr); }

  // The error lines logged so far that end with `text` (DebugUtil leads with the time).
  std::size_t Errors(const std::string& text) const {
    std::size_t count = 0;
    for (const std::string& line : log_.Messages(engine::LogType::Error)) count += line.ends_with(text) ? 1 : 0;
    return count;
  }

  RecordingLoader& Files() { return *loader_; }

  std::shared_ptr<RecordingLoader> loader_ = std::make_shared<RecordingLoader>();
  testsupport::CapturingLogSink log_{false};
};

// A null table gives no ids, the same as an empty one, so tests that care about the difference
// check for nullptr separately.
template <class Row>
std::vector<std::int32_t> Ids(const Table<Row>& table) {
  std::vector<std::int32_t> ids;
  if (table != nullptr) {
    for (const Row& row : *table) ids.push_back(row.Id);
  }
  return ids;
}

// What LazyTables needs to know of a feature: its row types, one path for each table, whether the
// loader may cache, and where load errors go. kUseCache is what arrives as useCache in the
// recorded calls.
struct CareerSample {
  using Rows = RowTypes<Level, Stage>;
  static std::string Path(std::string_view table) { return FeatureTablePath("career", table); }
  static constexpr bool kUseCache = true;
  static void LogLoadError(const std::string& path) { LogLoadErrorToDebugUtil(path); }
};

TEST_F(TableLoadersTest, LazyTablesLoadOnFirstUseAndRetryWhileTheFileIsMissing) {
  // The second row spells its keys in lower case and still reads: column names match in any case.
  Files().files["Configs/Fetures/career_level"] = R"([{"Id":1},{"id":2,"name":"two"}])";
  LazyTables<CareerSample> tables;

  const Table<Level> levels = tables.getConfig<Level>();
  EXPECT_EQ(Ids(levels), (std::vector<std::int32_t>{1, 2}));
  // Compares the tables themselves and not their rows, so a second load with equal content would
  // fail here.
  EXPECT_EQ(tables.getConfig<Level>(), levels);  // loaded once
  ASSERT_EQ(Files().calls.size(), 1u);
  EXPECT_TRUE(Files().calls[0].useCache);
  EXPECT_FALSE(Files().calls[0].forceBundle);
  // Rows are the manager's own: a change is seen by later readers.
  (*levels)[0].Name = "changed";
  EXPECT_EQ((*tables.getConfig<Level>())[0].Name, "changed");

  // Missing, then blank: absent, logged and tried again on every request.
  const std::string missing = "Load Configs/Fetures/career_stage error!";
  EXPECT_EQ(tables.getConfig<Stage>(), nullptr);
  // A byte order mark followed by white space counts as blank, and is treated like a missing file.
  Files().files["Configs/Fetures/career_stage"] = "\xEF\xBB\xBF \n";
  EXPECT_EQ(tables.getConfig<Stage>(), nullptr);
  EXPECT_EQ(Errors(missing), 2u);
  // A text that does not read raises and leaves the table absent.
  Files().files["Configs/Fetures/career_stage"] = R"([{"Time":"soon"}])";
  // Unlike a missing or blank file, a text that does not read throws to the caller. Loaded only
  // looks and does not load, so it adds no request to the list checked below.
  EXPECT_THROW(tables.tryLoad("stage"), TableReadError);
  EXPECT_EQ(tables.Loaded<Stage>(), nullptr);
  Files().files["Configs/Fetures/career_stage"] = R"([{"Id":5,"time":3}])";
  EXPECT_EQ(Ids(tables.getConfig<Stage>()), (std::vector<std::int32_t>{5}));
  // One read for the level table, then four for the stage table: missing, blank, unreadable and
  // finally good. Each failure leaves the table absent, which is why the next request reads again.
  EXPECT_EQ(Files().Paths(), (std::vector<std::string>{"Configs/Fetures/career_level", "Configs/Fetures/career_stage",
                                                       "Configs/Fetures/career_stage", "Configs/Fetures/career_stage",
                                                       "Configs/Fetures/career_stage"}));

  // The run-time entries keep their errors.
  for (const char* name : {"grouped", "Level", ""}) {
    SCOPED_TRACE(name);
    try {
      // The name must match a table of this manager exactly: "grouped" is a row type it does not
      // have, "Level" differs in case, and the empty name matches none.
      tables.tryLoad(name);
      ADD_FAILURE() << "loaded";
    } catch (const ArgumentOutOfRangeError& error) {
      EXPECT_EQ(error.ParamName(), "subModule");
      EXPECT_EQ(error.ActualValue(), name);
    }
  }
  // This overload takes the full type name and not the table name, and reports an unknown one with
  // a different error than tryLoad does.
  EXPECT_THROW(tables.getConfig("Quillmoor.Config.LoaderSample.Grouped"), KeyNotFoundError);
  EXPECT_EQ(tables.getConfig("Quillmoor.Config.LoaderSample.Level"), levels);
}

TEST_F(TableLoadersTest, TheGameLogicLoadsOneTableOrAWholeFile) {
  Files().files["Configs/Game/level"] = R"([{"Id":4}])";
  // LoadTable expects a file that is an array of rows; LoadTables expects one object with a key
  // for each table.
  Files().files["Configs/Game/both"] = R"({"level":[{"Id":6}],"stage":[{"Id":7}]})";
  EXPECT_EQ(Ids(LoadTable<Level>("Configs/Game/level")), (std::vector<std::int32_t>{4}));
  // The second argument is useCache. This is the second load of the test, so calls[1] must show
  // false.
  EXPECT_EQ(LoadTable<Level>("Configs/Game/none", false), nullptr);
  EXPECT_EQ(Errors("Load Configs/Game/none error!"), 1u);
  EXPECT_FALSE(Files().calls[1].useCache);

  const auto both = LoadTables<Level, Stage>("Configs/Game/both");
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(Ids(both->Get<Level>()), (std::vector<std::int32_t>{6}));
  EXPECT_EQ(Ids(both->Get<Stage>()), (std::vector<std::int32_t>{7}));
  // A missing file gives no value at all instead of a set of absent tables, and logs the same
  // error line, now for the second time.
  EXPECT_FALSE((LoadTables<Level, Stage>("Configs/Game/none").has_value()));
  EXPECT_EQ(Errors("Load Configs/Game/none error!"), 2u);
}

// All the tables share one file here, so Path takes no table name.
struct EventSample {
  using Rows = RowTypes<Level, Stage>;
  static std::string Path() { return EventTablesPath("BattlePass"); }
  static void LogLoadError(const std::string& path) { LogLoadErrorToDebugUtil(path); }
};

// The steps run in order on one EventTables object, each starting from the tables and the built-in
// text the step before left. Moving or removing a step changes what later ones expect.
TEST_F(TableLoadersTest, EventTablesTakeACompleteRemoteTextElseTheBuiltInFileAndNeverHalf) {
  const std::string builtIn = "Configs/Events/BattlePass/eventbattlepass";
  const std::string remote = builtIn + " (remote)";
  EventTables<EventSample> tables;
  EXPECT_FALSE(tables.ConfigFromRemote());

  struct Step {
    const char* label;
    std::string remote;
    std::optional<std::string> file;  // the built-in text from this step on ("": none)
    std::string raises;               // the start of the TableReadError's message, "I/O" for the loader's
    std::vector<std::int32_t> levels;
    bool stageAbsent;
    bool fromRemote;
    bool replaced = true;  // what InitConfig returns when it does not raise
  };
  // The flag turns true when InitConfig starts and false once the built-in text has parsed as an
  // object, before its rows are read. So a built-in text with a bad row leaves false, while one
  // that is no object, or a loader failure, leaves true. Missing keys are looked for before rows
  // are read, so an incomplete remote text falls back without an error even if its rows are bad. A
  // complete one with a bad row raises instead of falling back. In the both-tables step row 0 is
  // {} and reads, so the error names row 1.
  const Step steps[] = {
      {"no built-in file: logged, the flag set first stays", "", "", "", {}, true, true, false},
      {"built-in: a table it lacks is absent", "", R"({"level":[{"Id":1}]})", "", {1}, true, false},
      {"a complete remote text", R"({"level":[{"Id":5}],"stage":[],"extra":1})", std::nullopt, "", {5}, false,
       true},
      {"a remote text lacking a table", R"({"level":[{"Id":9}]})", R"({"level":[{"Id":2}],"stage":[{"Id":3}]})", "",
       {2}, false, false},
      {"a remote text lacking a table, its rows not reading", R"({"level":[{"Id":"x"}],"other":[]})", std::nullopt,
       "", {2}, false, false},
      {"a remote null", "null", std::nullopt, "", {2}, false, false},
      {"a remote text in other case", R"({"Level":[],"Stage":[]})", std::nullopt, "", {2}, false, false},
      {"a remote text that is no object", R"([{"level":[]}])", std::nullopt, remote + ": expected an object", {2},
       false, true},
      {"a malformed remote text", R"({"level":[],"stage":[{"Id":1})", std::nullopt, remote + ": table 'stage'", {2},
       false, true},
      // The manager's order, level before stage, names the table, not the text's order.
      {"a complete remote text failing in both tables", R"({"stage":[{"Id":"s"}],"level":[{},{"Id":"x"}]})",
       std::nullopt, remote + ": table 'level', row 1, column 'Id'", {2}, false, true},
      {"a complete remote text failing in its second table", R"({"level":[{"Id":7}],"stage":[{"Time":[]}]})",
       std::nullopt, remote + ": table 'stage', row 0, column 'Time'", {2}, false, true},
      {"a built-in text bad in its second table", "", R"({"level":[{"Id":8}],"stage":[{"Id":"x"}]})",
       builtIn + ": table 'stage'", {2}, false, false},
      {"a built-in text that is no object", "", "[]", builtIn + ": expected an object", {2}, false, true},
      {"a loader failing on the built-in file", R"({"level":[]})", std::nullopt, "I/O", {2}, false, true},
      {"no built-in file again: logged, nothing changes", "", "", "", {2}, false, true, false},
  };
  Table<Level> first;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    // Without a value the built-in text of the step before stays; an empty one removes the file.
    if (step.file) {
      if (step.file->empty()) {
        Files().files.erase(builtIn);
      } else {
        Files().files[builtIn] = *step.file;
      }
    }
    // Set on every step, so a failure asked for in one does not carry over to the next.
    Files().failing = step.raises == "I/O" ? builtIn : "";
    std::string raised;
    try {
      // If InitConfig raises, this comparison does not take place, so the replaced value of a
      // raising step is not checked.
      EXPECT_EQ(tables.InitConfig(step.remote), step.replaced);
    } catch (const TableReadError& error) {
      raised = error.what();
    } catch (const std::runtime_error&) {
      // An error from the loader passes through InitConfig as it is and is noted as "I/O", which
      // keeps it apart from a table error.
      raised = "I/O";
    }
    // Only the start is compared, since the message may go on after the part a step names. A step
    // that expects no error requires raised to be empty.
    EXPECT_TRUE(step.raises.empty() ? raised.empty() : raised.starts_with(step.raises)) << raised;
    EXPECT_EQ(Ids(tables.Get<Level>()), step.levels);
    EXPECT_EQ(tables.Get<Stage>() == nullptr, step.stageAbsent);
    EXPECT_EQ(tables.ConfigFromRemote(), step.fromRemote);
    // Takes the first table that exists. The first step loads nothing, so this is the one from the
    // second step, with row 1.
    if (first == nullptr) first = tables.Get<Level>();
  }
  // Lists handed out earlier keep their rows; the missing file was logged each time.
  EXPECT_EQ(Ids(first), (std::vector<std::int32_t>{1}));
  // Only the first and last steps lack the file. The step where the loader itself fails raises and
  // adds no such line.
  EXPECT_EQ(Errors("Load " + builtIn + " error!"), 2u);
  for (const RecordingLoader::Call& call : Files().calls) EXPECT_TRUE(call.useCache);
}

TEST_F(TableLoadersTest, TheGuardedParseGivesAllTablesOrNoneAndTheFilterKeepsOneGroup) {
  const std::string parseError = "ConfigHub -> Error when parse json:{e}";
  struct Case {
    const char* label;
    const char* text;
    bool parsed;
    bool logged;
  };
  // An empty text, a null and a missing table give no result silently. Text that is malformed, no
  // object or has rows that do not fit gives no result either, but the error is caught and logged
  // once.
  const Case cases[] = {
      {"empty", "", false, false},
      {"null", "null", false, false},
      {"a table missing", R"({"grouped":[]})", false, false},
      {"malformed", R"({"grouped":[)", false, true},
      {"no object", "[]", false, true},
      {"rows that do not fit", R"({"grouped":[{"UserGroup":"a"}],"level":[]})", false, true},
      {"complete, rules and other keys aside", R"({"grouped":[],"level":[],"rules":[{"GroupId":1}]})", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    log_.Clear();
    EXPECT_EQ((TryParseTables<Grouped, Level>(c.text, "Configs/UserGroup/ad").has_value()), c.parsed);
    EXPECT_EQ(Errors(parseError), c.logged ? 1u : 0u);
  }

  // Row 2 has no UserGroup and so counts as group 0, like row 4; row 3 spells the column in lower
  // case. Group 1 is therefore rows 1 and 3.
  auto tables = TryParseTables<Grouped, Level>(
      R"({"grouped":[{"Id":1,"UserGroup":1},{"Id":2},{"Id":3,"usergroup":1},{"Id":4,"UserGroup":0}],"level":[{"Id":9}]})",
      "Configs/UserGroup/ad");
  ASSERT_TRUE(tables.has_value());
  // Both are held from before the filter, to show that FilterGroup puts a new list in place and
  // does not erase rows from the old one.
  const Table<Grouped> all = tables->Get<Grouped>();
  const Table<Level> levels = tables->Get<Level>();
  FilterGroup(*tables, 1);
  EXPECT_EQ(Ids(tables->Get<Grouped>()), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(tables->Get<Level>(), levels);  // no UserGroup column: not filtered
  EXPECT_EQ(Ids(all), (std::vector<std::int32_t>{1, 2, 3, 4}));
  // The filter works on what the first one left. Rows 2 and 4 are already gone, so asking for
  // group 0 now finds none.
  FilterGroup(*tables, 0);
  EXPECT_TRUE(tables->Get<Grouped>()->empty());
  EXPECT_EQ(UserGroupTablesPath("ad"), "Configs/UserGroup/ad");
}

struct MapSample {
  using Rows = RowTypes<Level, Stage>;
  // Each id has a folder with one file for each table, so id 1 and "level" give
  // Game/Games/Game1/Config/level.
  static std::string Path(std::int32_t id, std::string_view table) {
    return "Game/Games/Game" + std::to_string(id) + "/Config/" + std::string(table);
  }
  // As the map managers: an empty text to the engine's error log, a missing one silent.
  static void LogLoadError(const std::string& path, bool missing) {
    if (!missing) LogLoadErrorToEngine(path);
  }
};

TEST_F(TableLoadersTest, IdIndexesHoldEveryRowOfAnIdAndReplaceThemWhole) {
  // Two rows share Id 1, one of them with its key in lower case. The index must keep both, in file
  // order.
  Files().files["Game/Games/Game1/Config/level"] = R"([{"Id":1,"Name":"a"},{"Id":2},{"id":1,"Name":"b"}])";
  Files().files["Game/Games/Game1/Config/stage"] = " ";
  Files().files["Game/Games/Game2/Config/stage"] = R"([{"Id":1,"Time":4}])";
  Files().files["Game/Games/Game3/Config/level"] = R"([{"Id":1}])";
  // The level table of Game3 reads and its stage table does not, so the failure comes after the
  // first table is done.
  Files().files["Game/Games/Game3/Config/stage"] = R"([{"Id":1,"Time":"x"}])";
  Files().files["Game/Games/Game4/Config/level"] = R"([{"Id":1}])";
  IdIndexTables<MapSample> tables;
  // Before InitConfig a single lookup gives null and a lookup of all rows gives no value; neither
  // throws.
  EXPECT_EQ(tables.GetConfig<Level>(1), nullptr);
  EXPECT_FALSE(tables.GetConfigs<Level>(1).has_value());

  tables.InitConfig(1);
  const std::shared_ptr<Level> firstOne = tables.GetConfig<Level>(1);
  ASSERT_NE(firstOne, nullptr);
  EXPECT_EQ(firstOne->Name, "a");
  const auto ones = tables.GetConfigs<Level>(1);
  ASSERT_TRUE(ones.has_value());
  ASSERT_EQ(ones->size(), 2u);
  // GetConfig gives the first row of the id, and it is the same object that GetConfigs lists, so a
  // change made through one is seen through the other.
  EXPECT_EQ((*ones)[0], firstOne);
  EXPECT_EQ((*ones)[1]->Name, "b");
  EXPECT_FALSE(tables.GetConfigs<Level>(3).has_value());
  EXPECT_EQ(tables.GetConfig<Stage>(1), nullptr);
  ASSERT_NE(tables.GetTable<Stage>(), nullptr);  // the blank file is an empty table
  EXPECT_TRUE(tables.GetTable<Stage>()->empty());
  // The whole line can be compared here, since the engine's log adds no time in front.
  EXPECT_EQ(log_.Messages(engine::LogType::Error),
            (std::vector<std::string>{"Load Game/Games/Game1/Config/stage error!"}));
  firstOne->Name = "set by the game";
  EXPECT_EQ(tables.GetConfig<Level>(1)->Name, "set by the game");

  // Game2 has no level file: silent, an empty table.
  tables.InitConfig(2);
  // Game1's level rows are gone: a load replaces every table, even when the new file is missing,
  // and does not merge.
  EXPECT_EQ(tables.GetConfig<Level>(1), nullptr);
  EXPECT_EQ(tables.GetConfig<Stage>(1)->Time, 4);
  EXPECT_EQ(log_.Messages(engine::LogType::Error).size(), 1u);
  EXPECT_EQ(firstOne->Name, "set by the game");  // held rows outlive the reload

  // A failure midway, of the text or of the loader, leaves Game2's tables in place.
  EXPECT_THROW(tables.InitConfig(3), TableReadError);
  // Game4 has a level text, and the loader throws when the stage file is asked for.
  Files().failing = "Game/Games/Game4/Config/stage";
  EXPECT_THROW(tables.InitConfig(4), std::runtime_error);
  EXPECT_EQ(tables.GetConfig<Stage>(1)->Time, 4);
  // Game3 and Game4 both have a level row with Id 1, so finding none proves that their level
  // tables were not stored before the stage failed.
  EXPECT_EQ(tables.GetConfig<Level>(1), nullptr);

  // Two reads for each InitConfig, level before stage, and none for the lookups in between.
  EXPECT_EQ(Files().Paths(),
            (std::vector<std::string>{"Game/Games/Game1/Config/level", "Game/Games/Game1/Config/stage",
                                      "Game/Games/Game2/Config/level", "Game/Games/Game2/Config/stage",
                                      "Game/Games/Game3/Config/level", "Game/Games/Game3/Config/stage",
                                      "Game/Games/Game4/Config/level", "Game/Games/Game4/Config/stage"}));
  for (const RecordingLoader::Call& call : Files().calls) EXPECT_FALSE(call.useCache);
}

}  // namespace
