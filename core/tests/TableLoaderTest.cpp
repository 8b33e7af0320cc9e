/*
 * Checks how TableManager turns a row type into a table name, finds the text under that name and
 * reads it into rows. The name comes from the full C++ type name, so the row types declared here
 * are chosen for their namespaces and nesting. Text is looked up under a location, through a
 * registered loader if there is one, otherwise in the built-in resources; a development build
 * prefers an override folder once that exists. DeSerialize then accepts a bare list or an object
 * holding the list in "v", and reports bad text as a TableReadError naming the table.
 */
#include "core/TableBase.h"
#include "core/TableManager.h"
#include "core/TextResourceLoader.h"
#include "engine/Application.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Row types live in named namespaces: the table name is formed from the full type name.
namespace Game::Config {

struct RewardTable : TableBase {
  std::int32_t id = 0;
  std::string name;
  // A default other than 0 lets a test tell a row that omits "count" from one whose count was read
  // as zero.
  std::int32_t count = -1;

  std::int32_t GetID() const override { return id; }
  static const engine::RecordType& Fields() {
    static const engine::RecordType type = engine::Record<RewardTable>(
        "RewardTable", {engine::Field<&RewardTable::id>("id"), engine::Field<&RewardTable::name>("name"),
                        engine::Field<&RewardTable::count>("count")});
    return type;
  }
};

struct Shop : TableBase {
  std::int32_t id = 0;
  std::string name;

  std::int32_t GetID() const override { return id; }
  static const engine::RecordType& Fields() {
    static const engine::RecordType type =
        engine::Record<Shop>("Shop", {engine::Field<&Shop::id>("id"), engine::Field<&Shop::name>("name")});
    return type;
  }
};

// Has no GetID of its own: a table that is only read as a whole can do without one, while lookup
// by id depends on it.
struct Broken : TableBase {
  std::int32_t id = 0;
  std::string name;

  static const engine::RecordType& Fields() {
    static const engine::RecordType type = engine::Record<Broken>(
        "Broken", {engine::Field<&Broken::id>("id"), engine::Field<&Broken::name>("name")});
    return type;
  }
};

// No file exists for this table anywhere.
struct Absent : TableBase {
  std::int32_t id = 0;
  static const engine::RecordType& Fields() {
    static const engine::RecordType type =
        engine::Record<Absent>("Absent", {engine::Field<&Absent::id>("id")});
    return type;
  }
};

// Row classes nested in a table class say so: their names join the outer class by "+".
struct ShopTable {
  struct Row : TableBase {
    using EnclosingClass = ShopTable;
    std::int32_t id = 0;
    static const engine::RecordType& Fields() {
      static const engine::RecordType type = engine::Record<Row>("Row", {engine::Field<&Row::id>("id")});
      return type;
    }
  };
  // Special and Outlet inherit the same alias, so the alias alone cannot decide the name. Only
  // Special is really declared inside ShopTable and gets "shop+special"; Outlet stays
  // "game.config.outlet".
  struct Special : Row {};  // inherits the alias, and is nested in the same class
  struct Sale {
    using EnclosingClass = ShopTable;
    // Line names Sale and Sale names ShopTable, so the name is built along a chain of two:
    // "shop+sale+line".
    struct Line {
      using EnclosingClass = Sale;
    };
  };
};
// Inherits the alias of ShopTable::Row but lives in the namespace.
struct Outlet : ShopTable::Row {};
// An alias that names the class itself is not an enclosing class.
struct Selfish {
  using EnclosingClass = Selfish;
};

}  // namespace Game::Config

namespace Tables {
// The namespace itself contains the word that is dropped: "tables.item" becomes "s.item".
struct Item {};
}  // namespace Tables

namespace Cfg {
// Both occurrences go, which leaves nothing after the dot: "cfg.tabletable" becomes "cfg.".
struct TableTable {};
}  // namespace Cfg

struct GlobalRowTable {};

namespace {

namespace fs = std::filesystem;
using BrindleCore::Config::TableManager;
using BrindleCore::Config::TableReadError;
using Game::Config::RewardTable;

// The build has to define BRINDLE_TEST_FIXTURES as a string literal with the fixture folder.
const fs::path kFixtureRoot = fs::path(BRINDLE_TEST_FIXTURES) / "tables";

// Takes rows of any type with an `id` member, and keeps their order and duplicates.
std::vector<std::int32_t> Ids(const auto& rows) {
  std::vector<std::int32_t> ids;
  for (const auto& row : rows) ids.push_back(row.id);
  return ids;
}

TEST(TableNameTest, LowerCasesTheFullNameAndDropsEveryTable) {
  namespace C = Game::Config;
  // Names are built from the whole qualified type: Game::Config::RewardTable gives
  // "game.config.rewardtable", and dropping "table" leaves "game.config.reward". Renaming or
  // moving a row type therefore also changes the file it is read from.
  struct Case {
    std::string got;
    const char* name;
  };
  for (const Case& c :
       {Case{TableManager::TableName<RewardTable>(), "game.config.reward"},
        Case{TableManager::TableName<Tables::Item>(), "s.item"},
        Case{TableManager::TableName<Cfg::TableTable>(), "cfg."},
        Case{TableManager::TableName<GlobalRowTable>(), "globalrow"},
        Case{TableManager::TableName<C::ShopTable::Row>(), "game.config.shop+row"},
        Case{TableManager::TableName<C::ShopTable::Special>(), "game.config.shop+special"},
        Case{TableManager::TableName<C::ShopTable::Sale::Line>(), "game.config.shop+sale+line"},
        Case{TableManager::TableName<C::Outlet>(), "game.config.outlet"},
        Case{TableManager::TableName<C::Selfish>(), "game.config.selfish"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.name);
  }
}

TEST(TableDeSerializeTest, ReadsBothFormsWhateverPrecedesThem) {
  struct Case {
    const char* label;
    std::string text;
    std::vector<std::int32_t> ids;
  };
  const std::string bom = "\xEF\xBB\xBF";
  // Each pair of forms must give the same rows. An object without "v" and a bare null count as an
  // empty table, not as an error.
  const std::vector<Case> cases = {
      {"list", R"([{"id":1},{"id":2}])", {1, 2}},
      {"object", R"({"v":[{"id":1},{"id":2}]})", {1, 2}},
      {"blank before list", R"(  [{"id":1},{"id":2}])", {1, 2}},
      {"line break before list", "\r\n[{\"id\":1}]", {1}},
      // Telling the form by the very first character would wrap these objects once more
      // and fail on "v" not being a list.
      {"blank before object", R"( {"v":[{"id":1},{"id":2}]})", {1, 2}},
      {"line break and tab before object", "\n\t{\"v\":[{\"id\":3}]}", {3}},
      {"byte order mark before list", bom + R"([{"id":5}])", {5}},
      {"byte order mark and blank before object", bom + "\n {\"v\":[{\"id\":6}]}", {6}},
      {"object without v", R"({"rows":[{"id":1}]})", {}},
      {"empty list", "[]", {}},
      {"null list", "null", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      EXPECT_EQ(Ids(TableManager::DeSerialize<RewardTable>(c.text)), c.ids);
    } catch (const TableReadError& error) {
      // An unexpected error is recorded as a failure of this case, so the remaining cases still
      // run.
      ADD_FAILURE() << error.what();
    }
  }
}

TEST(TableDeSerializeTest, FillsFieldsByNameAndKeepsDefaults) {
  // The second row gives its members in another order and the first has a nested member without a
  // field; fields are matched by name, so neither matters.
  const auto rows = TableManager::DeSerialize<RewardTable>(
      R"([{"id":1,"name":"coin","count":5,"extra":{"deep":[1,2]}},{"name":"gem","id":2}])");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "coin");
  EXPECT_EQ(rows[0].count, 5);
  EXPECT_EQ(rows[1].id, 2);
  EXPECT_EQ(rows[1].name, "gem");
  EXPECT_EQ(rows[1].count, -1);  // not mentioned: the row's default
}

TEST(TableDeSerializeTest, MalformedTextNamesTheTableAndTheRow) {
  struct Case {
    const char* label;
    const char* text;
    std::vector<std::string> inMessage;
  };
  // Rows are counted from 0, so "three" in the third row is reported as row 2. 4294967296 is 2^32,
  // too large for the 32-bit id. In the truncated text the first row is complete and the second
  // breaks off, hence row 1. Where the rows are not a list at all there is no row to number, and
  // the message speaks of rows instead.
  const std::vector<Case> cases = {
      {"wrong type in a row", R"([{"id":1},{"id":2},{"id":"three"}])", {"row 2", "id"}},
      {"integer out of range", R"({"v":[{"id":1},{"id":4294967296}]})", {"row 1", "id"}},
      {"syntax error in a row", R"([{"id":1},{"id":2,,}])", {"row 1"}},
      {"truncated", R"([{"id":1},{"id":)", {"row 1"}},
      {"rows not a list", R"({"v":{"id":1}})", {"rows"}},
      {"neither list nor object", R"("text")", {"rows"}},
      {"empty text", "", {}},
      {"trailing content", R"([{"id":1}] [])", {}},
      // A member name cannot start a new log line or move the cursor.
      {"forged line in a member name",
       R"([{"id":1},{"x\n[Error] forged\u001b[2K":[tru]}])",
       {"row 1", R"(x\n[Error] forged\u001b[2K[0])"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      const auto rows = TableManager::DeSerialize<RewardTable>(c.text);
      // Reached only when DeSerialize returns normally, which for these texts is the failure.
      ADD_FAILURE() << "read " << rows.size() << " rows";
    } catch (const TableReadError& error) {
      const std::string message = error.what();
      EXPECT_TRUE(message.starts_with("table 'game.config.reward'")) << message;
      for (const std::string& part : c.inMessage) EXPECT_NE(message.find(part), std::string::npos) << message;
      // In the last case the JSON escapes decode to a real line break and escape character, so the
      // message has to escape them again. The cast matters where char is signed: bytes of 0x80 and
      // above would otherwise be negative and fail the comparison.
      for (const char byte : message) EXPECT_GE(static_cast<unsigned char>(byte), 0x20) << message;
    }
  }
}

class TableManagerTest : public testsupport::RuntimeTest {
 protected:
  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = RuntimeTest::MakeOptions();
    options.resourcesRoot = kFixtureRoot;
    return options;
  }
  void TearDown() override {
    // The registered loader is global, so one left behind would serve the tables of later tests.
    BrindleCore::SetTextResourceLoader(nullptr);
    RuntimeTest::TearDown();
  }

  static TableManager& Tables() { return *TableManager::Instance(); }
};

TEST_F(TableManagerTest, LoadsTablesFromTheTextResources) {
  // Before InitLocation the table is looked up at its bare name.
  EXPECT_EQ(Ids(Tables().GetTable<RewardTable>()), (std::vector<std::int32_t>{9}));

  Tables().InitLocation("Configs");
  const std::vector<RewardTable> rewards = Tables().GetTable<RewardTable>();
  EXPECT_EQ(Ids(rewards), (std::vector<std::int32_t>{1, 2, 2, 4}));
  EXPECT_EQ(rewards[1].name, "gem");
  // A byte order mark and a line break before an object.
  EXPECT_EQ(Ids(Tables().GetTable<Game::Config::Shop>()), (std::vector<std::int32_t>{7, 8}));
  // A missing resource is an empty table, not an error; GetTextAsset shows the difference, as it
  // returns null.
  EXPECT_TRUE(Tables().GetTable<Game::Config::Absent>().empty());
  EXPECT_EQ(Ids(Tables().GetTable<Game::Config::ShopTable::Row>()), (std::vector<std::int32_t>{5, 6}));
  // An explicit location may end in a slash and still leads to the same table as the one set by
  // InitLocation.
  EXPECT_EQ(Ids(Tables().GetTable<RewardTable>("Configs/")), Ids(rewards));
  EXPECT_EQ(Tables().GetTextAsset<Game::Config::Absent>("Configs"), nullptr);
}

TEST_F(TableManagerTest, GetTableByIdReturnsTheFirstMatch) {
  Tables().InitLocation("Configs");
  struct Case {
    std::int32_t id;
    const char* name;  // null: no row
  };
  // Id 2 occurs twice in the table, and "gem" is the first of the two rows. Id 3 falls in a gap,
  // and 0, the default of the field, must not match either.
  for (const Case& c :
       {Case{1, "coin"}, Case{2, "gem"}, Case{4, "star"}, Case{3, nullptr}, Case{0, nullptr}}) {
    SCOPED_TRACE(c.id);
    const std::optional<RewardTable> row = Tables().GetTableByID<RewardTable>(c.id);
    if (c.name == nullptr) {
      EXPECT_FALSE(row.has_value());
    } else {
      ASSERT_TRUE(row.has_value());
      EXPECT_EQ(row->name, c.name);
    }
  }
}

TEST_F(TableManagerTest, MalformedTableFileFailsNamingTableAndRow) {
  Tables().InitLocation("Configs");
  try {
    const auto rows = Tables().GetTable<Game::Config::Broken>();
    ADD_FAILURE() << "read " << rows.size() << " rows";
  } catch (const TableReadError& error) {
    // The exact text is fixed: table name, row counted from 0, member, then the reason. One bad
    // row fails the whole table; the good rows before it are not returned.
    EXPECT_STREQ(error.what(), "table 'game.config.broken', row 2: id: expected an integer");
  }
}

class RecordingLoader : public BrindleCore::ITextResourceLoader {
 public:
  std::shared_ptr<engine::TextAsset> LoadTextResource(const std::string& path, bool forceBundle,
                                                      bool useCache) override {
    paths.push_back(path);
    // The two flags work in opposite directions: one call with forceBundle sets the first for
    // good, and one call without useCache clears the second for good. Checked once at the end,
    // they speak for all calls.
    forceBundleSeen = forceBundleSeen || forceBundle;
    useCacheSeen = useCacheSeen && useCache;
    // Id 42 is in none of the fixture rows expected here, so reading it proves that the loader
    // supplied the text.
    return std::make_shared<engine::TextAsset>(path, R"([{"id":42}])");
  }

  std::vector<std::string> paths;
  bool forceBundleSeen = false;
  bool useCacheSeen = true;
};

TEST_F(TableManagerTest, ARegisteredLoaderGetsTheJoinedPath) {
  auto loader = std::make_shared<RecordingLoader>();
  BrindleCore::SetTextResourceLoader(loader);
  struct Case {
    const char* location;
    const char* path;
  };
  // Exactly one slash separates location and name: "Configs" and "Configs/" give the same path,
  // and an empty location adds none.
  for (const Case& c :
       {Case{"", "game.config.reward"}, Case{"Configs", "Configs/game.config.reward"},
        Case{"Configs/", "Configs/game.config.reward"}, Case{"A/B", "A/B/game.config.reward"}}) {
    SCOPED_TRACE(c.location);
    loader->paths.clear();
    EXPECT_EQ(Ids(Tables().GetTable<RewardTable>(c.location)), (std::vector<std::int32_t>{42}));
    // Comparing the whole list also shows that one GetTable call asks the loader exactly once.
    EXPECT_EQ(loader->paths, (std::vector<std::string>{c.path}));
  }
  EXPECT_FALSE(loader->forceBundleSeen);
  EXPECT_TRUE(loader->useCacheSeen);

  // Unregistering restores the built-in resources.
  BrindleCore::SetTextResourceLoader(nullptr);
  EXPECT_EQ(Ids(Tables().GetTable<RewardTable>("")), (std::vector<std::int32_t>{9}));
}

class TableManagerDevTest : public TableManagerTest {
 protected:
  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = TableManagerTest::MakeOptions();
    // The flag goes in through the runtime's options, so a derived fixture has to set development_
    // before the runtime is made.
    options.application.isDevelopmentBuild = development_;
    return options;
  }

  fs::path OverrideFolder() const { return engine::Application::PersistentDataPath() / "TestConfig"; }
  void WriteOverride(const std::string& file, const std::string& text) {
    // Creating the folder is itself the switch: from the first call on, lookups in a development
    // build go there, including those for tables that have no file in it.
    fs::create_directories(OverrideFolder());
    std::ofstream(OverrideFolder() / file, std::ios::binary) << text;
  }

  bool development_ = true;
};

TEST_F(TableManagerDevTest, TheOverrideFolderReplacesTheResources) {
  Tables().InitLocation("Configs");
  // Without the folder the resources serve.
  EXPECT_EQ(Ids(Tables().GetTable<RewardTable>()), (std::vector<std::int32_t>{1, 2, 2, 4}));

  // The override file carries the same table name as the resource, plus ".json", and the text
  // before the list is tolerated here too.
  WriteOverride("game.config.reward.json", "\xEF\xBB\xBF [{\"id\":11},{\"id\":12}]");
  EXPECT_EQ(Ids(Tables().GetTable<RewardTable>()), (std::vector<std::int32_t>{11, 12}));
  ASSERT_TRUE(Tables().GetTableByID<RewardTable>(12).has_value());

  // A table without a file there fails; the resource is not tried.
  try {
    Tables().GetTable<Game::Config::Shop>();
    ADD_FAILURE() << "no error";
  } catch (const fs::filesystem_error& error) {
    // Unlike a missing resource, which gives an empty table, a missing override file is thrown as
    // a filesystem error carrying the path that was tried.
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(error.path1(), OverrideFolder() / "game.config.shop.json");
  }

  // The file changes between two calls without a new InitLocation, and the next GetTable must see
  // the new text: overrides are read afresh.
  WriteOverride("game.config.reward.json", R"([{"id":11},{"id":12,"name":7}])");
  // The inner handler checks the message and rethrows, so that EXPECT_THROW can still check the
  // type.
  EXPECT_THROW(
      {
        try {
          Tables().GetTable<RewardTable>();
        } catch (const TableReadError& error) {
          EXPECT_STREQ(error.what(), "table 'game.config.reward', row 1: name: expected a string");
          throw;
        }
      },
      TableReadError);

  // GetTable(location) tests its own location for a folder, not TestConfig, so the resource serves.
  EXPECT_EQ(Ids(Tables().GetTable<Game::Config::Shop>("Configs")), (std::vector<std::int32_t>{7, 8}));
}

class TableManagerReleaseTest : public TableManagerDevTest {
 protected:
  // The constructor runs before SetUp, so the value is in place when the options are made.
  TableManagerReleaseTest() { development_ = false; }
};

TEST_F(TableManagerReleaseTest, OutsideADevelopmentBuildTheOverrideFolderIsIgnored) {
  // Creates the folder with a valid file, so only the build flag can explain why the resource rows
  // come back.
  WriteOverride("game.config.reward.json", R"([{"id":11}])");
  Tables().InitLocation("Configs");
  EXPECT_EQ(Ids(Tables().GetTable<RewardTable>()), (std::vector<std::int32_t>{1, 2, 2, 4}));
}

}  // namespace
