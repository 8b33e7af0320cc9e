/*
 * Loads a fixed list of configuration managers and prints what each one holds, as a check that the
 * tables can be read. RunConfigReport walks kEntries in order and calls each entry's load
 * function, which brings its manager to a loaded state and returns the finished text. The helper
 * templates cover the different ways managers load and expose their tables; most of them gather
 * table counts and sample rows in a Lines value. The managers are shared instances, so whatever
 * the report loads stays loaded in them afterwards.
 */
#include "app/ConfigReport.h"

#include "app/ConfigModules.h"

#include "config/ActivityBaseConfigManager.h"
#include "config/ASMRTables.h"
#include "config/BattlePassConfig.h"
#include "config/CareerConfigManager.h"
#include "config/DecorationWorldTables.h"
#include "config/FeatureTables.h"
#include "config/GameConfigTables.h"
#include "config/GameTableFile.h"
#include "config/GashaponConfig.h"
#include "config/GuideTables.h"
#include "config/LaboratoryConfig.h"
#include "config/MapConfigManager.h"
#include "config/MapLayout.h"
#include "config/PatienceRankingConfig.h"
#include "config/PiggyBankConfig.h"
#include "config/RiverRacingConfig.h"
#include "config/SaveDogConfigManager.h"
#include "config/StoreTables.h"
#include "config/TableReader.h"
#include "config/WinStreakConfig.h"
#include "engine/Json.h"

#include <exception>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>

namespace app {
namespace {

namespace QC = Quillmoor::Config;
using BrindleCore::Config::Table;

// What one manager gave: "name count, ..." and the first row of each table.
struct Lines {
  // Grows on one line, while rows holds complete lines that are printed below it; both fill up in
  // the order of the Add calls.
  std::string counts;
  std::string rows;

  // A null table and an empty one are told apart: the first is written as "absent", the second as
  // 0. For a table A with 3 rows and a null table B, counts becomes "A 3, B absent" and rows gets
  // a single line, for A[0]. The null test has to come before size() and front(), and front() also
  // needs at least one row.
  template <class Row>
  void Add(const Table<Row>& table) {
    if (!counts.empty()) counts += ", ";
    counts +=
        Row::TableName() + " " + (table != nullptr ? std::to_string(table->size()) : std::string("absent"));
    if (table != nullptr && !table->empty()) {
      rows += "brindle-client:   " + Row::TableName() + "[0] " + engine::WriteJson(table->front()) + "\n";
    }
  }
};

// A live event: InitConfig() with no remote text (the game logic has none to pass here).
template <class M, auto... Lists>
std::string Event(M& manager) {
  // InitConfig has to run first, because the lists are data members that are read directly
  // afterwards, and ConfigFromRemote is asked about the outcome of that load. The fold visits
  // Lists from left to right, so the template arguments at the call set the order of the printed
  // tables.
  manager.InitConfig();
  Lines lines;
  (lines.Add(manager.*Lists), ...);
  return std::string(manager.ConfigFromRemote() ? "(remote): " : "(built-in): ") + lines.counts + "\n" +
         lines.rows;
}

// A lazy manager: each of its lists read once.
template <class M, auto... Lists>
std::string Lazy(M& manager) {
  // Here Lists are member functions, not data members as in Event: calling one returns its table,
  // so no separate load call is made. The source is a fixed "(built-in)", as these managers are
  // not asked for one.
  Lines lines;
  (lines.Add((manager.*Lists)()), ...);
  return "(built-in): " + lines.counts + "\n" + lines.rows;
}

// A file of the game logic's own tables, "Configs/Tables/<name>", read whole.
template <class File>
std::string GameFile() {
  // Load gives a false value when there is no file to report, and the entry then ends as "missing"
  // instead of failing the report.
  auto tables = File::Load();
  if (!tables) return "(built-in): missing\n";
  Lines lines;
  // Tables() returns a tuple, and std::apply unpacks it so that the fold can add tables of
  // different row types. A table added to the tuple shows up in the report without a change here.
  std::apply([&](const auto&... table) { (lines.Add(table), ...); }, tables->Tables());
  return "(built-in): " + lines.counts + "\n" + lines.rows;
}

// A segmented module as the hub left it (loaded from the hub's caches when it is not yet):
// its group and source, and its sub-modules' rows.
template <class M, auto... Lists>
std::string Module(M& module) {
  // The module is loaded through the hub by its Guid, and a module that is already loaded is left
  // as it is, so the report shows the data the app is using. The second test catches a load that
  // did not succeed; MetaData and the lists are not touched in that case.
  if (!module.IsLoaded) Quillmoor::ConfigHub::ConfigHubManager::Instance()->LoadConfig(module.Guid());
  if (!module.IsLoaded) return "(not loaded)\n";
  Lines lines;
  (lines.Add(module.*Lists), ...);
  return "(" + std::string(module.IsRemote ? "remote" : "built-in") + ", group " +
         std::to_string(module.MetaData->GroupId) + "): " + lines.counts + "\n" + lines.rows;
}

// A per-id manager's tables after its load: "table count, ..." only.
template <class M, class... Rows>
std::string Counts(const M& manager, BrindleCore::Config::RowTypes<Rows...>) {
  // The unnamed RowTypes argument carries no data; it is there so that the compiler can deduce
  // Rows from it. The separator is chosen from whether counts is still empty, giving "A 2, B 5"
  // with no leading comma. A null list counts as 0 here, whereas Lines would write "absent".
  std::string counts;
  ((counts += (counts.empty() ? "" : ", ") + Rows::TableName() + " " +
              std::to_string(manager.template List<Rows>() != nullptr ? manager.template List<Rows>()->size() : 0)),
   ...);
  return counts;
}

// Works for any pointer-like list that can be tested and dereferenced; null counts as 0.
template <class List>
std::size_t SizeOf(const List& list) {
  return list ? list->size() : 0;
}

// One reported manager. Building the table runs no loads: a manager is first touched when
// RunConfigReport calls load. The returned text must end with a newline, since the caller adds
// none.
struct Entry {
  const char* name;
  std::function<std::string()> load;  // the line's text after the name; may throw
};

// The managers, in the order they are reported. Add a manager here.
const Entry kEntries[] = {
    {"BattlePass",
     [] {
       using M = QC::BattlePass::BattlePassConfigManager;
       // Some managers hand out their instance as a reference, as here, and others as a pointer,
       // which is why certain entries below write *M::Instance().
       return Event<M, &M::BaseList>(M::Instance());
     }},
    {"BattlePass2",
     [] {
       using M = QC::BattlePass2::BattlePass2ConfigManager;
       return Event<M, &M::BPBaseList, &M::BPRewardList, &M::BPGiftList>(M::Instance());
     }},
    {"BattlePass3",
     [] {
       using M = QC::BattlePass3::BattlePass3ConfigManager;
       return Event<M, &M::BPBaseList, &M::BPRewardList, &M::BPGiftList, &M::BPTaskList>(M::Instance());
     }},
    {"BattlePass4",
     [] {
       using M = QC::BattlePass4::BattlePass4ConfigManager;
       return Event<M, &M::BPBaseList, &M::BPTaskList, &M::BPRewardList, &M::BPGiftList>(M::Instance());
     }},
    {"BattlePass5",
     [] {
       using M = QC::BattlePass5::BattlePass5ConfigManager;
       return Event<M, &M::BPBaseList, &M::BPTaskList, &M::BPRewardList, &M::BPGiftList>(*M::Instance());
     }},
    {"RiverRacing",
     [] {
       using M = QC::RiverRacing::RiverRacingConfigManager;
       return Event<M, &M::RaceLevelList, &M::WinGroupList, &M::RobotControlList, &M::RobotNameList,
                    &M::RRGiftList>(M::Instance());
     }},
    {"Gashapon",
     [] {
       using M = QC::Gashapon::GashaponConfigManager;
       return Event<M, &M::GABaseConfigList, &M::GAGridConfigList, &M::GASpecialRewardConfigList,
                    &M::GAGiftConfigList>(*M::Instance());
     }},
    {"Laboratory",
     [] {
       using M = QC::Laboratory::LaboratoryConfigManager;
       return Event<M, &M::BaseList, &M::BoxList, &M::PoolList>(M::Instance());
     }},
    {"PatienceRanking",
     [] {
       using M = QC::PatienceRanking::PatienceRankingConfigManager;
       return Event<M, &M::PRConfigList, &M::PRRewardList>(*M::Instance());
     }},
    {"PiggyBank",
     [] {
       using M = QC::PiggyBank::PiggyBankConfigManager;
       return Event<M, &M::BaseList>(M::Instance());
     }},
    {"WinStreak",
     [] {
       using M = QC::WinStreak::WinStreakConfigManager;
       return Event<M, &M::BaseList>(M::Instance());
     }},
    {"ActivityBase",
     [] {
       using M = QC::ActivityBase::ActivityBaseConfigManager;
       return Lazy<M, &M::AbConfigList, &M::AbDefineList, &M::AbGroupList, &M::AbEntityList>(M::Instance());
     }},
    {"Career",
     [] {
       using M = QC::Career::CareerConfigManager;
       return Lazy<M, &M::AchievmentsList, &M::GuestList, &M::GuestGroupList>(M::Instance());
     }},
    {"SaveDog",
     [] {
       using M = QC::SaveDog::SaveDogConfigManager;
       return Lazy<M, &M::MapList, &M::LevelList>(*M::Instance());
     }},
    {"Map1",
     [] {
       namespace Map = Wardline::Config::Map;
       Map::ConfigManager& map = Map::ConfigManager::Instance();
       // The tables are filled for map 1 before GetConfig looks up level 1 in them. A level that
       // is not found prints as "null" and does not fail the entry.
       map.InitConfig(1);
       const auto level = map.GetConfig<Map::Level>(1);
       return "(built-in): " + Counts(map, Map::MapDesignRows{}) + "\nbrindle-client:   level(1) " +
              (level != nullptr ? engine::WriteJson(*level) : std::string("null")) + "\n";
     }},
    {"Map1/layout",
     [] {
       namespace MapData = Wardline::Config::MapData;
       MapData::ConfigManager& layout = MapData::ConfigManager::Instance();
       // Must come before data is dereferenced on the next line, as the layout is loaded by this
       // call. This manager holds a single asset with node lists instead of row tables, so the
       // counts are written out by hand.
       layout.InitConfig(1);
       const MapData::MapAsset& map = *layout.data;
       return "(built-in): nodes " + std::to_string(SizeOf(map.NodesPathFind)) + ", groups " +
              std::to_string(SizeOf(map.NodeDeviceGroups)) + ", devices " + std::to_string(SizeOf(map.NodesDevice)) +
              ", PathNodeSize " + engine::WriteJson(map.PathNodeSize) + "\n";
     }},
    {"Worlds",
     [] {
       namespace Worlds = Decoration::Config::Worlds;
       Worlds::ConfigManager::Instance().InitConfig();
       Lines lines;
       // WorldsList() is read after InitConfig, and as there is a single table, Lines is used
       // directly without one of the helpers.
       lines.Add(Worlds::ConfigManager::Instance().WorldsList());
       return "(built-in): " + lines.counts + "\n" + lines.rows;
     }},
    {"World1",
     [] {
       namespace World = Decoration::Config::World;
       World::ConfigManager& world = World::ConfigManager::Instance();
       // Loads world 1; the row types to count come from WorldIdentity::Rows, so this entry
       // follows that list when it changes.
       world.Init(1);
       return "(built-in): " + Counts(world, World::internal::WorldIdentity::Rows{}) + "\n";
     }},
    {"Tables/Store", &GameFile<QC::Store::Tables>},
    {"Tables/Game", &GameFile<QC::Game::Tables>},
    {"Tables/GameGuide", &GameFile<QC::GameGuide::Tables>},
    {"Tables/OutsideGuide", &GameFile<QC::OutsideGuide::Tables>},
    {"Tables/ASMR", &GameFile<QC::ASMR::Tables>},
    {"Tables/Story", &GameFile<QC::Story::Tables>},
    {"Tables/TreasureBox", &GameFile<QC::TreasureBox::Tables>},
    {"Tables/ControlCenter", &GameFile<QC::ControlCenter::Tables>},
    {"Tables/DataCenter", &GameFile<QC::DataCenter::Tables>},
    {"Tables/HeadIcon", &GameFile<QC::HeadIcon::Tables>},
    {"Tables/HeadIconFrame", &GameFile<QC::HeadIconFrame::Tables>},
    {"Tables/GiftPack", &GameFile<QC::GiftPack::Tables>},
    {"Tables/SevenDayLogin", &GameFile<QC::SevenDayLogin::Tables>},
    {"Tables/SmileCollect", &GameFile<QC::SmileCollect::Tables>},
    {"Tables/TimedCheckIn", &GameFile<QC::TimedCheckIn::Tables>},
    {"Tables/Mission", &GameFile<QC::MissionTables>},
    {"Ad",
     [] {
       using M = Quillmoor::ConfigHub::Ad::AdConfigManager;
       return Module<M, &M::AdBaseList, &M::MappingList, &M::AdRewardList, &M::AdInterstitialList>(M::Instance());
     }},
    {"AdTask",
     [] {
       using M = Quillmoor::ConfigHub::AdTask::AdTaskConfigManager;
       return Module<M, &M::MappingList, &M::AdTaskList, &M::ChestContentList, &M::ItemPackList>(M::Instance());
     }},
    {"AdBox",
     [] {
       using M = Quillmoor::ConfigHub::AdBox::AdBoxConfigManager;
       return Module<M, &M::MappingList, &M::AdBoxList>(M::Instance());
     }},
    {"RvShop",
     [] {
       using M = Quillmoor::ConfigHub::RvShop::RvShopConfigManager;
       return Module<M, &M::MappingList, &M::CoreList, &M::ShopSlotList, &M::RandomRewardList>(M::Instance());
     }},
    {"ReviveGift",
     [] {
       using M = Quillmoor::ConfigHub::ReviveGift::ReviveGiftConfigManager;
       return Module<M, &M::ReviveGiftConfigList, &M::ReviveGiftBaseList>(M::Instance());
     }},
    {"PatienceRankingGroup",
     [] {
       using M = Quillmoor::ConfigHub::PatienceRankingGroup::PatienceRankingGroupConfigManager;
       return Module<M, &M::MappingList, &M::RankingGroupList>(M::Instance());
     }},
    {"ActivityGroup",
     [] {
       using M = Quillmoor::ConfigHub::ActivityGroup::ActivityGroupConfigManager;
       return Module<M, &M::ActivityGroupList>(M::Instance());
     }},
};

}  // namespace

// load() builds its whole text before anything of it is written, so a load that throws leaves just
// the name on the line and "failed: ..." completes it. The loop then goes on with the next
// manager. Exceptions not derived from std::exception pass through to the caller.
void RunConfigReport(std::ostream& out) {
  for (const Entry& entry : kEntries) {
    out << "brindle-client: config " << entry.name << " ";
    try {
      out << entry.load();
    } catch (const std::exception& error) {
      out << "failed: " << error.what() << "\n";
    }
  }
  out << std::flush;
}

}  // namespace app
