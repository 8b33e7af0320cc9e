// StorageGlobal, the game's save root for player-wide state (account settings, ad counters,
// the Facebook, rating and like-us prompts, mail state, upgrade and new-version rewards,
// social binding rewards, a typed key-value store, analytics bookkeeping, A/B switches, the
// rescue mini-game), and its eleven records. Main thread only.
#pragma once

#include "storage/StorageBase.h"
#include "storage/StorageDictionary.h"
#include "storage/StorageList.h"

#include <cstdint>
#include <string>

namespace BrindleCore::Storage {

// StorageGlobal.account. The launch sequence sets lastLoginVersion to the app's version
// code; the privacy-consent step reads and sets privacy_agreed.
#define BRINDLE_STORAGE_ACCOUNT_FIELDS(VALUE, NESTED)                                        \
  VALUE(isOldPlayer, IsOldPlayer, 0, false, bool)                                            \
  VALUE(osVersion, OsVersion, 0, "", String)                                                 \
  VALUE(privacy_agreed, Privacy_agreed, 0, false, bool)                                      \
  VALUE(notifitionOn, NotifitionOn, 0, false, bool)                                          \
  VALUE(musicClose, MusicClose, 0, false, bool)                                              \
  VALUE(soundEffectClose, SoundEffectClose, 0, false, bool)                                  \
  VALUE(lastLoginVersion, LastLoginVersion, 0, 0, std::int32_t)                              \
  VALUE(roleName, RoleName, 0, "", String)                                                   \
  NESTED(headIconStatusDic, HeadIconStatusDic, 0, (), StorageDictionary<std::int32_t, std::int32_t>) \
  NESTED(headIconRedPointDic, HeadIconRedPointDic, 0, (), StorageDictionary<std::int32_t, bool>)

// A head icon id missing from either map is not the same as one stored with 0 or false. The map's
// indexer throws std::out_of_range for an absent id, so a reader that may meet a new id goes
// through Find, TryGetValue or ContainsKey.
class StorageAccount : public StorageBase {
  // The field list is itself a macro, handed over by name and expanded here with VALUE and NESTED
  // supplied, so it has to be defined above this line. Its entries stand without separators, and
  // each line but the last needs its trailing backslash, or the list ends early.
  BRINDLE_STORAGE_RECORD(StorageAccount, BRINDLE_STORAGE_ACCOUNT_FIELDS)
};

// StorageGlobal.ad: rewarded-video and interstitial views and times per key.
#define BRINDLE_STORAGE_AD_FIELDS(VALUE, NESTED)                                                      \
  VALUE(adResetTime, AdResetTime, 0, 0, std::int64_t)                                                 \
  NESTED(adVideoWatchCount, AdVideoWatchCount, 0, (), StorageDictionary<std::string, std::int32_t>)   \
  NESTED(adVideoWatchTime, AdVideoWatchTime, 0, (), StorageDictionary<std::string, std::int64_t>)     \
  NESTED(unlockAdModule, UnlockAdModule, 0, (), StorageDictionary<std::int32_t, bool>)                \
  NESTED(adIntertialWatchCount, AdIntertialWatchCount, 0, (), StorageDictionary<std::string, std::int32_t>) \
  NESTED(adIntertialWatchTime, AdIntertialWatchTime, 0, (), StorageDictionary<std::string, std::int64_t>)

// Counts and times sit in separate maps that nothing here ties together, so recording one view
// takes two writes. Moving a key's count from 2 to 3 with Set and then storing a new time counts
// two changes; setting the count to 3 again counts none. Text keys iterate in text order, "10"
// before "9", while the int32 keys of unlockAdModule iterate as numbers, 9 before 10.
class StorageAd : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageAd, BRINDLE_STORAGE_AD_FIELDS)
};

// StorageGlobal.fb: the Facebook connection and its prompts.
#define BRINDLE_STORAGE_FB_FIELDS(VALUE, NESTED)                           \
  VALUE(connectFacebook, ConnectFacebook, 0, false, bool)                  \
  VALUE(isPopedReward, IsPopedReward, 0, false, bool)                      \
  VALUE(isLiked, IsLiked, 0, false, bool)                                  \
  VALUE(isClickedLater, IsClickedLater, 0, false, bool)                    \
  VALUE(dt, Dt, 0, 0, std::int64_t)                                        \
  VALUE(loginLastPopTime, LoginLastPopTime, 0, 0, std::int64_t)            \
  VALUE(lastAcceptEnergyTime, LastAcceptEnergyTime, 0, 0, std::int64_t)    \
  VALUE(lastAcceptEnergyCount, LastAcceptEnergyCount, 0, 0, std::int32_t)

// This record holds plain values only, with no map or list. The times start at 0, so a reader has
// to take 0 as "not recorded yet" and not as a real moment. lastAcceptEnergyTime and
// lastAcceptEnergyCount are separate fields, and updating one leaves the other as it was.
class StorageFB : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageFB, BRINDLE_STORAGE_FB_FIELDS)
};

// StorageGlobal.rateUs: the rating prompt.
#define BRINDLE_STORAGE_RATE_US_FIELDS(VALUE, NESTED)          \
  VALUE(finished, Finished, 0, false, bool)                    \
  VALUE(lastPopUpTime, LastPopUpTime, 0, 0, std::int64_t)      \
  VALUE(popTimesiOS, PopTimesiOS, 0, 0, std::int32_t)          \
  VALUE(lastPopiOSTime, LastPopiOSTime, 0, 0, std::int64_t)    \
  VALUE(count, Count, 0, 0, std::int32_t)

// The fields with iOS in their names are kept apart from lastPopUpTime and count. Nothing in the
// record derives one from another, so code that shows a prompt has to write each field it relies
// on.
class StorageRateUs : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageRateUs, BRINDLE_STORAGE_RATE_US_FIELDS)
};

// StorageGlobal.likeUs: the like-us prompt.
#define BRINDLE_STORAGE_LIKE_US_FIELDS(VALUE, NESTED)    \
  VALUE(isPopedReward, IsPopedReward, 0, false, bool)    \
  VALUE(isLiked, IsLiked, 0, false, bool)                \
  VALUE(isClickedLater, IsClickedLater, 0, false, bool)  \
  VALUE(dt, Dt, 0, 0, std::int64_t)                      \
  VALUE(count, Count, 0, 0, std::int32_t)

// isPopedReward, isLiked, isClickedLater and dt have namesakes in StorageFB but are stored
// separately: setting likeUs.isLiked leaves fb.isLiked unchanged.
class StorageLikeUs : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageLikeUs, BRINDLE_STORAGE_LIKE_US_FIELDS)
};

// StorageGlobal.mail: the state per mail id.
#define BRINDLE_STORAGE_MAIL_FIELDS(VALUE, NESTED) \
  NESTED(mailState, MailState, 0, (), StorageDictionary<std::string, std::int32_t>)

// A mail without an entry differs from one whose state is 0: Find gives null for the first and a
// pointer to 0 for the second. Set with 0 on an absent id therefore inserts an entry and counts a
// change, while repeating that call does nothing.
class StorageMail : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageMail, BRINDLE_STORAGE_MAIL_FIELDS)
};

// StorageGlobal.upgradeReward: the app-upgrade reward.
#define BRINDLE_STORAGE_UPGRADE_REWARD_FIELDS(VALUE, NESTED)                                     \
  VALUE(pendingUpgradeReward, PendingUpgradeReward, 0, false, bool)                              \
  NESTED(rewardReceivedDic, RewardReceivedDic, 0, (), StorageDictionary<std::int32_t, bool>)     \
  NESTED(autoOpenDic, AutoOpenDic, 0, (), StorageDictionary<std::int32_t, bool>)                 \
  NESTED(newUserCheckOnce, NewUserCheckOnce, 0, (), StorageDictionary<std::int32_t, bool>)

// The three maps are independent, so an id set in one says nothing about the others. An entry may
// hold false, which makes ContainsKey alone the wrong test for a flag: after Set(7, false) it
// returns true for 7, and the value has to be read as well.
class StorageUpgradeReward : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageUpgradeReward, BRINDLE_STORAGE_UPGRADE_REWARD_FIELDS)
};

// StorageGlobal.socialBind: the rewards for binding Apple and Facebook accounts.
#define BRINDLE_STORAGE_SOCIAL_BIND_FIELDS(VALUE, NESTED)                             \
  VALUE(appleFirstBindPendingReward, AppleFirstBindPendingReward, 0, false, bool)     \
  VALUE(appleBindRewardReceived, AppleBindRewardReceived, 0, false, bool)             \
  VALUE(facebookFirstBindPendingReward, FacebookFirstBindPendingReward, 0, false, bool) \
  VALUE(facebookBindRewardReceived, FacebookBindRewardReceived, 0, false, bool)

// Pending and received are two separate flags for each account kind, so moving a reward from one
// state to the other takes two writes, and the record itself does not link them.
class StorageSocialBind : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageSocialBind, BRINDLE_STORAGE_SOCIAL_BIND_FIELDS)
};

// StorageGlobal.dataCenter: a typed key-value store of the game logic.
#define BRINDLE_STORAGE_DATA_CENTER_FIELDS(VALUE, NESTED)                                \
  NESTED(intData, IntData, 0, (), StorageDictionary<std::string, std::int32_t>)          \
  NESTED(floatData, FloatData, 0, (), StorageDictionary<std::string, float>)             \
  NESTED(longData, LongData, 0, (), StorageDictionary<std::string, std::int64_t>)        \
  NESTED(stringData, StringData, 0, (), StorageDictionary<std::string, String>)

// The map chosen decides the type, and the same key can live in all four at once: "a" may be 3 in
// intData and 0.5 in floatData, and removing one leaves the other. Set skips a write only when the
// values compare equal. A NaN never equals itself, so storing it again in floatData counts every
// time, and in stringData a null text replacing "" counts as a change.
class StorageDataCenter : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageDataCenter, BRINDLE_STORAGE_DATA_CENTER_FIELDS)
};

// StorageGlobal.newVersionReward: the versions whose new-version reward was taken.
#define BRINDLE_STORAGE_NEW_VERSION_FIELDS(VALUE, NESTED)                                    \
  NESTED(androidVersionRewardGots, AndroidVersionRewardGots, 0, (), StorageList<std::int32_t>) \
  NESTED(iosVersionRewardGots, IosVersionRewardGots, 0, (), StorageList<std::int32_t>)       \
  VALUE(canGetNewVersionReward, CanGetNewVersionReward, 0, false, bool)

// The lists keep the order of adding and do not reject duplicates. Adding 120 twice leaves two
// entries, and Remove(120) then takes out only the first, so a caller wanting each version once
// checks Contains before Add.
class StorageNewVersion : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageNewVersion, BRINDLE_STORAGE_NEW_VERSION_FIELDS)
};

// StorageGlobal.saveDog: the progress of the line-drawing rescue mini-game.
#define BRINDLE_STORAGE_SAVE_DOG_FIELDS(VALUE, NESTED)                   \
  NESTED(finishedLevel, FinishedLevel, 0, (), StorageList<std::int32_t>) \
  NESTED(stageRewards, StageRewards, 0, (), StorageList<std::int32_t>)

// Both lists grow through Add or Insert, not through Set, which needs an existing index. With
// three elements, Set(3, value) throws std::out_of_range, while Insert(3, value) appends.
class StorageSaveDog : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageSaveDog, BRINDLE_STORAGE_SAVE_DOG_FIELDS)
};

// The root, its members built in field order.
#define BRINDLE_STORAGE_GLOBAL_FIELDS(VALUE, NESTED)                                              \
  NESTED(account, Account, 0, (), StorageAccount)                                                 \
  NESTED(ad, Ad, 0, (), StorageAd)                                                                \
  NESTED(fb, Fb, 0, (), StorageFB)                                                                \
  NESTED(rateUs, RateUs, 0, (), StorageRateUs)                                                    \
  NESTED(likeUs, LikeUs, 0, (), StorageLikeUs)                                                    \
  NESTED(mail, Mail, 0, (), StorageMail)                                                          \
  NESTED(upgradeReward, UpgradeReward, 0, (), StorageUpgradeReward)                               \
  NESTED(socialBind, SocialBind, 0, (), StorageSocialBind)                                        \
  NESTED(biEvents, BiEvents, 0, (), StorageDictionary<std::int32_t, std::int32_t>)                \
  NESTED(dataCenter, DataCenter, 0, (), StorageDataCenter)                                        \
  VALUE(lastPopWindowTime, LastPopWindowTime, 0, 0, std::int64_t)                                 \
  NESTED(newVersionReward, NewVersionReward, 0, (), StorageNewVersion)                            \
  NESTED(biSendTagDic, BiSendTagDic, 0, (), StorageDictionary<std::string, bool>)                 \
  NESTED(debugKeyDic, DebugKeyDic, 0, (), StorageDictionary<std::string, bool>)                   \
  VALUE(asmrOpen, AsmrOpen, 0, false, bool)                                                       \
  NESTED(abtestGroup, AbtestGroup, 0, (), StorageDictionary<std::string, std::int32_t>)           \
  VALUE(abtestOpen_preboost, AbtestOpen_preboost, 0, false, bool)                                 \
  VALUE(initSwitches, InitSwitches, 0, false, bool)                                               \
  VALUE(hasMarkOldPatientsRewardClaimed, HasMarkOldPatientsRewardClaimed, 0, false, bool)         \
  NESTED(saveDog, SaveDog, 0, (), StorageSaveDog)

// The eleven records are named here as plain types, unlike the records inside StorageDecoration's
// maps, which are held by std::shared_ptr and exist only once an entry is added. Four maps,
// biEvents, biSendTagDic, debugKeyDic and abtestGroup, belong to the root directly.
class StorageGlobal : public StorageBase {
  // Since members are built in list order, moving an entry in the field list also moves when that
  // member is built.
  BRINDLE_STORAGE_RECORD(StorageGlobal, BRINDLE_STORAGE_GLOBAL_FIELDS)
};

}  // namespace BrindleCore::Storage
