// The store screen's tables: the items and their kinds, the layout of the screen's two
// grids, item bundles and the daily gift, in "Configs/Tables/Store". Any thread for the
// rows; loading on the main thread.
#pragma once

#include "config/GameColumns.h"
#include "config/ConfigRow.h"
#include "config/GameTableFile.h"

#include <string_view>

namespace Quillmoor::Config::Store {

// `ItemType` is the (text) Id of a StoreItemType row.
#define BRINDLE_STORE_STOREITEM_COLUMNS(C) \
  C(Col::Int, Id)                          \
  C(Col::Text, ItemType)                   \
  C(Col::IntList, Area)                    \
  C(Col::Int, Order)                       \
  C(Col::Int, Tag)                         \
  C(Col::Text, Discount)                   \
  C(Col::Text, Prefab)                     \
  C(Col::Text, Name)                       \
  C(Col::Text, Icon)                       \
  C(Col::Bool, ShowSaleIcon)               \
  C(Col::Int, BuyCount)                    \
  C(Col::Int, IapId)                       \
  C(Col::IntList, Items)                   \
  C(Col::IntList, ItemsCount)              \
  C(Col::Int, BuyBI)
BRINDLE_CONFIG_ROW(StoreItem, BRINDLE_STORE_STOREITEM_COLUMNS);

#define BRINDLE_STORE_STOREITEMTYPE_COLUMNS(C) \
  C(Col::Text, Id)                             \
  C(Col::Int, Style)                           \
  C(Col::Int, MainShowArea)                    \
  C(Col::IntList, HomeOrder)                   \
  C(Col::Int, MainOrder)
BRINDLE_CONFIG_ROW(StoreItemType, BRINDLE_STORE_STOREITEMTYPE_COLUMNS);

#define BRINDLE_STORE_BASE_COLUMNS(C)  \
  C(Col::Int, Id)                      \
  C(Col::IntList, MainShowType)        \
  C(Col::IntList, BigPadding)          \
  C(Col::Float, BigSpace)              \
  C(Col::IntList, SmallPadding)        \
  C(Col::FloatList, SmallCellSize)     \
  C(Col::FloatList, SmallSpace)        \
  C(Col::Int, SmallConstraintCount)
BRINDLE_CONFIG_ROW(Base, BRINDLE_STORE_BASE_COLUMNS);

#define BRINDLE_STORE_BUNDLE_COLUMNS(C) \
  C(Col::Int, Id)                       \
  C(Col::Int, StoreId)                  \
  C(Col::Int, IapId)                    \
  C(Col::IntList, Items)                \
  C(Col::IntList, ItemsCount)           \
  C(Col::Int, Discount)                 \
  C(Col::IntList, Price)
BRINDLE_CONFIG_ROW(Bundle, BRINDLE_STORE_BUNDLE_COLUMNS);

#define BRINDLE_STORE_DAILYGIFT_COLUMNS(C) \
  C(Col::Int, Id)                          \
  C(Col::IntList, ItemID)                  \
  C(Col::IntList, ItemNum)
BRINDLE_CONFIG_ROW(DailyGift, BRINDLE_STORE_DAILYGIFT_COLUMNS);

// "Configs/Tables/Store": "storeitem", "storeitemtype", "base", "bundle", "dailygift".
struct Tables : GameTableFile<Tables, StoreItem, StoreItemType, Base, Bundle, DailyGift> {
  static constexpr std::string_view kFile = "Store";
};

}  // namespace Quillmoor::Config::Store
