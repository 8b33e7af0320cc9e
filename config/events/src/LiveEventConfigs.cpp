/*
 * Defines the Instance functions of the configuration managers that are plain objects. Each one
 * forwards to a shared helper, which builds the manager on the first call and returns the same
 * object afterwards. Building runs only the default constructor.
 */
#include "config/ActivityBaseConfigManager.h"
#include "config/BattlePassConfig.h"
#include "config/LaboratoryConfig.h"
#include "config/PiggyBankConfig.h"
#include "config/RiverRacingConfig.h"
#include "config/WinStreakConfig.h"

// The plain managers, each made on the first access of its Instance and kept for the
// process.
namespace {

template <class T>
T& Kept() {
  // One static exists per T, so the battle pass managers share no state. Its initialization runs
  // once, even if first calls race.
  static T instance;
  return instance;
}

}  // namespace

namespace Quillmoor::Config {

// The return type is looked up before the class scope opens and needs its namespace; the body is
// inside that scope and does not.
BattlePass::BattlePassConfigManager& BattlePass::BattlePassConfigManager::Instance() {
  return Kept<BattlePassConfigManager>();
}
BattlePass2::BattlePass2ConfigManager& BattlePass2::BattlePass2ConfigManager::Instance() {
  return Kept<BattlePass2ConfigManager>();
}
BattlePass3::BattlePass3ConfigManager& BattlePass3::BattlePass3ConfigManager::Instance() {
  return Kept<BattlePass3ConfigManager>();
}
BattlePass4::BattlePass4ConfigManager& BattlePass4::BattlePass4ConfigManager::Instance() {
  return Kept<BattlePass4ConfigManager>();
}
RiverRacing::RiverRacingConfigManager& RiverRacing::RiverRacingConfigManager::Instance() {
  return Kept<RiverRacingConfigManager>();
}
Laboratory::LaboratoryConfigManager& Laboratory::LaboratoryConfigManager::Instance() {
  return Kept<LaboratoryConfigManager>();
}
PiggyBank::PiggyBankConfigManager& PiggyBank::PiggyBankConfigManager::Instance() {
  return Kept<PiggyBankConfigManager>();
}
WinStreak::WinStreakConfigManager& WinStreak::WinStreakConfigManager::Instance() {
  return Kept<WinStreakConfigManager>();
}
ActivityBase::ActivityBaseConfigManager& ActivityBase::ActivityBaseConfigManager::Instance() {
  return Kept<ActivityBaseConfigManager>();
}

}  // namespace Quillmoor::Config
