// The segmented module base on the ad box module: the remote group JSON against the
// built-in file filtered by group, sources that do not read, the hub asked while nothing is
// loaded, the cache operations of GetConfig, HasGroup over the built-in rules, and reloads.
#include "ModuleFixture.h"

#include "config/AdBoxConfigManager.h"
#include "config/TableReader.h"
#include "network/ConfigHubManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace configtest {
namespace {

namespace Hub = Quillmoor::ConfigHub;
using Hub::AdBox::AdBoxConfigManager;
using Hub::AdBox::Mapping;

// The key under which the tests replace the built-in file in loader_->files. IdentityAndInstance
// checks it against the module's BuiltInPath; if the two differed, the replacements would no
// longer reach the module.
constexpr const char* kPath = "Configs/UserGroup/adbox";
constexpr const char* kLoadError = "ConfigHub -> Load Configs/UserGroup/adbox error!";

// Keeps the list's order, so the comparisons below check order as well as content. It dereferences
// MappingList without a null check.
std::vector<std::int32_t> MappingIds(AdBoxConfigManager& module) {
  std::vector<std::int32_t> ids;
  for (const Mapping& row : *module.MappingList) ids.push_back(row.Id);
  return ids;
}

class SegmentedModuleTest : public ModuleTest {};

// A remote text is taken when metadata is given and both tables are present and read. In the other
// cases the module falls back to the built-in file, keeps the mapping rows of the pinned group (0
// without a pin) and reports versions 1 and 1 with that group.
TEST_F(SegmentedModuleTest, RemoteDataIsTakenWholeOrTheBuiltInFileOfTheGroup) {
  // Row 7 is of group 9 and row 8 of group 5, while the metadata names group 5 and the case pins
  // 3. Both rows must survive, which shows that neither group filters remote rows.
  const std::string complete =
      R"({"mapping":[{"Id":7,"UserGroup":9,"AdBox":1},{"Id":8,"UserGroup":5}],"adbox":[{"Id":1,"CD":60}]})";
  const Hub::MetaData remote{2, 4, 5};
  struct Case {
    const char* name;
    std::optional<Hub::MetaData> metaData;
    std::optional<std::string> json;
    std::optional<std::int32_t> pinned;  // the save's pinned group
    bool remote;
    std::vector<std::int32_t> mapping;
    Hub::MetaData expected;
    int parseErrors;
  };
  // The built-in expectations rest on the sample file: mapping rows 1 and 4 belong to group 0, row
  // 2 to group 1, rows 3 and 5 to group 3. A text that lacks a key falls back silently; one that
  // fails to read also logs one parse error.
  const std::vector<Case> cases = {
      {"remote complete, rows never filtered", remote, complete, 3, true, {7, 8}, remote, 0},
      {"extra keys and no rules", remote, R"({"mapping":[{"Id":7}],"adbox":[],"other":{"x":1}})", std::nullopt, true,
       {7}, remote, 0},
      {"missing a key: group 0 without a pin", remote, R"({"mapping":[{"Id":7}]})", std::nullopt, false, {1, 4},
       {1, 1, 0}, 0},
      {"missing a key: the pinned group", remote, R"({"mapping":[{"Id":7}]})", 3, false, {3, 5}, {1, 1, 3}, 0},
      {"a key in other case is not found", remote, R"({"Mapping":[],"adbox":[]})", std::nullopt, false, {1, 4},
       {1, 1, 0}, 0},
      {"no metadata", std::nullopt, complete, 1, false, {2}, {1, 1, 1}, 0},
      {"rows that do not read", remote, R"({"mapping":[{"Id":"seven"}],"adbox":[]})", std::nullopt, false, {1, 4},
       {1, 1, 0}, 1},
      {"not an object", remote, "[1,2]", std::nullopt, false, {1, 4}, {1, 1, 0}, 1},
      {"nothing given", std::nullopt, std::nullopt, std::nullopt, false, {1, 4}, {1, 1, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pin is kept in the save and not in the module, so a new module alone would still see the
    // pin of the case before.
    Unpin("config_adbox");
    if (c.pinned) Pin("config_adbox", *c.pinned);
    log_.Clear();
    AdBoxConfigManager module;
    module.InitConfig(c.metaData, c.json);
    EXPECT_TRUE(module.IsLoaded);
    EXPECT_EQ(module.IsRemote, c.remote);
    EXPECT_EQ(MappingIds(module), c.mapping);
    ASSERT_TRUE(module.MetaData.has_value());
    EXPECT_EQ(module.MetaData->GroupId, c.expected.GroupId);
    EXPECT_EQ(module.MetaData->VersionIOS, c.expected.VersionIOS);
    EXPECT_EQ(module.MetaData->VersionAndroid, c.expected.VersionAndroid);
    EXPECT_EQ(Lines(engine::LogType::Error, "ConfigHub -> Error when parse json:{e}"), c.parseErrors);
    if (!c.remote) {
      EXPECT_EQ(module.AdBoxList->size(), 3u) << "the shared table keeps every group's rows";
    }
  }
}

// When neither source reads, the lists, metadata and loaded flag stay as they were, yet IsRemote
// still turns true.
TEST_F(SegmentedModuleTest, NoSourceThatReadsChangesNothingButIsRemote) {
  AdBoxConfigManager module;
  module.InitConfig(Hub::MetaData{1, 1, 5}, R"({"mapping":[{"Id":7}],"adbox":[]})");
  // Held so that the later checks compare the list itself: reloading equal rows into a new list
  // would fail them.
  const auto before = module.MappingList;
  struct Case {
    const char* name;
    std::optional<std::string> file;
  };
  for (const Case& c : std::vector<Case>{{"missing", std::nullopt}, {"empty", ""}, {"malformed", "{\"mapping\":["}}) {
    SCOPED_TRACE(c.name);
    loader_->files[kPath] = c.file;
    log_.Clear();
    // The first InitConfig left the flag true. Without this reset the check below could not tell
    // that the failed load sets it.
    module.IsRemote = false;
    module.InitConfig(std::nullopt, std::nullopt);
    EXPECT_TRUE(module.IsRemote);
    EXPECT_TRUE(module.IsLoaded);
    EXPECT_EQ(module.MappingList, before);
    EXPECT_EQ(module.MetaData->GroupId, 5);
    EXPECT_EQ(Lines(engine::LogType::Error, kLoadError), 1);
  }

  // A remote text whose first table reads and whose second does not stores neither.
  loader_->files[kPath] = std::nullopt;
  // With the built-in file missing there is nothing to fall back on, so a half-stored remote text
  // would show as row 99 or group 6.
  module.InitConfig(Hub::MetaData{1, 1, 6}, R"({"mapping":[{"Id":99}],"adbox":[{"Id":"x"}]})");
  EXPECT_EQ(module.MappingList, before);
  EXPECT_EQ(module.MetaData->GroupId, 5);

  // A module that has had no successful load has no metadata, but its lists are empty rather than
  // null, so callers can iterate them.
  AdBoxConfigManager fresh;
  fresh.InitConfig(std::nullopt, std::nullopt);
  EXPECT_FALSE(fresh.IsLoaded);
  EXPECT_FALSE(fresh.MetaData.has_value());
  EXPECT_TRUE(fresh.MappingList->empty());
}

TEST_F(SegmentedModuleTest, WhileNotLoadedEveryGetConfigAsksTheHubAgain) {
  loader_->files[kPath] = std::nullopt;
  AdBoxConfigManager module;
  EXPECT_TRUE(module.GetConfig<Mapping>()->empty()) << "an unregistered module is not loaded by the hub";
  EXPECT_EQ(Lines(engine::LogType::Error, kLoadError), 0);
  // From here on the hub loads the module when asked. The loop expects one error line after the
  // first call and two after the second, so Init itself must not try to load.
  module.Init();
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE(call);
    EXPECT_TRUE(module.GetConfig<Mapping>()->empty());
    EXPECT_EQ(Lines(engine::LogType::Error, kLoadError), call);
  }
  // Erasing the entry brings the sample file back, whereas nullopt means no file. The next
  // GetConfig then finds the two rows of group 0 without another Init.
  loader_->files.erase(kPath);
  EXPECT_EQ(module.GetConfig<Mapping>()->size(), 2u);
  EXPECT_TRUE(module.IsLoaded);
  const int reads = static_cast<int>(loader_->paths.size());
  module.GetConfig<Mapping>();
  EXPECT_EQ(static_cast<int>(loader_->paths.size()), reads) << "a loaded module is not asked again";
  // A type that is none of the module's tables throws instead of giving an empty list.
  EXPECT_THROW(module.ConfigManagerBase::GetConfig<int>(), std::out_of_range);
  module.Release();
}

TEST_F(SegmentedModuleTest, GetConfigAppliesTheCacheOperationOnly) {
  AdBoxConfigManager module;
  // Empty arrays are enough for a complete text, since only the keys must be there. The metadata
  // supplies what is pinned below: Android version 3 and group 5.
  module.InitConfig(Hub::MetaData{2, 3, 5}, R"({"mapping":[],"adbox":[]})");
  const std::uint64_t changes = SaveChanges();
  module.GetConfig<Mapping>();
  EXPECT_EQ(SaveChanges(), changes) << "no arguments change no cache";
  EXPECT_FALSE(PinOf("config_adbox").has_value());
  module.GetConfig<Mapping>(Hub::CacheOperate::UseCache);
  ASSERT_TRUE(PinOf("config_adbox").has_value());
  const API::ConfigHubPin pin = *PinOf("config_adbox");
  EXPECT_EQ(pin.userGroup, 5);
  EXPECT_EQ(pin.versionAndroid, 3);
  EXPECT_EQ(pin.duration, -1) << "the default duration pins for good";
}

TEST_F(SegmentedModuleTest, HasGroupReadsTheBuiltInRules) {
  {
    // No InitConfig comes first: HasGroup reads the rules by itself on its first call.
    AdBoxConfigManager module;
    for (const auto& [group, known] : std::vector<std::pair<int, bool>>{{0, true}, {1, true}, {3, true}, {2, false}}) {
      SCOPED_TRACE(group);
      EXPECT_EQ(module.HasGroup(group), known);
    }
    EXPECT_EQ(module.RulesList->size(), 3u);
    EXPECT_EQ(module.RulesList->at(1).DataKey, std::optional<std::string>("pay_total"));
  }
  struct Case {
    const char* name;
    std::optional<std::string> file;
    int errors;
  };
  // Two HasGroup calls mean two reads. A missing or empty file logs an error on each, hence 2; a
  // text that reads but holds no rules logs none.
  for (const Case& c : std::vector<Case>{{"missing", std::nullopt, 2}, {"empty", "", 2}, {"no rules", "{}", 0},
                                         {"empty rules", R"({"rules":[]})", 0}}) {
    SCOPED_TRACE(c.name);
    loader_->files[kPath] = c.file;
    log_.Clear();
    loader_->paths.clear();
    AdBoxConfigManager module;
    EXPECT_FALSE(module.HasGroup(0));
    EXPECT_FALSE(module.HasGroup(0));
    EXPECT_EQ(loader_->paths.size(), 2u) << "empty rules are read again";
    EXPECT_EQ(Lines(engine::LogType::Error, kLoadError), c.errors);
  }
  loader_->files[kPath] = R"({"rules":[{"GroupId":"one"}]})";
  AdBoxConfigManager module;
  // Rules that do not read raise out of HasGroup, unlike the rows given to InitConfig, whose
  // errors are logged and followed by the fallback.
  EXPECT_THROW(module.HasGroup(1), BrindleCore::Config::TableReadError);
}

TEST_F(SegmentedModuleTest, ASecondInitConfigReplacesTheListsAndEarlierListsKeepTheirRows) {
  AdBoxConfigManager module;
  module.InitConfig(std::nullopt, std::nullopt);
  const auto mapping = module.GetConfig<Mapping>();
  const auto adbox = module.GetConfig<Hub::AdBox::AdBox>();
  // The first load ran without a pin and took group 0, rows 1 and 4. Pinning 3 makes the second
  // load give rows 3 and 5, so old and new lists can be told apart.
  Pin("config_adbox", 3);
  module.InitConfig(std::nullopt, std::nullopt);
  EXPECT_EQ(MappingIds(module), (std::vector<std::int32_t>{3, 5}));
  EXPECT_NE(module.AdBoxList, adbox) << "every list is replaced";
  ASSERT_EQ(mapping->size(), 2u);
  EXPECT_EQ(mapping->at(0).Id, 1);
  EXPECT_EQ(mapping->at(1).Id, 4);
}

TEST_F(SegmentedModuleTest, IdentityAndInstance) {
  AdBoxConfigManager& module = AdBoxConfigManager::Instance();
  EXPECT_EQ(&module, &AdBoxConfigManager::Instance());
  EXPECT_FALSE(Hub::ConfigHubManager::Instance()->IsRegistered(&module)) << "making it does not register it";
  EXPECT_EQ(module.Guid(), "config_adbox");
  EXPECT_EQ(module.SubModules(), (std::vector<std::string>{"Mapping", "AdBox"}));
  EXPECT_EQ(AdBoxConfigManager::BuiltInPath(), kPath);
  // CheckTable asks only whether both keys are there: without "adbox" it refuses, and a null value
  // under the key is accepted.
  boost::json::object table{{"mapping", boost::json::array()}};
  EXPECT_FALSE(module.CheckTable(table));
  table["adbox"] = nullptr;
  EXPECT_TRUE(module.CheckTable(table));
}

}  // namespace
}  // namespace configtest
