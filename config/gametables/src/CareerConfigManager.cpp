/*
 * Hands out the one CareerConfigManager, constructed on the first Instance call.
 */
#include "config/CareerConfigManager.h"

namespace Quillmoor::Config::Career {

CareerConfigManager& CareerConfigManager::Instance() {
  static CareerConfigManager instance;
  return instance;
}

}  // namespace Quillmoor::Config::Career
