// The game's own tables' sample files loaded as the game will: the career and mini-game
// tables through their lazy managers, and every Configs/Tables file through the
// multi-table load, against simdjson's DOM parse of the same bytes, with the rows' heap
// bytes beside the text's bytes per row.

#include "ConfigSampleBench.h"
#include "config/ASMRTables.h"
#include "config/CareerConfigManager.h"
#include "config/FeatureTables.h"
#include "config/GameConfigTables.h"
#include "config/GameTableFile.h"
#include "config/GuideTables.h"
#include "config/SaveDogConfigManager.h"
#include "config/StoreTables.h"

#include <benchmark/benchmark.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

namespace QC = Quillmoor::Config;
using benchconfig::Family;
using benchconfig::Tally;

// Both managers are built inside the call, and each accessor is called here because the tables are
// read lazily. A list not asked for would be missing from the tally, though LazyTables still names
// its file for the DOM parse.
void LoadLazyTables(Tally& tally) {
  QC::Career::CareerConfigManager career;
  tally.Add(career.AchievmentsList());
  tally.Add(career.GuestList());
  tally.Add(career.GuestGroupList());
  QC::SaveDog::SaveDogConfigManager saveDog;
  tally.Add(saveDog.MapList());
  tally.Add(saveDog.LevelList());
}

template <class... Files>
void LoadFiles(Tally& tally) {
  // File is not deducible from an argument, as the lambda takes none, so the call below has to
  // name it through template operator().
  const auto load = [&]<class File>() {
    auto tables = File::Load();
    // The result is tested before use, so a file without tables adds nothing. Tables() gives a
    // tuple, which apply unpacks into one Add per table, in tuple order.
    if (tables) std::apply([&](const auto&... table) { (tally.Add(table), ...); }, tables->Tables());
  };
  (load.template operator()<Files>(), ...);
}

// This type list is kept by hand, while the DOM side takes its paths from GameTableFiles(). Both
// have to cover the same files, or the two timings compare different bytes.
void LoadGameTableFiles(Tally& tally) {
  LoadFiles<QC::Store::Tables, QC::Game::Tables, QC::GameGuide::Tables, QC::OutsideGuide::Tables, QC::ASMR::Tables,
            QC::Story::Tables, QC::TreasureBox::Tables, QC::ControlCenter::Tables, QC::DataCenter::Tables,
            QC::HeadIcon::Tables, QC::HeadIconFrame::Tables, QC::GiftPack::Tables, QC::SevenDayLogin::Tables,
            QC::SmileCollect::Tables, QC::TimedCheckIn::Tables, QC::MissionTables>(tally);
}

// The five paths stand for the five accessors called in LoadLazyTables; change both together.
const Family& LazyTables() {
  static const Family family{
      {"Configs/Fetures/career_achievments", "Configs/Fetures/career_guest", "Configs/Fetures/career_guestgroup",
       "Configs/Fetures/savedog_map", "Configs/Fetures/savedog_level"},
      &LoadLazyTables};
  return family;
}
const Family& GameTableFiles() {
  static const Family family = [] {
    // The paths start empty and are filled from the table file entries once, on the first call.
    Family files{{}, &LoadGameTableFiles};
    for (const QC::GameTableFileEntry& file : QC::GameTableFiles()) files.paths.push_back(file.path());
    return files;
  }();
  return family;
}

void BM_GameTables_Lazy_Load(benchmark::State& state) { benchconfig::LoadFamily(state, LazyTables()); }
void BM_GameTables_Lazy_SimdjsonDom(benchmark::State& state) { benchconfig::ParseFamilyDom(state, LazyTables()); }
void BM_GameTables_Files_Load(benchmark::State& state) { benchconfig::LoadFamily(state, GameTableFiles()); }
void BM_GameTables_Files_SimdjsonDom(benchmark::State& state) {
  benchconfig::ParseFamilyDom(state, GameTableFiles());
}

BENCHMARK(BM_GameTables_Lazy_Load)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameTables_Lazy_SimdjsonDom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameTables_Files_Load)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameTables_Files_SimdjsonDom)->Unit(benchmark::kMicrosecond);

}  // namespace
