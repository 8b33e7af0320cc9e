/*
 * Checks which resource paths the activity-base manager asks for, when it asks again, and what its
 * lists hold afterwards. The fixture's loader records each requested path in order and takes
 * overrides in its files map, where nullopt stands for a missing text; without an override it
 * serves the sample rows. Each test makes its own manager, so the recorded paths start from lists
 * that are not loaded yet.
 */
#include "SampleTextLoader.h"
#include "config/ActivityBaseConfigManager.h"
#include "config/ConfigErrors.h"
#include "core/TableManager.h"
#include "core/TextResourceLoader.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using BrindleCore::Config::TableReadError;
using Quillmoor::Config::ActivityBase::ActivityBaseConfigManager;

class ActivityBaseConfigManagerTest : public configtest::SampleTablesTest {};

TEST_F(ActivityBaseConfigManagerTest, EachListLoadsOnFirstUseOnlyAndIsTheManagersOwn) {
  ActivityBaseConfigManager manager;
  const auto entities = manager.AbEntityList();
  ASSERT_NE(entities, nullptr);
  EXPECT_EQ(loader_->paths, (std::vector<std::string>{"Configs/Fetures/activitybase_abentity"}));
  EXPECT_EQ(manager.AbEntityList(), entities);  // the same list, no second load
  EXPECT_EQ(loader_->paths.size(), 1u);
  ASSERT_EQ(entities->size(), 2u);
  EXPECT_TRUE((*entities)[0].ValidOrNot);
  EXPECT_FALSE((*entities)[1].ValidOrNot);  // "validornot"
  EXPECT_EQ((*entities)[1].GroupId, 2);
  // The game logic's write is seen by every later reader.
  (*entities)[0].TimeOfDuration = 60;
  EXPECT_EQ((*manager.AbEntityList())[0].TimeOfDuration, 60);

  const auto defines = manager.AbDefineList();
  ASSERT_NE(defines, nullptr);
  EXPECT_EQ((*defines)[0].Id, "battlepass3");
  EXPECT_EQ((*defines)[0].VersionNumberios, 118);
  EXPECT_EQ((*defines)[1].VersionNumberios, 100);  // "versionnumberios"
  EXPECT_EQ((*defines)[0].ResFiltersList, (std::vector<std::string>{"bp3", "common"}));
  // A list column tells "not given" from "given as []": the second row holds no list at all, the
  // first an empty one.
  EXPECT_EQ((*defines)[1].TypesOfOpenCustom, std::nullopt);
  EXPECT_EQ((*defines)[0].TypesOfOpenCustom, std::vector<std::int32_t>{});
  EXPECT_EQ((*manager.AbConfigList())[0].OpenAgainCd, 7);
  EXPECT_TRUE((*manager.AbGroupList())[1].NewPlayerEndDepend);
  // Four tables, four loads: the later getters added one path each, and the repeated reads of the
  // entity list added none.
  EXPECT_EQ(loader_->paths.size(), 4u);
  EXPECT_TRUE(log_.Messages(engine::LogType::Error).empty());

  for (const bool useCache : loader_->cached) EXPECT_TRUE(useCache);
  EXPECT_EQ(&ActivityBaseConfigManager::Instance(), &ActivityBaseConfigManager::Instance());
}

TEST_F(ActivityBaseConfigManagerTest, MissingFilesAreRetriedAndBadOnesRaiseLeavingTheListAbsent) {
  const std::string abgroup = "Configs/Fetures/activitybase_abgroup";
  const std::string abconfig = "Configs/Fetures/activitybase_abconfig";
  const std::string abdefine = "Configs/Fetures/activitybase_abdefine";
  loader_->files[abgroup] = std::nullopt;
  // Blanks around and inside the brackets still make a table of no rows, unlike a blank text,
  // which counts as no table.
  loader_->files[abconfig] = " [ ] ";
  // The first row reads well and the second puts a string in an integer column, so the error must
  // name row 1, counting from zero.
  loader_->files[abdefine] = R"([{"Id":"a"},{"Id":"b","VersionNumberios":"new"}])";
  ActivityBaseConfigManager manager;

  // Missing: none, and one error line per access.
  EXPECT_EQ(manager.AbGroupList(), nullptr);
  EXPECT_EQ(manager.AbGroupList(), nullptr);
  EXPECT_EQ(LoadErrors(abgroup), 2u);
  // "[]" is loaded, once.
  ASSERT_NE(manager.AbConfigList(), nullptr);
  EXPECT_TRUE(manager.AbConfigList()->empty());
  // A text that does not read raises naming the path, the row and the column.
  try {
    (void)manager.AbDefineList();
    ADD_FAILURE() << "read";
  } catch (const TableReadError& error) {
    EXPECT_STREQ(
        error.what(),
        "Configs/Fetures/activitybase_abdefine: table 'abdefine', row 1, column 'VersionNumberios': expected "
        "an integer");
  }
  EXPECT_THROW(manager.tryLoad("abdefine"), TableReadError);  // still absent: read again
  // The repeats carry the proof: abgroup appears twice because a null result is not kept, abconfig
  // once although it was read twice, and abdefine twice because the throw stored nothing.
  EXPECT_EQ(loader_->paths, (std::vector<std::string>{abgroup, abgroup, abconfig, abdefine, abdefine}));

  // The file appears: the next access loads it.
  loader_->files.erase(abgroup);
  // The same manager finds the sample rows without any reset, since its earlier failed loads left
  // no trace.
  ASSERT_NE(manager.AbGroupList(), nullptr);
  EXPECT_EQ(manager.AbGroupList()->size(), 2u);

  // The run-time entries: a table name outside the four, and a row type by its full name.
  configtest::ExpectNotItsTables(manager, {"abentities", "AbEntity", ""});
  // This compares pointers, so a second copy of equal rows would not pass.
  EXPECT_EQ(manager.getConfig("Quillmoor.Config.ActivityBase.AbGroup"), manager.AbGroupList());
  // The name is a row type of another manager, which must raise an error and not give null.
  EXPECT_THROW(manager.getConfig("Quillmoor.Config.Career.Guest"), BrindleCore::Config::KeyNotFoundError);
}

}  // namespace
