/*
 * Finds and loads a game table from nothing but its row type's full name. Each file's static
 * functions are stored as plain pointers in one list, and LoadGameTable walks that list until a
 * file names the type. It then loads that whole file and hands back the one table, keeping no
 * cache.
 */
#include "config/ASMRTables.h"
#include "config/ConfigErrors.h"
#include "config/FeatureTables.h"
#include "config/GameConfigTables.h"
#include "config/GameTableFile.h"
#include "config/GuideTables.h"
#include "config/StoreTables.h"
#include "config/TableCatalogue.h"

#include <algorithm>

namespace Quillmoor::Config {
namespace {

template <class File>
GameTableFileEntry EntryOf() {
  // The initialisers are positional and must follow GameTableFileEntry's member order.
  return {File::kFile, &File::Path, &File::FullNames, &File::LoadErased};
}

}  // namespace

std::string GameTablesPath(std::string_view file) { return "Configs/Tables/" + std::string(file); }

std::span<const GameTableFileEntry> GameTableFiles() {
  // Static storage keeps the returned span valid after the call.
  static const GameTableFileEntry files[] = {
      EntryOf<Store::Tables>(),         EntryOf<Game::Tables>(),          EntryOf<GameGuide::Tables>(),
      EntryOf<OutsideGuide::Tables>(),  EntryOf<ASMR::Tables>(),          EntryOf<Story::Tables>(),
      EntryOf<TreasureBox::Tables>(),   EntryOf<ControlCenter::Tables>(), EntryOf<DataCenter::Tables>(),
      EntryOf<HeadIcon::Tables>(),      EntryOf<HeadIconFrame::Tables>(), EntryOf<GiftPack::Tables>(),
      EntryOf<SevenDayLogin::Tables>(), EntryOf<SmileCollect::Tables>(),  EntryOf<TimedCheckIn::Tables>(),
      EntryOf<MissionTables>(),
  };
  return files;
}

std::shared_ptr<void> LoadGameTable(std::string_view fullTypeName) {
  if (BrindleCore::Config::TableCatalogue::Find(fullTypeName) != nullptr) {
    for (const GameTableFileEntry& file : GameTableFiles()) {
      const std::vector<std::string> names = file.fullNames();
      const auto found = std::find(names.begin(), names.end(), fullTypeName);
      if (found == names.end()) continue;
      const std::optional<std::vector<std::shared_ptr<void>>> tables = file.load();
      // Names and tables expand from the same Rows pack, so positions agree: StoreItem, first in
      // its file, is tables[0].
      return tables ? (*tables)[static_cast<std::size_t>(found - names.begin())] : nullptr;
    }
  }
  throw BrindleCore::Config::KeyNotFoundError(fullTypeName);
}

}  // namespace Quillmoor::Config
