// The value types that game events and item changes carry: the interface states, the
// host screens of a currency change, the resource ids, and the reason record of an item
// change. Plain values; any thread.
#pragma once

#include <cstdint>
#include <string>

enum class DecoUIStatus : std::int32_t {
  Hide = 0,
  Normal = 1,
  Decoration = 2,
  CurrencyFlyTo = 3,
  CurrencyFlyFrom = 4,
  Snap = 5,
};

enum class ResHostUI : std::int32_t {
  None = 0,
  Shop = 1,
  MainUI = 2,
  LevelWinUI = 3,
  BeginnerHelp = 4,
  SpringDayShopUI = 5,
  SpringDayLevelWin = 6,
  SpringDayStartUI = 7,
  SummerDayStartUI = 8,
  SummerDayLevelWin = 9,
  SummerDayLevelFailedUI = 10,
  SummerDayMainUI = 11,
  SummerDayShopUI = 12,
  RouletteDraw = 13,
  DailyLoginMission = 14,
  FoodModelUI = 15,
  FoodModelDetailPopup = 16,
  Gacha = 17,
};

enum class ResourceId : std::int32_t {
  None = 0,
  Gem = 101,
  Coin = 201,
  Energy = 301,
  Energy_Infinity = 302,
  Star = 501,
  Booster1 = 601,
  Booster2 = 602,
  Booster3 = 603,
  PreBoostDoctor = 701,
  PreBoostDevice = 702,
  PreBoostAuto = 703,
  PreBoostExtraCoin = 704,
  PreBoostDoctor_Infinity = 711,
  PreBoostDevice_Infinity = 712,
  PreBoostAuto_Infinity = 713,
  PreBoostExtraCoin_Infinity = 714,
  BattlePass2Coin = 801,
  BattlePassCoin = 802,
  LaboratoryReagent = 901,
  GashaponHammer = 902,
  BoxKey = 1001,
};

// The reason part of an item change; its members match the fields of the same names in
// the item-change analytics message. `reason` holds a value of that message's
// item-change reason enumeration (0 to 51) as its number: the enumeration is generated
// in protocol/, above this folder, which converts with a static_cast.
struct ItemChangeReasonArgs {
  explicit ItemChangeReasonArgs(std::int32_t reason) : reason(reason) {}

  std::int32_t reason;
  std::string data1;
  std::string data2;
  std::string data3;
  std::uint32_t boostId = 0;
  std::uint64_t cardId = 0;
};
