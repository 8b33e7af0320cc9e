// The game's segmented configuration modules, in the order the client registers and
// reports them. Main thread.
#pragma once

#include "config/ActivityGroupConfigManager.h"
#include "config/AdBoxConfigManager.h"
#include "config/AdConfigManager.h"
#include "config/AdTaskConfigManager.h"
#include "config/PatienceRankingGroupConfigManager.h"
#include "config/ReviveGiftConfigManager.h"
#include "config/RvShopConfigManager.h"

#include <array>

namespace app {

// The seven modules' instances (made on first use, not registered by this).
inline std::array<Quillmoor::ConfigHub::ConfigManagerBase*, 7> ConfigModules() {
  namespace Hub = Quillmoor::ConfigHub;
  return {&Hub::Ad::AdConfigManager::Instance(),
          &Hub::AdTask::AdTaskConfigManager::Instance(),
          &Hub::AdBox::AdBoxConfigManager::Instance(),
          &Hub::RvShop::RvShopConfigManager::Instance(),
          &Hub::ReviveGift::ReviveGiftConfigManager::Instance(),
          &Hub::PatienceRankingGroup::PatienceRankingGroupConfigManager::Instance(),
          &Hub::ActivityGroup::ActivityGroupConfigManager::Instance()};
}

}  // namespace app
