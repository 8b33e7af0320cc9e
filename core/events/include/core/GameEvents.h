// The typed game events: each is bound to one event name, set by its constructor, and
// carries named payload fields. Listeners of that name cast the received BaseEvent to the
// class. Plain data, like BaseEvent.
#pragma once

#include "core/BaseEvent.h"
#include "core/GameEventPayloads.h"
#include "engine/Math.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// --- events without payload ---

class ActivityUpdateEvent : public BaseEvent {
 public:
  // Has no payload, so the type and the name "ACTIVITY_UPDATE" are all a listener gets; anything
  // else it needs has to be read from elsewhere when the event arrives.
  ActivityUpdateEvent() : BaseEvent("ACTIVITY_UPDATE") {}
};

namespace Activity::PiggyBank {
// The nested namespace keeps this very general class name apart from other update events.
// Namespaces play no part in delivery: listeners register under the string "PiggyBankUpdate".
class UpdateStatusEvent : public BaseEvent {
 public:
  UpdateStatusEvent() : BaseEvent("PiggyBankUpdate") {}
};
}  // namespace Activity::PiggyBank

class HideNodeBuyEvent : public BaseEvent {
 public:
  HideNodeBuyEvent() : BaseEvent("HIDE_NODE_BUY") {}
};

class PrivacyAcceptedEvent : public BaseEvent {
 public:
  PrivacyAcceptedEvent() : BaseEvent("PRIVACY_ACCEPTED") {}
};

class PrivacyRefusedEvent : public BaseEvent {
 public:
  PrivacyRefusedEvent() : BaseEvent("PRIVACY_REFUSED") {}
};

class RefreshFacebookFriendsEvent : public BaseEvent {
 public:
  RefreshFacebookFriendsEvent() : BaseEvent("REFRESH_FACEBOOK_FRIENDS") {}
};

class RefreshMailboxVisible : public BaseEvent {
 public:
  // The class name lacks the usual Event suffix, but it is used like the others. Listeners depend
  // on the string, so renaming the class leaves delivery alone while changing the string cuts off
  // listeners still registered under the old one.
  RefreshMailboxVisible() : BaseEvent("REFRESH_MAILBOX_VISIBLE") {}
};

class RefreshSystemMailEvent : public BaseEvent {
 public:
  RefreshSystemMailEvent() : BaseEvent("REFRESH_SYSTEM_MAIL") {}
};

class ScreenOrientationChangedEvent : public BaseEvent {
 public:
  ScreenOrientationChangedEvent() : BaseEvent("SCREEN_ORIENTATION_CHANGED") {}
};

class ShowSmileCollectEvent : public BaseEvent {
 public:
  ShowSmileCollectEvent() : BaseEvent("ShowSmileCollect") {}
};

class StoreSaleUpdateEvent : public BaseEvent {
 public:
  StoreSaleUpdateEvent() : BaseEvent("STORE_SALE_UPDATE") {}
};

// The interface switched state; which state is not carried (the arguments are accepted
// and dropped), so listeners learn only that the switch happened.
class DecoUIEvent : public BaseEvent {
 public:
  // Both parameters are unnamed because nothing stores them: DecoUIEvent(DecoUIStatus::Hide) and
  // DecoUIEvent(DecoUIStatus::Snap, true) build events with the same content.
  explicit DecoUIEvent(DecoUIStatus /*status*/, bool /*fromLongPress*/ = false)
      : BaseEvent("WORLD_MAINUI_SWITCH") {}
};

// --- gifts and mail ---

class ClaimedFriendGiftEvent : public BaseEvent {
 public:
  // Takes the id by value and moves it into the field, so a caller that passes a temporary or a
  // moved string pays for no copy. An empty id is stored as it is.
  explicit ClaimedFriendGiftEvent(std::string giftId)
      : BaseEvent("CLAIMED_FRIEND_GIFT"), giftId_(std::move(giftId)) {}
  // The reference points into the event and shows later SetGiftId calls; copy the string to keep
  // it beyond the event's life.
  const std::string& GiftId() const { return giftId_; }
  void SetGiftId(std::string value) { giftId_ = std::move(value); }

 private:
  std::string giftId_;
};

class RepliedFriendGiftEvent : public BaseEvent {
 public:
  explicit RepliedFriendGiftEvent(std::string giftId)
      : BaseEvent("REPLIED_FRIEND_GIFT"), giftId_(std::move(giftId)) {}
  const std::string& GiftId() const { return giftId_; }
  // The dispatcher takes events by shared pointer, so a change made here is seen by every holder
  // of the same event object, not just by the caller.
  void SetGiftId(std::string value) { giftId_ = std::move(value); }

 private:
  std::string giftId_;
};

// Keeps its own copy of the ids: later changes to the caller's list do not show here.
class SenttoFriendGiftEvent : public BaseEvent {
 public:
  explicit SenttoFriendGiftEvent(std::vector<std::string> facebookIds)
      : BaseEvent("SENTTO_FRIEND_GIFT"), facebookIds_(std::move(facebookIds)) {}
  // Refers to the event's own list, so it must not outlive the event, and SetFacebookIds
  // invalidates iterators taken from it.
  const std::vector<std::string>& FacebookIds() const { return facebookIds_; }
  void SetFacebookIds(std::vector<std::string> value) { facebookIds_ = std::move(value); }

 private:
  std::vector<std::string> facebookIds_;
};

class ClaimedSystemMailRewardEvent : public BaseEvent {
 public:
  explicit ClaimedSystemMailRewardEvent(std::string mailId)
      : BaseEvent("CLAIMED_SYSTEM_MAIL_REWARD"), mailId_(std::move(mailId)) {}
  const std::string& MailId() const { return mailId_; }
  void SetMailId(std::string value) { mailId_ = std::move(value); }

 private:
  std::string mailId_;
};

// --- currencies, items, resources ---

class DiamondChangedEventd : public BaseEvent {
 public:
  // The current amount comes first, the change second. Both are plain 32-bit integers, so swapped
  // arguments compile without an error; the constructor does not compare the two.
  DiamondChangedEventd(std::int32_t curNum, std::int32_t changedNum)
      : BaseEvent("DIAMOND_CHANGED"), currentNumber_(curNum), changedNumber_(changedNum) {}
  std::int32_t CurrentNumber() const { return currentNumber_; }
  void SetCurrentNumber(std::int32_t value) { currentNumber_ = value; }
  std::int32_t ChangedNumber() const { return changedNumber_; }
  void SetChangedNumber(std::int32_t value) { changedNumber_ = value; }

 private:
  std::int32_t currentNumber_;
  std::int32_t changedNumber_;
};

class EnergyChangedEvent : public BaseEvent {
 public:
  // The flag comes first, and numbers convert to bool silently: EnergyChangedEvent(20, 5, false)
  // compiles but yields unlimited = true, current = 5 and changed = 0.
  EnergyChangedEvent(bool isUnlimited, std::int32_t curNum, std::int32_t changedNum)
      : BaseEvent("ENERGY_CHANGED"),
        isEnergyUnlimited_(isUnlimited),
        currentNumber_(curNum),
        changedNumber_(changedNum) {}
  bool IsEnergyUnlimited() const { return isEnergyUnlimited_; }
  void SetIsEnergyUnlimited(bool value) { isEnergyUnlimited_ = value; }
  std::int32_t CurrentNumber() const { return currentNumber_; }
  void SetCurrentNumber(std::int32_t value) { currentNumber_ = value; }
  std::int32_t ChangedNumber() const { return changedNumber_; }
  void SetChangedNumber(std::int32_t value) { changedNumber_ = value; }

 private:
  bool isEnergyUnlimited_;
  std::int32_t currentNumber_;
  std::int32_t changedNumber_;
};

class ResChangeEvent : public BaseEvent {
 public:
  // The last two parameters are easy to mix up, since a bool converts to an integer.
  // ResChangeEvent(ResourceId::Coin, ResHostUI::Shop, false) sets IgnoreNumber to 0 and leaves
  // AnimateChange true; to turn the animation off, pass the number as well: (ResourceId::Coin,
  // ResHostUI::Shop, 0, false).
  ResChangeEvent(ResourceId cId, ResHostUI flyUI, std::int32_t ignoreNumber = 0, bool animateChange = true)
      : BaseEvent("CURRENCY_CHANGED"),
        AnimateChange(animateChange),
        currencyId_(cId),
        flyUI_(flyUI),
        ignoreNumber_(ignoreNumber) {}
  ResourceId CurrencyId() const { return currencyId_; }
  ResHostUI FlyUI() const { return flyUI_; }
  std::int32_t IgnoreNumber() const { return ignoreNumber_; }

  // Unlike the other three values, which have getters only, this one can still be changed after
  // construction.
  bool AnimateChange;

 private:
  ResourceId currencyId_;
  ResHostUI flyUI_;
  std::int32_t ignoreNumber_;
};

class ItemDurationUpdateEvent : public BaseEvent {
 public:
  // The id is a plain integer, not a ResourceId, so an enumerator needs a static_cast. The
  // timestamp is unsigned: a negative value passed in would wrap to a very large one.
  ItemDurationUpdateEvent(std::int32_t id, std::uint64_t timestamp)
      : BaseEvent("ItemDurationUpdate"), id_(id), timestamp_(timestamp) {}
  std::int32_t Id() const { return id_; }
  std::uint64_t Timestamp() const { return timestamp_; }

 private:
  std::int32_t id_;
  std::uint64_t timestamp_;
};

class ItemMaxUpdateEvent : public BaseEvent {
 public:
  ItemMaxUpdateEvent(std::int32_t id, std::int32_t max) : BaseEvent("ItemMaxUpdate"), id_(id), max_(max) {}
  std::int32_t Id() const { return id_; }
  std::int32_t Max() const { return max_; }

 private:
  std::int32_t id_;
  std::int32_t max_;
};

class ItemUpdateEvent : public BaseEvent {
 public:
  // The change comes before the count, the reverse of DiamondChangedEventd. ItemUpdateEvent(201,
  // 5, 105) gives Delta() 5 and Count() 105, while the same amounts there are passed as (105, 5).
  ItemUpdateEvent(std::int32_t id, std::int32_t delta, std::int32_t count)
      : BaseEvent("ItemUpdate"), id_(id), delta_(delta), count_(count) {}
  std::int32_t Id() const { return id_; }
  std::int32_t Delta() const { return delta_; }
  std::int32_t Count() const { return count_; }

 private:
  std::int32_t id_;
  std::int32_t delta_;
  std::int32_t count_;
};

class LackBuildingResourceEvent : public BaseEvent {
 public:
  // The registered name ends in the plural "RESOURCES" although the class name is singular; a
  // listener has to use the string exactly.
  explicit LackBuildingResourceEvent(std::int32_t pointId)
      : BaseEvent("LACK_BUILDING_RESOURCES"), m_BuildingPointId(pointId) {}
  std::int32_t m_BuildingPointId;
};

// --- world map, nodes, interface ---

class ClickWorldMapToggleEvent : public BaseEvent {
 public:
  explicit ClickWorldMapToggleEvent(std::int32_t toggleType)
      : BaseEvent("ClickWorldMapToggle"), toggleType_(toggleType) {}
  std::int32_t ToggleType() const { return toggleType_; }

 private:
  std::int32_t toggleType_;
};

class LongPressArrowEvent : public BaseEvent {
 public:
  // The position is required even when isShow is false, and is stored either way, so a listener
  // should look at m_Show first.
  LongPressArrowEvent(bool isShow, engine::Vector2 pos)
      : BaseEvent("SHOW_OR_HIDE_LONG_PRESS_ARROW"), m_Show(isShow), m_PointPos(pos) {}
  bool m_Show;
  engine::Vector2 m_PointPos;
};

// Built as (index, value): index first.
class RedPointEvent : public BaseEvent {
 public:
  // The initialisers follow the order in which the fields are declared, value_ before index_, not
  // the parameter order. RedPointEvent(3, 1) gives Index() 3 and Value() 1.
  RedPointEvent(std::int32_t index, std::int32_t value)
      : BaseEvent("REDPOINT"), value_(value), index_(index) {}
  std::int32_t Value() const { return value_; }
  void SetValue(std::int32_t value) { value_ = value; }
  std::int32_t Index() const { return index_; }
  void SetIndex(std::int32_t value) { index_ = value; }

 private:
  std::int32_t value_;
  std::int32_t index_;
};

// The point id given to the constructor is kept in `nodeId`.
class SelectItemEvent : public BaseEvent {
 public:
  // In itemId(itemId) the outer name is the field and the inner one the parameter. Listeners
  // register under "CHOOSE_ONE_BUILDING", which does not resemble the class name.
  SelectItemEvent(std::int32_t pointId, std::int32_t itemId)
      : BaseEvent("CHOOSE_ONE_BUILDING"), nodeId(pointId), itemId(itemId) {}
  std::int32_t nodeId;
  std::int32_t itemId;
};

class SelectNodeEvent : public BaseEvent {
 public:
  // A bool given second becomes the item id: SelectNodeEvent(true, true) sets ItemId to 1 and
  // leaves FromFirstBuy false. An omitted item id cannot be told from an explicit 0.
  explicit SelectNodeEvent(bool focus, std::int32_t itemId = 0, bool fromFirstBuy = false)
      : BaseEvent("SELECT_NODE"), FocusOn(focus), ItemId(itemId), FromFirstBuy(fromFirstBuy) {}
  bool FocusOn;
  std::int32_t ItemId;
  bool FromFirstBuy;
};

class SelectThemeAreaEvent : public BaseEvent {
 public:
  explicit SelectThemeAreaEvent(std::int32_t areaId) : BaseEvent("SELECT_THEME_AREA"), AreaId(areaId) {}
  std::int32_t AreaId;
};

class ShowBubbleEvent : public BaseEvent {
 public:
  // One event serves both showing and hiding, so listeners of "SHOW_BUILD_POINT_ON_WORLD" must
  // read IsShow rather than take the event's arrival as a request to show.
  explicit ShowBubbleEvent(bool isShow) : BaseEvent("SHOW_BUILD_POINT_ON_WORLD"), IsShow(isShow) {}
  bool IsShow;
};

class ShowDailyBonusEvent : public BaseEvent {
 public:
  explicit ShowDailyBonusEvent(bool showDailyBonus)
      : BaseEvent("ShowDailyBonus"), showDailyBonus_(showDailyBonus) {}
  bool ShowDailyBonus() const { return showDailyBonus_; }

 private:
  bool showDailyBonus_;
};

// Shares the caller's list (shared ownership: sender and listeners see one list), so
// changes the caller makes after construction show in SmilePosList.
class SmileCollectEvent : public BaseEvent {
 public:
  // Moving the pointer hands over the reference without another count update. A null pointer is
  // accepted and stored, so a listener has to check SmilePosList before using it.
  explicit SmileCollectEvent(std::shared_ptr<std::vector<engine::Vector3>> posList)
      : BaseEvent("SmileCollect"), SmilePosList(std::move(posList)) {}
  // The list is not const: a listener that sorts or clears it changes what the sender and later
  // listeners see. Nothing here locks it.
  std::shared_ptr<std::vector<engine::Vector3>> SmilePosList;
};

// --- guides ---

namespace BrindleCore::internal {

// What the two guide events share; each is a type of its own, so a listener that casts
// to one never receives the other.
class GuideEventFields : public BaseEvent {
 public:
  std::string GuideEventType;
  // Is 0 when the creator of either guide event gives no id, so 0 cannot be told from an id left
  // out.
  std::int32_t ParamId;
  // Not set by the constructor; whoever handles the guide step may set it.
  std::function<void()> EndAction;

 protected:
  // Protected, so that only derived events can be built. It fixes "GUIDE_EVENT" for all of them,
  // which means listeners of that name are handed both guide types and must allow for their cast
  // not matching.
  GuideEventFields(std::string eventType, std::int32_t id)
      : BaseEvent("GUIDE_EVENT"), GuideEventType(std::move(eventType)), ParamId(id) {}
};

}  // namespace BrindleCore::internal

namespace GameGuide {
class GuideEvent : public BrindleCore::internal::GuideEventFields {
 public:
  // The base's name needs no namespace here because a class inherits it from its base. EndAction
  // starts empty, and calling an empty std::function throws std::bad_function_call, so test it
  // first.
  explicit GuideEvent(std::string eventType, std::int32_t id = 0)
      : GuideEventFields(std::move(eventType), id) {}
};
}  // namespace GameGuide

namespace OutsideGuide {
class GuideEvent : public BrindleCore::internal::GuideEventFields {
 public:
  // Has the same parameters and the same event name as GameGuide::GuideEvent; only the type
  // differs, so qualify the name when building or casting to it.
  explicit GuideEvent(std::string eventType, std::int32_t id = 0)
      : GuideEventFields(std::move(eventType), id) {}
};
}  // namespace OutsideGuide
