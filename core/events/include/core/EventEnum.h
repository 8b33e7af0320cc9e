// The names of the game's events, as sent on the game event dispatcher. Every constant's
// value is its own name except GDPR_ACCEPTED, GDPR_REFUSED, SHOW_BUILD_BUBBLE,
// SELECT_ONE_ITEM and DECORATION_UNLOCK_ITEM. Compile-time constants; any thread.
#pragma once

#include <string_view>

// Names are compared exactly, case included; the unusual spellings (LANGUAGE_CHNAGE,
// GashaopnRefreshRedMark, BattlePassRefreshAbouTicket, AsmrExcuteTimeLine, ...) are the
// names the game logic sends and must stay as they are.
class EventEnum {
 public:
  // The class only scopes the constants, so no object of it can be made. Static constexpr members
  // are implicitly inline, which lets many source files include this header without a separate
  // definition.
  EventEnum() = delete;

  // A listener registered under the literal "GDPR_ACCEPTED" would not hear events sent with this
  // constant, because the dispatcher sees only the value. To build an event from a constant, write
  // std::string(EventEnum::GDPR_ACCEPTED): the conversion from string_view to the event's
  // std::string is explicit.
  static constexpr std::string_view GDPR_ACCEPTED = "PRIVACY_ACCEPTED";
  static constexpr std::string_view GDPR_REFUSED = "PRIVACY_REFUSED";
  static constexpr std::string_view REDPOINT = "REDPOINT";
  static constexpr std::string_view OnConfigHubUpdated = "OnConfigHubUpdated";
  static constexpr std::string_view WORLD_MAINUI_SWITCH = "WORLD_MAINUI_SWITCH";
  // DIAMOND_CHANGED, ENERGY_CHANGED and CURRENCY_CHANGED are three unrelated keys. The dispatcher
  // knows no groups of names, so a listener on CURRENCY_CHANGED is not called for the other two
  // and has to be added under each name it needs.
  static constexpr std::string_view DIAMOND_CHANGED = "DIAMOND_CHANGED";
  static constexpr std::string_view ENERGY_CHANGED = "ENERGY_CHANGED";
  static constexpr std::string_view CLAIMED_FRIEND_GIFT = "CLAIMED_FRIEND_GIFT";
  static constexpr std::string_view REFRESH_FACEBOOK_FRIENDS = "REFRESH_FACEBOOK_FRIENDS";
  static constexpr std::string_view SENTTO_FRIEND_GIFT = "SENTTO_FRIEND_GIFT";
  static constexpr std::string_view ASKEDFOR_FRIEND_GIFT = "ASKEDFOR_FRIEND_GIFT";
  // Queued events are delivered in the order they were queued, across names as well: an error
  // queued before a DOWNLOAD_FINISH reaches its listeners first.
  static constexpr std::string_view DOWNLOAD_ERROR = "DOWNLOAD_ERROR";
  static constexpr std::string_view DOWNLOAD_FINISH = "DOWNLOAD_FINISH";
  static constexpr std::string_view DYNAMIC_DOWNLOAD_REFRESH_EVENT = "DYNAMIC_DOWNLOAD_REFRESH_EVENT";
  static constexpr std::string_view SCREEN_ORIENTATION_CHANGED = "SCREEN_ORIENTATION_CHANGED";
  static constexpr std::string_view ACTIVITY_UPDATE = "ACTIVITY_UPDATE";
  static constexpr std::string_view CURRENCY_CHANGED = "CURRENCY_CHANGED";
  // The value shares only its first words with the constant's name, so a search of logs or data
  // for this event has to use SHOW_BUILD_POINT_ON_WORLD.
  static constexpr std::string_view SHOW_BUILD_BUBBLE = "SHOW_BUILD_POINT_ON_WORLD";
  static constexpr std::string_view HIDE_NODE_BUY = "HIDE_NODE_BUY";
  static constexpr std::string_view SELECT_NODE = "SELECT_NODE";
  static constexpr std::string_view SELECT_THEME_AREA = "SELECT_THEME_AREA";
  // Contains the text of SELECT_NODE, but names are matched whole, so listeners of one do not
  // receive the other.
  static constexpr std::string_view UNSELECT_NODE = "UNSELECT_NODE";
  // Both the verb and the noun differ in the value: code that uses a literal has to say
  // CHOOSE_ONE_BUILDING.
  static constexpr std::string_view SELECT_ONE_ITEM = "CHOOSE_ONE_BUILDING";
  static constexpr std::string_view REMOVE_BUILDING_INFO = "REMOVE_BUILDING_INFO";
  // Here only the last word differs, BUILDING in place of ITEM, which is easy to miss when
  // comparing a logged name with the constant.
  static constexpr std::string_view DECORATION_UNLOCK_ITEM = "DECORATION_UNLOCK_BUILDING";
  static constexpr std::string_view DECORATION_WORLD_FINISH = "DECORATION_WORLD_FINISH";
  static constexpr std::string_view SHOW_OR_HIDE_LONG_PRESS_ARROW = "SHOW_OR_HIDE_LONG_PRESS_ARROW";
  static constexpr std::string_view UNLOCK_MAPAREA = "UNLOCK_MAPAREA";
  static constexpr std::string_view DECO_NEW_NODE_FINISH = "DECO_NEW_NODE_FINISH";
  static constexpr std::string_view LACK_BUILDING_RESOURCES = "LACK_BUILDING_RESOURCES";
  static constexpr std::string_view SaveDogRetry = "SaveDogRetry";
  // Separate from REFRESH_SYSTEM_MAIL and REFRESH_FRIEND_MAIL further down; sending one of the
  // three does not trigger listeners of the others.
  static constexpr std::string_view RefreshMail = "RefreshMail";
  static constexpr std::string_view CloseMail = "CloseMail";
  static constexpr std::string_view FlyRewards = "FlyRewards";
  static constexpr std::string_view ShowDailyBonus = "ShowDailyBonus";
  static constexpr std::string_view FocusOnSuggestNode = "FocusOnSuggestNode";
  static constexpr std::string_view SelectRestaurantStory = "SelectRestaurantStory";
  // Renaming the constant is checked by the compiler at each use, but changing the string is not:
  // a sender or listener that spells the name as a literal would silently stop matching.
  static constexpr std::string_view LANGUAGE_CHNAGE = "LANGUAGE_CHNAGE";
  static constexpr std::string_view SELECT_AREA_THEME_CELL = "SELECT_AREA_THEME_CELL";
  static constexpr std::string_view REFRESH_UPDATE_APP_ICON = "REFRESH_UPDATE_APP_ICON";
  static constexpr std::string_view REFRESH_GACHA_UI = "REFRESH_GACHA_UI";
  static constexpr std::string_view ClickFBLikeUs = "ClickFBLikeUs";
  static constexpr std::string_view ClickWorldMapToggle = "ClickWorldMapToggle";
  static constexpr std::string_view Role_Name_Update = "Role_Name_Update";
  static constexpr std::string_view Role_Head_Icon_Update = "Role_Head_Icon_Update";
  static constexpr std::string_view Role_Head_Icon_Redpoint = "Role_Head_Icon_Redpoint";
  // Not a prefix subscription: ItemDurationUpdate and ItemMaxUpdate have chains of their own, and
  // a listener here hears neither.
  static constexpr std::string_view ItemUpdate = "ItemUpdate";
  static constexpr std::string_view ItemDurationUpdate = "ItemDurationUpdate";
  static constexpr std::string_view ItemMaxUpdate = "ItemMaxUpdate";
  static constexpr std::string_view SmileCollect = "SmileCollect";
  static constexpr std::string_view ShowSmileCollect = "ShowSmileCollect";
  static constexpr std::string_view STORE_SHOP_FREEITEM_CLAIM = "STORE_SHOP_FREEITEM_CLAIM";
  static constexpr std::string_view STORE_CLAIM_FREE_SUCCESS = "STORE_CLAIM_FREE_SUCCESS";
  static constexpr std::string_view STORE_SALE_UPDATE = "STORE_SALE_UPDATE";
  static constexpr std::string_view GuideClaimPatReward = "GuideClaimPatReward";
  static constexpr std::string_view PiggyBankUpdate = "PiggyBankUpdate";
  static constexpr std::string_view MiniBattlePassRefreshRedMark = "MiniBattlePassRefreshRedMark";
  static constexpr std::string_view MiniBattlePassRefreshAboutAdvert = "MiniBattlePassRefreshAboutAdvert";
  static constexpr std::string_view MiniBattlePassRefreshItemState = "MiniBattlePassRefreshItemState";
  // The Mini form above ends with this same text, yet it is another key. A listener that serves
  // both passes has to be added, and later removed, under both names.
  static constexpr std::string_view BattlePassRefreshRedMark = "BattlePassRefreshRedMark";
  static constexpr std::string_view BattlePassRefreshAbouTicket = "BattlePassRefreshAbouTicket";
  static constexpr std::string_view BattlePassRefreshItemState = "BattlePassRefreshItemState";
  static constexpr std::string_view RefreshRiverRacingCarState = "RefreshRiverRacingCarState";
  static constexpr std::string_view LaboratoryRefreshRedMark = "LaboratoryRefreshRedMark";
  static constexpr std::string_view LevelStartBundleRefresh = "LevelStartBundleRefresh";
  static constexpr std::string_view RefreshUpgradeCells = "RefreshUpgradeCells";
  static constexpr std::string_view DEBUG_LOCALIZE_REFRESH = "DEBUG_LOCALIZE_REFRESH";
  static constexpr std::string_view SELECT_HEAD_ICON = "SELECT_HEAD_ICON";
  static constexpr std::string_view SAVE_HEAD_ICON = "SAVE_HEAD_ICON";
  static constexpr std::string_view HEAD_ICON_REDHINT = "HEAD_ICON_REDHINT";
  static constexpr std::string_view THERAPY_REDHINT = "THERAPY_REDHINT";
  static constexpr std::string_view MEDICAL_RECORD_REDHINT = "MEDICAL_RECORD_REDHINT";
  static constexpr std::string_view SELECT_HEAD_ICON_FRAME = "SELECT_HEAD_ICON_FRAME";
  static constexpr std::string_view PREVIEW_HEAD_ICON = "PREVIEW_HEAD_ICON";
  static constexpr std::string_view PREVIEW_HEAD_ICON_FRAME = "PREVIEW_HEAD_ICON_FRAME";
  static constexpr std::string_view OnEntranceUpdate = "OnEntranceUpdate";
  static constexpr std::string_view UpdateEntrances = "UpdateEntrances";
  static constexpr std::string_view AddAchievement = "AddAchievement";
  static constexpr std::string_view GUIDE_EVENT = "GUIDE_EVENT";
  static constexpr std::string_view GAMEGUIDE_START = "GAMEGUIDE_START";
  static constexpr std::string_view GAMEGUIDE_END = "GAMEGUIDE_END";
  // Written without underscores, unlike GAMEGUIDE_START and GAMEGUIDE_END; "GUIDE_STEP_COMPLETE"
  // would be a different event.
  static constexpr std::string_view GUIDESTEPCOMPLETE = "GUIDESTEPCOMPLETE";
  static constexpr std::string_view OnMissionReset = "OnMissionReset";
  static constexpr std::string_view OnEnterNextMap = "OnEnterNextMap";
  static constexpr std::string_view WatchRewardVideo = "WatchRewardVideo";
  static constexpr std::string_view WatchIntervalAd = "WatchIntervalAd";
  static constexpr std::string_view ASMR_Reminder = "ASMR_Reminder";
  // The capital F is part of the key here and in ReFreshGuestGroupUI, while RefreshMail has a
  // small one. A literal with the wrong case finds no listener, and DispatchEvent then returns
  // false.
  static constexpr std::string_view ReFreshAchievementUI = "ReFreshAchievementUI";
  static constexpr std::string_view HOTEL_ADSTASK_NEW = "HOTEL_ADSTASK_NEW";
  static constexpr std::string_view HOTEL_ADSTASK_FINISH_ONE = "HOTEL_ADSTASK_FINISH_ONE";
  static constexpr std::string_view ReLoadWorldUserGroup = "ReLoadWorldUserGroup";
  static constexpr std::string_view OnClickCareerUI = "OnClickCareerUI";
  static constexpr std::string_view REFRESH_SYSTEM_MAIL = "REFRESH_SYSTEM_MAIL";
  static constexpr std::string_view REFRESH_FRIEND_MAIL = "REFRESH_FRIEND_MAIL";
  static constexpr std::string_view CLAIMED_SYSTEM_MAIL_REWARD = "CLAIMED_SYSTEM_MAIL_REWARD";
  static constexpr std::string_view REFRESH_MAILBOX_VISIBLE = "REFRESH_MAILBOX_VISIBLE";
  static constexpr std::string_view REPLIED_FRIEND_GIFT = "REPLIED_FRIEND_GIFT";
  static constexpr std::string_view ReFreshGuestGroupUI = "ReFreshGuestGroupUI";
  static constexpr std::string_view OnActivityStateChanged = "OnActivityStateChanged";
  static constexpr std::string_view UpdateDiseaseStatus = "UpdateDiseaseStatus";
  // The payload is a bool in `datas`, so a listener checks that `datas` is not empty and reads it
  // with std::any_cast<bool>. A cast to another type throws std::bad_any_cast, and a throwing
  // listener makes the dispatcher drop every listener of this name.
  static constexpr std::string_view OnApplicationPause = "OnApplicationPause";
  static constexpr std::string_view OnApplicationFocus = "OnApplicationFocus";
  // An event queued with DispatchEvent waits for a drain in Update, so it is not delivered if no
  // further frame runs. DispatchEventImmediately calls the listeners before it returns.
  static constexpr std::string_view OnApplicationQuit = "OnApplicationQuit";
  static constexpr std::string_view LaterOneDay = "LaterOneDay";
  static constexpr std::string_view LaterOneMonth = "LaterOneMonth";
  static constexpr std::string_view RateUsNow = "RateUsNow";
  static constexpr std::string_view AsmrExcuteTimeLine = "AsmrExcuteTimeLine";
  static constexpr std::string_view HIDE_MAIN_LOADING = "HIDE_MAIN_LOADING";
  static constexpr std::string_view GashaopnRefreshRedMark = "GashaopnRefreshRedMark";
  static constexpr std::string_view GashaopnOpenReward = "GashaopnOpenReward";
  // A new constant needs a value that no other constant has. Two constants with the same text
  // would share one listener chain, and each event would reach the listeners of both.
  static constexpr std::string_view GashaopnSelectItem = "GashaopnSelectItem";
};
