// The change-tracked list and map: what each operation does, what it counts, which warning it
// writes, the errors that change nothing, the sync flags and record identity.
#include "storage/StorageCommon.h"
#include "storage/StorageDictionary.h"
#include "storage/StorageList.h"

#include "StorageFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace storagetest {
namespace {

using Storage::StorageConfigHub;
using Storage::StorageDictionary;
using Storage::StorageList;
using Storage::String;

// The warning an operation is expected to write; None means neither of the two texts below.
enum class Warning { None, Deletion, Structure };

// These texts are searched for in the captured log, so they must stay in step with the wording the
// containers write.
constexpr const char* kDeletion = "You are deleting some of the contents of the storage";
constexpr const char* kStructure = "You are changing some structures of the storage";

// Measures one operation at a time: a test prepares its container, calls StartCounting, runs the
// operation, then compares Changes and the log with what it expects.
class StorageContainersTest : public StorageFixture {
 protected:
  // The rise of the manager's LocalVersion since the last StartCounting. The version belongs to
  // the manager, so changes to other containers and records count here too.
  std::uint64_t Changes() const { return Storage::StorageManager::Instance()->LocalVersion() - before_; }
  // Call it after the setup and right before the operation. It also empties the log, as a warning
  // left by an earlier case would otherwise satisfy or spoil ExpectWarning.
  void StartCounting() {
    before_ = Manager().LocalVersion();
    log_.Clear();
  }
  // Checks both texts whatever is expected, so an operation that writes the wrong warning, or
  // both, fails as well.
  void ExpectWarning(Warning warning) {
    EXPECT_EQ(log_.Contains(engine::LogType::Warning, kDeletion), warning == Warning::Deletion);
    EXPECT_EQ(log_.Contains(engine::LogType::Warning, kStructure), warning == Warning::Structure);
  }

  std::uint64_t before_ = 0;
};

using IntList = StorageList<std::int32_t>;

// An operation counts once per call, not per element: AddRange of two items counts 1, and so does
// AddRange of none. Removing an absent item or clearing an empty list also counts and warns. Among
// the tracked operations here, the one that counts 0 is setting an index to the value it already
// holds.
TEST_F(StorageContainersTest, ListOperationsCountAndWarnAsTheTableSays) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> initial;
    std::function<std::int64_t(IntList&)> operation;  // returns the result, or 0
    std::vector<std::int32_t> expected;
    std::int64_t result;
    std::uint64_t changes;
    Warning warning;
  };
  const auto even = [](std::int32_t value) { return value % 2 == 0; };
  // Positions come before values or lengths: Insert(1, 2) puts the value 2 at index 1, and
  // RemoveRange(1, 2) takes two items from index 1, turning {1, 2, 3, 4} into {1, 4}. RemoveAll
  // with even on the same list drops 2 and 4 and returns 2.
  const Case cases[] = {
      {"Add", {}, [](IntList& l) { l.Add(1); return 0; }, {1}, 0, 1, Warning::None},
      {"AddRange", {1}, [](IntList& l) { l.AddRange({2, 3}); return 0; }, {1, 2, 3}, 0, 1, Warning::None},
      {"AddRange of nothing", {1}, [](IntList& l) { l.AddRange({}); return 0; }, {1}, 0, 1, Warning::None},
      {"Insert at the front", {1, 2}, [](IntList& l) { l.Insert(0, 9); return 0; }, {9, 1, 2}, 0, 1, Warning::None},
      {"Insert at the end", {1}, [](IntList& l) { l.Insert(1, 2); return 0; }, {1, 2}, 0, 1, Warning::None},
      {"InsertRange", {1, 2}, [](IntList& l) { l.InsertRange(1, {7, 8}); return 0; }, {1, 7, 8, 2}, 0, 1,
       Warning::None},
      {"Remove the first of two", {1, 2, 1}, [](IntList& l) { return std::int64_t{l.Remove(1)}; }, {2, 1}, 1, 1,
       Warning::Deletion},
      {"Remove an absent item", {1}, [](IntList& l) { return std::int64_t{l.Remove(5)}; }, {1}, 0, 1,
       Warning::Deletion},
      {"RemoveAll", {1, 2, 3, 4}, [&](IntList& l) { return std::int64_t{l.RemoveAll(even)}; }, {1, 3}, 2, 1,
       Warning::Deletion},
      {"RemoveAll matching nothing", {1}, [&](IntList& l) { return std::int64_t{l.RemoveAll(even)}; }, {1}, 0, 1,
       Warning::Deletion},
      {"RemoveAt", {1, 2, 3}, [](IntList& l) { l.RemoveAt(1); return 0; }, {1, 3}, 0, 1, Warning::Deletion},
      {"RemoveRange", {1, 2, 3, 4}, [](IntList& l) { l.RemoveRange(1, 2); return 0; }, {1, 4}, 0, 1,
       Warning::Deletion},
      {"Clear", {1, 2}, [](IntList& l) { l.Clear(); return 0; }, {}, 0, 1, Warning::Deletion},
      {"Clear of an empty list", {}, [](IntList& l) { l.Clear(); return 0; }, {}, 0, 1, Warning::Deletion},
      {"Reverse", {1, 2, 3}, [](IntList& l) { l.Reverse(); return 0; }, {3, 2, 1}, 0, 1, Warning::Structure},
      {"Reverse of an empty list", {}, [](IntList& l) { l.Reverse(); return 0; }, {}, 0, 1, Warning::Structure},
      {"Sort", {3, 1, 2}, [](IntList& l) { l.Sort(std::less<>()); return 0; }, {1, 2, 3}, 0, 1,
       Warning::Structure},
      {"Sort of an empty list", {}, [](IntList& l) { l.Sort(std::less<>()); return 0; }, {}, 0, 1,
       Warning::Structure},
      {"indexer set", {1, 2}, [](IntList& l) { l.Set(0, 5); return 0; }, {5, 2}, 0, 1, Warning::None},
      {"indexer set of an equal value", {1, 2}, [](IntList& l) { l.Set(1, 2); return 0; }, {1, 2}, 0, 0,
       Warning::None},
      {"untracked change", {1}, [](IntList& l) { l.Untracked().push_back(2); return 0; }, {1, 2}, 0, 0,
       Warning::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntList list;
    // Fills the list through Untracked, which neither counts nor warns, so the setup stays out of
    // the measurement.
    list.Untracked() = c.initial;
    StartCounting();
    EXPECT_EQ(c.operation(list), c.result);
    EXPECT_EQ(list.Untracked(), c.expected);
    EXPECT_EQ(Changes(), c.changes);
    ExpectWarning(c.warning);
  }
}

// With two items, index 2 is still a valid place to insert but not to read, set or remove, so the
// insert case starts at 3. RemoveRange(3, 0) throws although it would remove nothing, because its
// start is already past the end.
TEST_F(StorageContainersTest, ListErrorsChangeAndCountNothing) {
  struct Case {
    const char* name;
    std::function<void(IntList&)> operation;
  };
  const Case cases[] = {
      {"Insert past the end", [](IntList& l) { l.Insert(3, 0); }},
      {"InsertRange past the end", [](IntList& l) { l.InsertRange(5, {1}); }},
      {"RemoveAt past the end", [](IntList& l) { l.RemoveAt(2); }},
      {"RemoveRange past the end", [](IntList& l) { l.RemoveRange(1, 5); }},
      {"RemoveRange from past the end", [](IntList& l) { l.RemoveRange(3, 0); }},
      {"indexer set past the end", [](IntList& l) { l.Set(2, 0); }},
      {"indexer get past the end", [](IntList& l) { static_cast<void>(l[2]); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntList list;
    list.Untracked() = {1, 2};
    StartCounting();
    EXPECT_THROW(c.operation(list), std::out_of_range);
    EXPECT_EQ(list.Untracked(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(Changes(), 0u);
    // The bounds check has to come before the warning, not just before the change: a failed
    // removal leaves no deletion warning in the log.
    ExpectWarning(Warning::None);
  }
  // An empty list has no valid index to remove, not even 0.
  IntList empty;
  StartCounting();
  EXPECT_THROW(empty.RemoveAt(0), std::out_of_range);
  EXPECT_EQ(Changes(), 0u);
}

using TextMap = StorageDictionary<std::string, std::int32_t>;

// The map follows the list's rules: Remove of an absent key returns 0 but still counts and warns,
// and Set of an equal value counts 0. Set on a new key inserts it.
TEST_F(StorageContainersTest, MapOperationsCountAndWarnAsTheTableSays) {
  struct Case {
    const char* name;
    std::map<std::string, std::int32_t> initial;
    std::function<std::int64_t(TextMap&)> operation;
    std::map<std::string, std::int32_t> expected;
    std::int64_t result;
    std::uint64_t changes;
    Warning warning;
  };
  const Case cases[] = {
      {"Add", {}, [](TextMap& m) { m.Add("a", 1); return 0; }, {{"a", 1}}, 0, 1, Warning::None},
      {"Remove a present key", {{"a", 1}}, [](TextMap& m) { return std::int64_t{m.Remove("a")}; }, {}, 1, 1,
       Warning::Deletion},
      {"Remove an absent key", {{"a", 1}}, [](TextMap& m) { return std::int64_t{m.Remove("b")}; }, {{"a", 1}}, 0, 1,
       Warning::Deletion},
      {"Clear", {{"a", 1}}, [](TextMap& m) { m.Clear(); return 0; }, {}, 0, 1, Warning::Deletion},
      {"Clear of an empty map", {}, [](TextMap& m) { m.Clear(); return 0; }, {}, 0, 1, Warning::Deletion},
      {"indexer set of a new key", {{"a", 1}}, [](TextMap& m) { m.Set("b", 2); return 0; }, {{"a", 1}, {"b", 2}}, 0,
       1, Warning::None},
      {"indexer set of another value", {{"a", 1}}, [](TextMap& m) { m.Set("a", 2); return 0; }, {{"a", 2}}, 0, 1,
       Warning::None},
      {"indexer set of an equal value", {{"a", 1}}, [](TextMap& m) { m.Set("a", 1); return 0; }, {{"a", 1}}, 0, 0,
       Warning::None},
      {"untracked change", {}, [](TextMap& m) { m.Untracked()["a"] = 1; return 0; }, {{"a", 1}}, 0, 0, Warning::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextMap map;
    map.Untracked() = c.initial;
    StartCounting();
    EXPECT_EQ(c.operation(map), c.result);
    EXPECT_EQ(map.Untracked(), c.expected);
    EXPECT_EQ(Changes(), c.changes);
    ExpectWarning(c.warning);
  }

  // Add refuses a key that is present, where Set would overwrite it. Reading an absent key with []
  // throws and, unlike std::map, inserts nothing; Find returns null for it instead.
  TextMap map;
  map.Untracked() = {{"a", 1}};
  StartCounting();
  EXPECT_THROW(map.Add("a", 2), std::invalid_argument);
  EXPECT_THROW(static_cast<void>(map["b"]), std::out_of_range);
  EXPECT_EQ(map.Untracked(), (std::map<std::string, std::int32_t>{{"a", 1}}));
  EXPECT_EQ(Changes(), 0u);
  EXPECT_EQ(map["a"], 1);
  EXPECT_EQ(map.Find("b"), nullptr);
}

// Only a container built with the flags raises them; every change raises them.
TEST_F(StorageContainersTest, TheSyncFlagsOfAContainerAreRaisedByEachOfItsChanges) {
  struct Case {
    bool syncForce;
    bool syncForceRemote;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    // Each bool prints as 0 or 1, so the case {true, false} is traced as "10".
    SCOPED_TRACE(std::to_string(c.syncForce) + std::to_string(c.syncForceRemote));
    StorageDictionary<std::string, String> map(c.syncForce, c.syncForceRemote);
    StorageList<String> list(c.syncForce, c.syncForceRemote);
    // The lambdas have different types, so each is wrapped in std::function to give the braced
    // list one element type. The order matters: Set fills the map that Clear then empties.
    for (const std::function<void()>& change :
         {std::function<void()>([&] { map.Set("a", "b"); }), std::function<void()>([&] { map.Clear(); }),
          std::function<void()>([&] { list.Add("x"); }), std::function<void()>([&] { list.Reverse(); })}) {
      // Lowered before each change, because a flag still up from the previous one would hide a
      // change that raises nothing.
      Manager().SetSyncForce(false);
      Manager().SetSyncForceRemote(false);
      StartCounting();
      change();
      EXPECT_EQ(Changes(), 1u);
      // Compared with the container's own setting in both directions, so raising a flag it was not
      // built with fails too.
      EXPECT_EQ(Manager().SyncForce(), c.syncForce);
      EXPECT_EQ(Manager().SyncForceRemote(), c.syncForceRemote);
    }
  }
  // In the common record, extensions alone carries both.
  Storage::StorageCommon common;
  // The last case above left both flags up.
  Manager().SetSyncForce(false);
  Manager().SetSyncForceRemote(false);
  common.Abtests().Set("k", "v");
  common.RemoteGroupIdDatas().Set("k", 1);
  common.ConfigHub().Set("k", std::make_shared<StorageConfigHub>());
  // Three changes to maps of the same record leave both flags down, so what follows is due to
  // Extensions.
  EXPECT_FALSE(Manager().SyncForce() || Manager().SyncForceRemote());
  StartCounting();
  common.Extensions().Set("a", "b");
  EXPECT_EQ(Changes(), 1u);
  EXPECT_TRUE(Manager().SyncForce());
  EXPECT_TRUE(Manager().SyncForceRemote());
}

// String can hold null, and a null text equals another null but not "".
TEST_F(StorageContainersTest, TextsCompareByContentWithNullApartFromEmpty) {
  StorageList<String> list;
  list.Untracked() = {"", std::nullopt};
  StartCounting();
  list.Set(0, std::nullopt);  // "" -> null is a change
  list.Set(1, std::nullopt);  // null -> null is not
  list.Set(0, std::nullopt);
  EXPECT_EQ(Changes(), 1u);
  // Both items are null by now; Remove takes the first, and the one left is found at index 0.
  EXPECT_TRUE(list.Remove(std::nullopt));
  EXPECT_EQ(list.IndexOf(std::nullopt), 0);
}

// Equality of records is that of their pointers. It decides whether Set counts, and what Remove
// and Contains find.
TEST_F(StorageContainersTest, RecordsAreEqualOnlyToThemselvesAndNeverNull) {
  StorageDictionary<std::string, std::shared_ptr<StorageConfigHub>> map;
  const auto entry = std::make_shared<StorageConfigHub>();
  map.Untracked()["m"] = entry;
  StartCounting();
  map.Set("m", entry);  // the same record
  EXPECT_EQ(Changes(), 0u);
  map.Set("m", std::make_shared<StorageConfigHub>());  // an equal copy
  EXPECT_EQ(Changes(), 1u);

  StorageList<std::shared_ptr<StorageConfigHub>> list;
  list.Untracked() = {entry};
  StartCounting();
  // An equal copy is not found, so nothing is removed, yet the call counts 1 like any Remove.
  // Contains adds nothing to that count.
  EXPECT_FALSE(list.Remove(std::make_shared<StorageConfigHub>()));
  EXPECT_TRUE(list.Contains(entry));
  EXPECT_EQ(Changes(), 1u);

  // Null is refused both for new places and for ones already filled: Set must throw rather than
  // replace the record at index 0 or under "m". Sizes and count stay as they were.
  StartCounting();
  EXPECT_THROW(list.Add(nullptr), std::invalid_argument);
  EXPECT_THROW(list.Set(0, nullptr), std::invalid_argument);
  EXPECT_THROW(map.Add("n", nullptr), std::invalid_argument);
  EXPECT_THROW(map.Set("m", nullptr), std::invalid_argument);
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(map.Count(), 1u);
  EXPECT_EQ(Changes(), 0u);
}

// ConvertAll maps {1, 2} to {"10", "20"} in a vector of its own. Changing and extending that
// vector must leave the list as it was and count nothing.
TEST_F(StorageContainersTest, ConvertAllGivesAPlainListApartFromTheSave) {
  IntList list;
  list.Untracked() = {1, 2};
  StartCounting();
  std::vector<std::string> texts = list.ConvertAll([](std::int32_t value) { return std::to_string(value * 10); });
  texts.push_back("30");
  texts[0] = "changed";
  EXPECT_EQ(list.Untracked(), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(texts, (std::vector<std::string>{"changed", "20", "30"}));
  EXPECT_EQ(Changes(), 0u);
}

}  // namespace
}  // namespace storagetest
