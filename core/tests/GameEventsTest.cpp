/*
 * Tests the event objects of the game and their way through the dispatcher. A dispatch only queues
 * an event, and a later Step hands it to the listeners registered under its name, which cast the
 * base reference to the concrete type to read the values. The first two tests need the runtime
 * fixture for this path. The others build events directly and check name, payload and ownership
 * without dispatching. Throughout, the untyped datas list stays empty because the values travel in
 * typed members.
 */
#include "core/BaseEvent.h"
#include "core/CommonEvent.h"
#include "core/EventDispatcher.h"
#include "core/EventEnum.h"
#include "core/GameEvents.h"
#include "testsupport/RuntimeTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using GameEventsTest = testsupport::RuntimeTest;

// The return value tells the sender that nobody listens. The test then proves that the event was
// really dropped and not merely reported as undelivered.
TEST_F(GameEventsTest, CommonEventDispatchForANameWithoutListenersIsRefusedAndQueuesNothing) {
  EXPECT_FALSE(CommonEvent<int>::DispatchEvent("Nobody", 5));
  std::vector<int> seen;
  // Registered after the refused dispatch on purpose. Had the event been queued, the Step below
  // would deliver it to this listener and seen would hold 5.
  EventDispatcher::Instance()->AddEventListener(
      "Nobody", [&seen](BaseEvent& evt) { seen.push_back(dynamic_cast<CommonEvent<int>&>(evt).Data()); });
  Step();
  EXPECT_THAT(seen, IsEmpty());
}

TEST_F(GameEventsTest, EachCommonEventFormArrivesWithItsValuesInTheirProperties) {
  std::vector<std::string> seen;
  // Registers a listener that records the event name and the text describe makes of its values.
  // The parameter is auto because each lambda passed in has its own type.
  auto listen = [&seen](const char* name, auto describe) {
    // describe is captured by value, since the parameter is gone when the listener runs during
    // Step. seen is captured by reference and has to live until then.
    EventDispatcher::Instance()->AddEventListener(name, [&seen, describe](BaseEvent& evt) {
      EXPECT_THAT(evt.datas, IsEmpty());
      seen.push_back(evt.type + "=" + describe(evt));
    });
  };
  // The pointer cast turns a wrong type into "?", so the comparison fails with a readable text.
  // The reference casts in the other listeners throw std::bad_cast instead.
  listen("Zero", [](BaseEvent& evt) { return std::string(dynamic_cast<CommonEvent<>*>(&evt) ? "ok" : "?"); });
  listen("Texts", [](BaseEvent& evt) {
    const auto& texts = dynamic_cast<CommonEvent<std::vector<std::string>>&>(evt).Data();
    return texts.at(0) + texts.at(1);
  });
  // Each combination of value types is a separate class, so the listener must name exactly the
  // types used by the sender. One value is read with Data(), several with Data1(), Data2() and so
  // on.
  listen("Flag", [](BaseEvent& evt) {
    auto& e = dynamic_cast<CommonEvent<bool, int>&>(evt);
    return std::to_string(e.Data1()) + "," + std::to_string(e.Data2());
  });
  listen("Five", [](BaseEvent& evt) {
    auto& e = dynamic_cast<CommonEvent<int, int, int, int, std::string>&>(evt);
    return std::to_string(e.Data1()) + std::to_string(e.Data2()) + std::to_string(e.Data3()) +
           std::to_string(e.Data4()) + e.Data5();
  });
  ASSERT_TRUE(CommonEvent<>::DispatchEvent("Zero"));
  ASSERT_TRUE(CommonEvent<std::vector<std::string>>::DispatchEvent("Texts", {"x", "y"}));
  // The extra parentheses keep the macro from splitting its argument at the comma between the
  // template types. std::to_string turns the flag true into 1, hence "1,-7" in the expected text.
  ASSERT_TRUE((CommonEvent<bool, int>::DispatchEvent("Flag", true, -7)));
  ASSERT_TRUE((CommonEvent<int, int, int, int, std::string>::DispatchEvent("Five", 1, 2, 3, 4, "e")));
  Step();
  // One Step delivers all four events, in the order in which they were dispatched.
  EXPECT_THAT(seen, ElementsAre("Zero=ok", "Texts=xy", "Flag=1,-7", "Five=1234e"));

  // This event is built directly and never dispatched, so it needs no listener. Changing the
  // second value must leave its neighbours alone: 1 + 20 + 3 = 24.
  CommonEvent<int, int, int> three("Three", 1, 2, 3);
  three.SetData2(20);
  EXPECT_EQ(three.Data1() + three.Data2() + three.Data3(), 24);
}

// Each typed event is sent under the name its listeners register with: the EventEnum
// constant of that name.
TEST(GameEvents, TypedEventsCarryTheirEventEnumNameAndNoArguments) {
  // The shared base pointer lets events with unrelated constructors stand in one table, and the
  // checks below see them as the dispatcher's listeners do, through BaseEvent.
  struct Case {
    std::shared_ptr<BaseEvent> event;
    std::string_view name;
  };
  // Class name and event name often differ, so the pairing has to be spelled out: DecoUIEvent, for
  // example, goes out as WORLD_MAINUI_SWITCH. Both GuideEvent classes use GUIDE_EVENT. A new typed
  // event belongs here with the constant its listeners register for; a mismatch would leave them
  // waiting without any error.
  const std::vector<Case> cases = {
      {std::make_shared<ActivityUpdateEvent>(), EventEnum::ACTIVITY_UPDATE},
      {std::make_shared<Activity::PiggyBank::UpdateStatusEvent>(), EventEnum::PiggyBankUpdate},
      {std::make_shared<ClaimedFriendGiftEvent>("g"), EventEnum::CLAIMED_FRIEND_GIFT},
      {std::make_shared<ClaimedSystemMailRewardEvent>("m"), EventEnum::CLAIMED_SYSTEM_MAIL_REWARD},
      {std::make_shared<ClickWorldMapToggleEvent>(1), EventEnum::ClickWorldMapToggle},
      {std::make_shared<DecoUIEvent>(DecoUIStatus::Snap, true), EventEnum::WORLD_MAINUI_SWITCH},
      {std::make_shared<DiamondChangedEventd>(1, 2), EventEnum::DIAMOND_CHANGED},
      {std::make_shared<EnergyChangedEvent>(false, 1, 2), EventEnum::ENERGY_CHANGED},
      {std::make_shared<GameGuide::GuideEvent>("step"), EventEnum::GUIDE_EVENT},
      {std::make_shared<OutsideGuide::GuideEvent>("step", 4), EventEnum::GUIDE_EVENT},
      {std::make_shared<HideNodeBuyEvent>(), EventEnum::HIDE_NODE_BUY},
      {std::make_shared<ItemDurationUpdateEvent>(1, 2u), EventEnum::ItemDurationUpdate},
      {std::make_shared<ItemMaxUpdateEvent>(1, 2), EventEnum::ItemMaxUpdate},
      {std::make_shared<ItemUpdateEvent>(1, 2, 3), EventEnum::ItemUpdate},
      {std::make_shared<LackBuildingResourceEvent>(1), EventEnum::LACK_BUILDING_RESOURCES},
      {std::make_shared<LongPressArrowEvent>(true, engine::Vector2{1, 2}),
       EventEnum::SHOW_OR_HIDE_LONG_PRESS_ARROW},
      {std::make_shared<PrivacyAcceptedEvent>(), EventEnum::GDPR_ACCEPTED},
      {std::make_shared<PrivacyRefusedEvent>(), EventEnum::GDPR_REFUSED},
      {std::make_shared<RedPointEvent>(1, 2), EventEnum::REDPOINT},
      {std::make_shared<RefreshFacebookFriendsEvent>(), EventEnum::REFRESH_FACEBOOK_FRIENDS},
      {std::make_shared<RefreshMailboxVisible>(), EventEnum::REFRESH_MAILBOX_VISIBLE},
      {std::make_shared<RefreshSystemMailEvent>(), EventEnum::REFRESH_SYSTEM_MAIL},
      {std::make_shared<RepliedFriendGiftEvent>("g"), EventEnum::REPLIED_FRIEND_GIFT},
      {std::make_shared<ResChangeEvent>(ResourceId::Coin, ResHostUI::Shop), EventEnum::CURRENCY_CHANGED},
      {std::make_shared<ScreenOrientationChangedEvent>(), EventEnum::SCREEN_ORIENTATION_CHANGED},
      {std::make_shared<SelectItemEvent>(1, 2), EventEnum::SELECT_ONE_ITEM},
      {std::make_shared<SelectNodeEvent>(true), EventEnum::SELECT_NODE},
      {std::make_shared<SelectThemeAreaEvent>(1), EventEnum::SELECT_THEME_AREA},
      {std::make_shared<SenttoFriendGiftEvent>(std::vector<std::string>{"f"}), EventEnum::SENTTO_FRIEND_GIFT},
      {std::make_shared<ShowBubbleEvent>(true), EventEnum::SHOW_BUILD_BUBBLE},
      {std::make_shared<ShowDailyBonusEvent>(true), EventEnum::ShowDailyBonus},
      {std::make_shared<ShowSmileCollectEvent>(), EventEnum::ShowSmileCollect},
      {std::make_shared<SmileCollectEvent>(nullptr), EventEnum::SmileCollect},
      {std::make_shared<StoreSaleUpdateEvent>(), EventEnum::STORE_SALE_UPDATE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event->type);
    EXPECT_EQ(c.event->type, c.name);
    // Listeners that look into datas would find nothing for these events; they have to cast and
    // read the typed members.
    EXPECT_THAT(c.event->datas, IsEmpty());
  }
}

TEST(GameEvents, PayloadsKeepTheirConstructorArgumentsAndDefaults) {
  // Built with the two required arguments only, so the last two checks pin the defaults: nothing
  // ignored, and the change animated. Senders that omit those arguments depend on them.
  const ResChangeEvent currency(ResourceId::Gem, ResHostUI::MainUI);
  EXPECT_EQ(currency.CurrencyId(), ResourceId::Gem);
  EXPECT_EQ(currency.FlyUI(), ResHostUI::MainUI);
  EXPECT_EQ(currency.IgnoreNumber(), 0);
  EXPECT_TRUE(currency.AnimateChange);

  const RedPointEvent redPoint(3, 9);  // index first
  EXPECT_EQ(redPoint.Index(), 3);
  EXPECT_EQ(redPoint.Value(), 9);

  // Both parameters are plain integers, so swapped arguments would still compile. Distinct values
  // make such a swap show up here.
  const SelectItemEvent select(12, 34);
  EXPECT_EQ(select.nodeId, 12);
  EXPECT_EQ(select.itemId, 34);

  // The constructor gets just the flag; item id 0 and FromFirstBuy false are what a listener sees
  // when the sender gives no more.
  const SelectNodeEvent node(true);
  EXPECT_EQ(node.ItemId, 0);
  EXPECT_FALSE(node.FromFirstBuy);

  // The name table builds this event with a second argument, 4. Leaving it out gives ParamId 0.
  const OutsideGuide::GuideEvent guide("open");
  EXPECT_EQ(guide.ParamId, 0);
  EXPECT_FALSE(guide.EndAction);
  // The two guide events share a name, not a type: a listener's cast tells them apart.
  EXPECT_EQ(dynamic_cast<const GameGuide::GuideEvent*>(static_cast<const BaseEvent*>(&guide)), nullptr);
}

TEST(GameEvents, FriendGiftIdsAreCopiedWhileSmilePositionsAreShared) {
  std::vector<std::string> ids = {"a", "b"};
  const SenttoFriendGiftEvent gift(ids);
  // The caller may reuse or change its list after building the event, which matters because
  // delivery comes later than dispatch. The event must still report two ids.
  ids.push_back("c");
  EXPECT_THAT(gift.FacebookIds(), ElementsAre("a", "b"));

  // The constructor arguments mean one element with the given value, so the list starts at size 1
  // and the push_back below makes it 2.
  auto positions = std::make_shared<std::vector<engine::Vector3>>(1, engine::Vector3{1, 2, 3});
  const SmileCollectEvent smile(positions);
  // The event holds the same list through a shared pointer, so this later addition is visible to
  // it. A sender that changes the list before delivery changes what listeners read.
  positions->push_back(engine::Vector3{4, 5, 6});
  ASSERT_EQ(smile.SmilePosList->size(), 2u);
  EXPECT_EQ(smile.SmilePosList->back(), (engine::Vector3{4, 5, 6}));
}

}  // namespace
