// The game-wide tables: the item catalogue, item reward packages, the global settings (one
// fixed-column row and two tables by key), the shop's offers, local push notification
// texts and the new-version reward, in "Configs/Tables/Game". Loading on the main thread.
#pragma once

#include "config/GameColumns.h"
#include "config/ConfigRow.h"
#include "config/GameTableFile.h"

#include <string_view>

namespace Quillmoor::Config::Game {

// Each list is a macro that applies another macro, C, to one (type, name) pair per column, so
// BRINDLE_CONFIG_ROW decides what a pair turns into. The text expands where the row is declared,
// which must be a namespace that can see Col. A column added at the end needs a backslash on the
// line before it.
#define BRINDLE_GAME_ITEMCONFIG_COLUMNS(C) \
  C(Col::Int, Id)                          \
  C(Col::Int, Type)                        \
  C(Col::IntList, Param)                   \
  C(Col::Int, SubId)                       \
  C(Col::Text, Name)                       \
  C(Col::Text, Pic_res)                    \
  C(Col::Text, Pic_res_big)                \
  C(Col::Text, Pic_res_special)            \
  C(Col::Int, Max)                         \
  C(Col::Int, InitialNum)                  \
  C(Col::Int, AutoClaim)                   \
  C(Col::Int, AutoClaimInterval)           \
  C(Col::Int, Price)                       \
  C(Col::Float, Percentage)                \
  C(Col::IntList, Equipment)
BRINDLE_CONFIG_ROW(ItemConfig, BRINDLE_GAME_ITEMCONFIG_COLUMNS);

// ItemIds and ItemNums are separate lists, and nothing in the row ties their lengths together.
// Code that pairs them by index has to check both sizes first.
#define BRINDLE_GAME_ITEMREWARDS_COLUMNS(C) \
  C(Col::Int, Id)                           \
  C(Col::Text, Comment)                     \
  C(Col::Int, Package)                      \
  C(Col::IntList, ItemIds)                  \
  C(Col::IntList, ItemNums)                 \
  C(Col::Int, Value)
BRINDLE_CONFIG_ROW(ItemRewards, BRINDLE_GAME_ITEMREWARDS_COLUMNS);

// Settings here are columns, so a new one means a new entry in this list. GlobalNumber and
// GlobalString take a new setting as another row, with no change to the code of the row type.
#define BRINDLE_GAME_GLOBAL_COLUMNS(C)           \
  C(Col::Int, MaxUserEnergy)                     \
  C(Col::Int, EnergyGemPrice)                    \
  C(Col::Int, EnergyRefillTime)                  \
  C(Col::Int, EnergyRefillAmount)                \
  C(Col::Int, FacebookLoginUnlockLevel)          \
  C(Col::Int, FBFriendEnergyDailyClaimLimitation) \
  C(Col::Int, InviteRewardDiamond)               \
  C(Col::Int, InviteRewardLevel)                 \
  C(Col::Int, SeverActivityDataFetchCD)          \
  C(Col::Int, DiamondToGold)
BRINDLE_CONFIG_ROW(Global, BRINDLE_GAME_GLOBAL_COLUMNS);

// Value is a Float column even when a setting is a whole number, so a caller wanting an integer
// converts it.
#define BRINDLE_GAME_GLOBALNUMBER_COLUMNS(C) \
  C(Col::Int, Id)                            \
  C(Col::Text, Key)                          \
  C(Col::Float, Value)                       \
  C(Col::Text, Desc)                         \
  C(Col::Text, Log)
BRINDLE_CONFIG_ROW(GlobalNumber, BRINDLE_GAME_GLOBALNUMBER_COLUMNS);

#define BRINDLE_GAME_GLOBALSTRING_COLUMNS(C) \
  C(Col::Int, Id)                            \
  C(Col::Text, Key)                          \
  C(Col::Text, Value)                        \
  C(Col::Text, Desc)
BRINDLE_CONFIG_ROW(GlobalString, BRINDLE_GAME_GLOBALSTRING_COLUMNS);

// Price is a Float here but an Int in ItemConfig, so code that handles both has to convert.
#define BRINDLE_GAME_SHOP_COLUMNS(C) \
  C(Col::Int, Id)                    \
  C(Col::Float, Price)               \
  C(Col::Int, ProductType)           \
  C(Col::Int, PurchaseType)          \
  C(Col::Text, Name)                 \
  C(Col::Text, Description)          \
  C(Col::Text, Image)                \
  C(Col::Int, Amount)                \
  C(Col::Float, Discount)            \
  C(Col::Bool, OnSale)               \
  C(Col::Bool, OnMainPage)           \
  C(Col::Int, Best_deal)             \
  C(Col::Int, LmtNum)                \
  C(Col::Float, ShowDiscount)        \
  C(Col::Text, Icon)                 \
  C(Col::Int, TargetAvgCost)         \
  C(Col::Text, BuyBI)
BRINDLE_CONFIG_ROW(Shop, BRINDLE_GAME_SHOP_COLUMNS);

// The column Text can stand beside the type Col::Text because the type is qualified. It is a list,
// so one row can carry several texts.
#define BRINDLE_GAME_PUSHNOTIFICATION_COLUMNS(C) \
  C(Col::Int, Id)                                \
  C(Col::TextList, Text)                         \
  C(Col::Int, TriggerType)                       \
  C(Col::Int, TriggerPara)
BRINDLE_CONFIG_ROW(PushNotification, BRINDLE_GAME_PUSHNOTIFICATION_COLUMNS);

// This row has BundleId and no Id, so generic code that reads an Id member does not fit it.
#define BRINDLE_GAME_NEWVERSIONREWARD_COLUMNS(C) \
  C(Col::Int, BundleId)                          \
  C(Col::IntList, BundleItemList)                \
  C(Col::IntList, BundleItemCountList)           \
  C(Col::Int, AndroidVersion)                    \
  C(Col::Int, IosVersion)                        \
  C(Col::Text, Content)
BRINDLE_CONFIG_ROW(NewVersionReward, BRINDLE_GAME_NEWVERSIONREWARD_COLUMNS);

// "Configs/Tables/Game": "itemconfig", "itemrewards", "global", "globalnumber",
// "globalstring", "shop", "pushnotification", "newversionreward".
struct Tables : GameTableFile<Tables, ItemConfig, ItemRewards, Global, GlobalNumber, GlobalString, Shop,
                              PushNotification, NewVersionReward> {
  // The base reads this as Derived::kFile inside Path, whose body is instantiated only when used,
  // after Tables is complete. "Game" gives the path "Configs/Tables/Game".
  static constexpr std::string_view kFile = "Game";
};

}  // namespace Quillmoor::Config::Game
