/*
 * Follows table files from JSON text to typed rows. A file entry, or a namespace's Tables::Load,
 * reads one text that holds several tables, and Get hands out the rows of one of them;
 * LoadGameTable reaches the same tables by full name. The text comes from the sample loader of the
 * base fixture, and a test may replace a file by its path before loading. Three outcomes must stay
 * apart: a missing file gives no result and a logged error, a table the file does not name gives
 * null, and a bad value throws.
 */
#include "SampleTextLoader.h"
#include "config/ASMRTables.h"
#include "config/ConfigErrors.h"
#include "config/FeatureTables.h"
#include "config/GameConfigTables.h"
#include "config/GameTableFile.h"
#include "config/GuideTables.h"
#include "config/StoreTables.h"
#include "config/TableCatalogue.h"
#include "core/TableManager.h"
#include "engine/Log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace QC = Quillmoor::Config;
using BrindleCore::Config::TableCatalogue;
using BrindleCore::Config::TableReadError;

// Needs no teardown of its own, unlike the decoration world fixture, because Load returns its
// tables to the caller instead of filling a singleton.
class GameTableFilesTest : public configtest::SampleTablesTest {};

TEST_F(GameTableFilesTest, EveryFileLoadsEveryTableItListsThroughTheCatalogue) {
  std::vector<std::string> files;
  std::size_t tables = 0;
  for (const QC::GameTableFileEntry& file : QC::GameTableFiles()) {
    SCOPED_TRACE(std::string(file.file));
    files.emplace_back(file.file);
    EXPECT_EQ(file.path(), "Configs/Tables/" + std::string(file.file));
    // The tables come back as pointers to void, one for each full name. The loop below pairs the
    // two lists by index, which is why their sizes are asserted first.
    const std::optional<std::vector<std::shared_ptr<void>>> loaded = file.load();
    ASSERT_TRUE(loaded.has_value());
    const std::vector<std::string> names = file.fullNames();
    ASSERT_EQ(loaded->size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      const BrindleCore::Config::TableEntry* entry = TableCatalogue::Find(names[i]);
      ASSERT_NE(entry, nullptr);
      EXPECT_NE((*loaded)[i], nullptr);  // every sample file holds every table of its namespace
      // The same table by the second route: the full name alone has to lead to the right file and
      // to the table inside it.
      EXPECT_NE(QC::LoadGameTable(names[i]), nullptr);
      ++tables;
    }
  }
  // The order of the entries is compared as well, so a new file has to be added here at its place
  // in the list.
  EXPECT_EQ(files, (std::vector<std::string>{"Store", "Game", "GameGuide", "OutsideGuide", "ASMR", "Story",
                                             "TreasureBox", "ControlCenter", "DataCenter", "HeadIcon",
                                             "HeadIconFrame", "GiftPack", "SevenDayLogin", "SmileCollect",
                                             "TimedCheckIn", "Mission"}));
  // Store 5, Game 8, the two guides 8 together, ASMR 5 and the remaining eleven files 21, which
  // makes 47 tables in 16 files.
  EXPECT_EQ(tables, 5u + 8u + 8u + 5u + 21u);
  EXPECT_TRUE(log_.Messages(engine::LogType::Error).empty());
  // These files are requested with the cache on, where the decoration worlds ask for theirs with
  // it off.
  for (const bool useCache : loader_->cached) EXPECT_TRUE(useCache);

  EXPECT_EQ(QC::Store::Tables::FullNames(),
            (std::vector<std::string>{"Quillmoor.Config.Store.StoreItem", "Quillmoor.Config.Store.StoreItemType",
                                      "Quillmoor.Config.Store.Base", "Quillmoor.Config.Store.Bundle",
                                      "Quillmoor.Config.Store.DailyGift"}));
  // Career.Guest is a catalogued row type, but none of the files listed above holds it.
  // Store.Banner is the other case, a known file without such a table. Both are errors in the name
  // and throw, whereas a missing file only gives null.
  EXPECT_THROW(QC::LoadGameTable("Quillmoor.Config.Career.Guest"), BrindleCore::Config::KeyNotFoundError);
  EXPECT_THROW(QC::LoadGameTable("Quillmoor.Config.Store.Banner"), BrindleCore::Config::KeyNotFoundError);
}

TEST_F(GameTableFilesTest, RowsReadTheirKeysInAnyCaseAndKeepAbsentListsApartFromEmptyOnes) {
  const auto store = QC::Store::Tables::Load();
  ASSERT_TRUE(store.has_value());
  // Get returns a shared pointer that is gone after this statement. The reference stays valid
  // because store holds the same rows, so store has to outlive items.
  const auto& items = *store->Get<QC::Store::StoreItem>();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Discount, "-20%");
  EXPECT_TRUE(items[0].ShowSaleIcon);
  EXPECT_EQ(items[1].ItemType, "coin");  // "itemtype"
  // A list or text the row does not give is nullopt, while a list given as [] is an empty vector,
  // as with Area on the next line. Code that reads such a column has to handle both.
  EXPECT_EQ(items[1].Discount, std::nullopt);
  EXPECT_EQ(items[1].Area, std::vector<std::int32_t>{});
  const auto& base = (*store->Get<QC::Store::Base>())[0];
  EXPECT_FLOAT_EQ(base.BigSpace, 12.5f);
  // Exact comparison works for these floats because 220 and 260.5 have exact binary forms. The
  // price 1.99 further down has none and is compared with EXPECT_FLOAT_EQ.
  EXPECT_EQ(base.SmallCellSize, (std::vector<float>{220.0f, 260.5f}));
  EXPECT_EQ((*store->Get<QC::Store::StoreItemType>())[1].HomeOrder, std::nullopt);
  EXPECT_EQ((*store->Get<QC::Store::Bundle>())[1].StoreId, 1002);  // "storeid"
  EXPECT_EQ((*store->Get<QC::Store::DailyGift>())[1].ItemID, std::vector<std::int32_t>{101});  // "itemid"

  const auto game = QC::Game::Tables::Load();
  ASSERT_TRUE(game.has_value());
  const auto& global = (*game->Get<QC::Game::Global>())[0];
  EXPECT_EQ(global.FBFriendEnergyDailyClaimLimitation, 20);
  EXPECT_EQ(global.SeverActivityDataFetchCD, 300);
  EXPECT_EQ(global.DiamondToGold, 100);  // "diamondtogold"
  const auto& shop = *game->Get<QC::Game::Shop>();
  EXPECT_EQ(shop[0].Best_deal, 1);
  EXPECT_EQ(shop[1].LmtNum, 1);  // "lmtnum"
  EXPECT_FLOAT_EQ(shop[1].Price, 1.99f);
  EXPECT_EQ((*game->Get<QC::Game::ItemConfig>())[1].Pic_res, "energy");  // "pic_res"
  EXPECT_EQ((*game->Get<QC::Game::ItemConfig>())[1].Pic_res_big, std::nullopt);
  EXPECT_EQ((*game->Get<QC::Game::PushNotification>())[0].Text,
            (std::vector<std::string>{"push_energy_full", "push_energy_full_2"}));

  const auto guide = QC::GameGuide::Tables::Load();
  const auto outside = QC::OutsideGuide::Tables::Load();
  ASSERT_TRUE(guide.has_value());
  ASSERT_TRUE(outside.has_value());
  // The two guides each have their own GuideStep. FinishParm is a list of texts in this one and a
  // single text in the outside guide, so "tap" is expected in two shapes.
  const auto& steps = *guide->Get<QC::GameGuide::GuideStep>();
  EXPECT_EQ(steps[0].FinishParm, std::vector<std::string>{"tap"});
  EXPECT_EQ(steps[1].Radius, (std::vector<float>{60.5f, 40.0f}));  // "radius"
  EXPECT_FALSE(steps[1].HasMask);                                 // "hasmask"
  EXPECT_EQ(steps[1].StartBI, std::nullopt);
  const auto& outsideSteps = *outside->Get<QC::OutsideGuide::GuideStep>();
  EXPECT_EQ(outsideSteps[0].FinishParm, "tap");
  EXPECT_TRUE(outsideSteps[0].IgnoreAddRaycaster);
  EXPECT_EQ(outsideSteps[1].ActionType, std::vector<std::int32_t>{});  // "actiontype"
  EXPECT_EQ(outsideSteps[1].ArrowParam, std::nullopt);
  EXPECT_EQ(outsideSteps[1].Characteroffset, (std::vector<std::int32_t>{20, 0}));  // "characteroffset"
  EXPECT_EQ((*outside->Get<QC::OutsideGuide::GuideGroup>())[1].TriggerValue1, "level_5");

  const auto asmr = QC::ASMR::Tables::Load();
  ASSERT_TRUE(asmr.has_value());
  const auto& timeLines = *asmr->Get<QC::ASMR::CustomerTimeLine>();
  EXPECT_TRUE(timeLines[0].IsEndTriggerStepCount);
  EXPECT_EQ(timeLines[1].NeedWatingActionFinished, std::vector<std::int32_t>{});
  EXPECT_EQ(timeLines[1].FinishAction, std::nullopt);
  EXPECT_EQ((*asmr->Get<QC::ASMR::Level>())[1].UnlockLevelID, 1);  // "unlocklevelid"
  // The loaded tables are temporaries here, and they last until the end of the full expression,
  // which is long enough to read one number.
  EXPECT_EQ((*QC::TimedCheckIn::Tables::Load()->Get<QC::TimedCheckIn::Base>())[1].LevelWinReduceCD, 900);
}

// Rows are shared and can be changed. Each Get on the same loaded tables gives access to the same
// row objects, so a write through one pointer shows through the next, while a new Load builds its
// rows afresh from the text.
TEST_F(GameTableFilesTest, TheGameLogicsWritesAreSeenByLaterReadersUntilTheTableIsLoadedAgain) {
  auto asmr = QC::ASMR::Tables::Load();
  auto data = QC::DataCenter::Tables::Load();
  ASSERT_TRUE(asmr.has_value());
  ASSERT_TRUE(data.has_value());
  const auto actions = asmr->Get<QC::ASMR::ActionCofnig>();
  const auto events = data->Get<QC::DataCenter::DataEventEnum>();
  (*actions)[0].FinishAction = 5;
  (*events)[1].DataType = "counter";
  EXPECT_EQ((*asmr->Get<QC::ASMR::ActionCofnig>())[0].FinishAction, 5);
  EXPECT_EQ((*data->Get<QC::DataCenter::DataEventEnum>())[1].DataType, "counter");

  // Loaded again: the file's values, while the rows handed out earlier keep the writes.
  const auto again = QC::ASMR::Tables::Load();
  EXPECT_EQ((*again->Get<QC::ASMR::ActionCofnig>())[0].FinishAction, 0);
  EXPECT_EQ((*QC::DataCenter::Tables::Load()->Get<QC::DataCenter::DataEventEnum>())[1].DataType, "time");
  // The pointer taken before the reload still owns the old rows, so they neither vanish nor change
  // back to 0.
  EXPECT_EQ((*actions)[0].FinishAction, 5);
}

TEST_F(GameTableFilesTest, AMissingFileIsLoggedAndABadOneNamesItsFirstFailingTable) {
  const std::string smile = "Configs/Tables/SmileCollect";
  loader_->files[smile] = std::nullopt;
  EXPECT_FALSE(QC::SmileCollect::Tables::Load().has_value());
  EXPECT_EQ(QC::LoadGameTable("Quillmoor.Config.SmileCollect.Rewards"), nullptr);
  // One error for each attempt: Load and LoadGameTable both try the file again, and the first
  // failure is not remembered.
  EXPECT_EQ(LoadErrors(smile), 2u);

  // A table the file does not name is absent; an empty one is loaded.
  const std::string story = "Configs/Tables/Story";
  // The first table is named but has no rows, so it is loaded and empty. The second key differs
  // from "mapdesc" in its capitals and is not recognised, although column keys are accepted in any
  // case.
  loader_->files[story] = R"({"storyconfig": [], "MapDesc": [{"Id": 1}]})";
  const auto stories = QC::Story::Tables::Load();
  ASSERT_TRUE(stories.has_value());
  ASSERT_NE(stories->Get<QC::Story::StoryConfig>(), nullptr);
  EXPECT_TRUE(stories->Get<QC::Story::StoryConfig>()->empty());
  EXPECT_EQ(stories->Get<QC::Story::MapDesc>(), nullptr);  // table names are matched exactly

  const std::string control = "Configs/Tables/ControlCenter";
  // Two tables are bad: schedule has a number as its text Id in row 0, maincontrol in row 1. The
  // error must name maincontrol although schedule comes first in the text, so the order of reading
  // is not that of the JSON. Rows are counted from 0.
  loader_->files[control] =
      R"({"schedule": [{"Id": 3}], "maincontrol": [{"Id": "store"}, {"Id": 4}], "mainui": []})";
  // Caught by hand and not with EXPECT_THROW, because the message itself is compared. Without an
  // exception, the ADD_FAILURE line reports it.
  try {
    (void)QC::ControlCenter::Tables::Load();
    ADD_FAILURE() << "read";
  } catch (const TableReadError& error) {
    EXPECT_STREQ(error.what(),
                 "Configs/Tables/ControlCenter: table 'maincontrol', row 1, column 'Id': expected a string or null");
  }
  // mainui is a valid empty list here, yet asking for it alone still throws, because a bad table
  // elsewhere in the file fails the whole read.
  EXPECT_THROW(QC::LoadGameTable("Quillmoor.Config.ControlCenter.MainUI"), TableReadError);
}

}  // namespace
