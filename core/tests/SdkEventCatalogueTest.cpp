/*
 * Checks concrete SDK event types in two ways: each listed type must reach a handler on the
 * process-wide EventManager as exactly itself, and the Data() methods tested here must put their
 * arguments into the right fields. Tests that use the bus subscribe a handler, fire a copy and
 * then unsubscribe, because the bus outlives the test while the handlers capture its local
 * variables by reference. The remaining tests call Data() directly on a local event and compare
 * its fields with a table of cases.
 */
#include "core/EventManager.h"
#include "core/NameValueCollection.h"
#include "core/SDKEvents/AccountEvents.h"
#include "core/SDKEvents/AdsEvents.h"
#include "core/SDKEvents/ConfigEvents.h"
#include "core/SDKEvents/ConnectionEvents.h"
#include "core/SDKEvents/PlatformEvents.h"
#include "core/SDKEvents/ProfileEvents.h"
#include "core/SDKEvents/UpdateEvents.h"
#include "core/TypeName.h"
#include "testsupport/CapturingLogSink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

using namespace BrindleCore::SDKEvents;
using BrindleCore::EventManager;
using BrindleCore::NameValueCollection;
using ::testing::IsEmpty;

// Subscribes to Type on the process-wide bus, fires one copy and checks that exactly one
// message arrived, as a Type.
template <class Type>
void ExpectTravelsAsItself() {
  // Adds the event's name to failures, which would otherwise all point at the same lines whichever
  // type was being checked.
  SCOPED_TRACE(BrindleCore::ShortTypeNameOf<Type>());
  int calls = 0;
  bool exactType = false;
  auto handler = EventManager::Instance().Subscribe<Type>([&](const Type& message) {
    ++calls;
    // For a polymorphic class typeid gives the dynamic type, so a message delivered as some other
    // class would be noticed.
    exactType = typeid(message) == typeid(Type);
  });
  EventManager::Instance().Trigger<Type>().Trigger();
  // Must happen before the function returns, since the handler refers to its local variables.
  EventManager::Instance().Unsubscribe<Type>(handler);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(exactType);
}

TEST(SdkEventCatalogueTest, EveryEventTravelsOnTheBusAsItself) {
  // The types cannot be deduced from arguments, so they are passed explicitly to the lambda's call
  // operator, and the fold runs the check for each in list order. A new event type is covered only
  // once it is added here by hand.
  [&]<class... Types>() {
    (ExpectTravelsAsItself<Types>(), ...);
  }.template operator()<ABTestRequestFinishEvent, AccountLoginOtherDeviceEvent, AdjustIdUpdatedEvent, AdsCloseEvent,
                        AdsLoadFailEvent, AdsOnCurrencySpend, AssetCheckClearEvent, CheckUpdateEvent,
                        ConfigHubUpdatedEvent, ConfirmWindowEvent, ConnectResServerFailEvent,
                        ConnectResServerSuccessEvent, DeepLinkEvent, DiskFullEvent, DownloadFileEvent,
                        FirebaseInstanceIdReceived, LoginEvent, NativeVersionChanged, ProfileConflictEvent,
                        ProfileCreatedEvent, ProfileFetchedEvent, ProfileReplacedEvent, ProfileResolvedEvent,
                        ReauthFacebookAccessTokenComfirmEvent, ReauthFacebookAccessTokenFailureEvent,
                        ReauthFacebookAccessTokenPopEvent, ReauthFacebookAccessTokenSuccessEvent,
                        ReauthFacebookDataAccessFailureEvent, ReauthFacebookDataAccessPopEvent,
                        ReauthFacebookDataAccessSuccessEvent, SocketIOConnected, SocketIODisconnected,
                        SocketIOError>();
}

TEST(SdkEventCatalogueTest, AdsOnCurrencySpendLogsTheGivenValuesAndStoresANegativeCutAsZero) {
  struct Case {
    std::string name;
    std::int32_t cut;
    std::int32_t storedCut;
    std::string logged;
  };
  // The log shows the argument as given while the field is raised to zero: a cut of -3 logs "gems
  // -3" and is stored as 0. An empty name leaves two spaces before the number.
  const std::vector<Case> cases = {
      {"gems", -3, 0, "AdsOnCurrencySpend : gems -3"},
      {"gems", 7, 7, "AdsOnCurrencySpend : gems 7"},
      {"", 0, 0, "AdsOnCurrencySpend :  0"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.logged);
    testsupport::CapturingLogSink logs(false);
    AdsOnCurrencySpend event;
    AdsOnCurrencySpend& returned = event.Data(test.name, test.cut);
    EXPECT_EQ(&returned, &event);
    EXPECT_EQ(event.name, test.name);
    EXPECT_EQ(event.cut, test.storedCut);
    EXPECT_TRUE(logs.Contains(engine::LogType::Log, test.logged));
  }
}

// Goes through Add for each pair in order, so a repeated name gathers its values: route=a followed
// by route=b reads back as "a,b".
NameValueCollection Collection(const std::vector<std::pair<std::string, std::string>>& pairs) {
  NameValueCollection collection;
  for (const auto& [name, value] : pairs) collection.Add(name, value);
  return collection;
}

TEST(SdkEventCatalogueTest, DeepLinkEventTakesItsFieldsFromTheExactNamesAndKeepsTheCollection) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> query;
    std::string route;
    std::string title;
    std::string content;
  };
  // For route=a then Route=b, both values land in the entry spelled "route" and the field becomes
  // "a,b". In the reverse order the entry is spelled "Route", so the field stays empty.
  const std::vector<Case> cases = {
      {"all three names",
       {{"route", "shop"}, {"title", "Sale"}, {"content", "50% off"}},
       "shop",
       "Sale",
       "50% off"},
      {"a name with several values", {{"route", "a"}, {"id", "9"}, {"route", "b"}}, "a,b", "", ""},
      {"Route with a capital R", {{"Route", "shop"}}, "", "", ""},
      // The collection keeps the first spelling of a name; only "route" itself is taken.
      {"route, then Route", {{"route", "a"}, {"Route", "b"}}, "a,b", "", ""},
      {"Route, then route", {{"Route", "a"}, {"route", "b"}}, "", "", ""},
      {"other names only", {{"campaign", "x"}, {"ROUTE", "y"}}, "", "", ""},
      {"an empty collection", {}, "", "", ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const NameValueCollection query = Collection(test.query);
    DeepLinkEvent event;
    EXPECT_EQ(&event.Data(query), &event);
    EXPECT_EQ(event.route, test.route);
    EXPECT_EQ(event.title, test.title);
    EXPECT_EQ(event.content, test.content);
    // The whole collection is kept, so names without a field of their own, such as "campaign", can
    // still be read by handlers.
    EXPECT_EQ(event.rawData.Entries(), query.Entries());
  }
}

TEST(SdkEventCatalogueTest, ConfirmWindowEventHasNoWindowDataUntilDataAndThenCarriesItsCallbacks) {
  std::vector<ConfirmWindowEvent::UIData> shown;
  auto handler = EventManager::Instance().Subscribe<ConfirmWindowEvent>([&](const ConfirmWindowEvent& message) {
    // A failed ASSERT leaves only this lambda, before the empty optional is dereferenced; the size
    // check further down then stops the test.
    ASSERT_TRUE(message.UiData.has_value());
    shown.push_back(*message.UiData);
  });
  ConfirmWindowEvent copy = EventManager::Instance().Trigger<ConfirmWindowEvent>();
  EXPECT_FALSE(copy.UiData.has_value());

  int confirmed = 0;
  ConfirmWindowEvent::UIData data;
  data.DescString = "Oops, your phone storage is full, please clean up and try again.";
  // Captured by reference, so every copy of the callback made along the way still increments this
  // one counter.
  data.OKCallback = [&confirmed] { ++confirmed; };
  // The data is moved into the event and must not be read afterwards; the checks below use the
  // copy the handler stored.
  copy.Data(std::move(data)).Trigger();
  EventManager::Instance().Unsubscribe<ConfirmWindowEvent>(handler);

  // Has to be an ASSERT, because front() on an empty vector is undefined behaviour.
  ASSERT_EQ(shown.size(), 1u);
  const ConfirmWindowEvent::UIData& window = shown.front();
  EXPECT_EQ(window.DescString, "Oops, your phone storage is full, please clean up and try again.");
  // Only the description and the OK callback were set, so the checks from here to the button flags
  // pin down the defaults.
  EXPECT_FALSE(window.OKButtonText.has_value());
  EXPECT_FALSE(window.CancelButtonText.has_value());
  EXPECT_FALSE(window.CancelCallback);
  EXPECT_FALSE(window.HasCancelButton);
  EXPECT_TRUE(window.HasCloseButton);
  EXPECT_TRUE(window.HasOkButton);
  // Calling the stored copy shows that the callback survived the trip through the bus.
  window.OKCallback();
  EXPECT_EQ(confirmed, 1);
}

TEST(SdkEventCatalogueTest, DownloadFileEventTakesTheByteCountBeforeTheData) {
  // Keeps a copy of the message, so the fields can be checked after the firing is over.
  DownloadFileEvent received;
  auto handler = EventManager::Instance().Subscribe<DownloadFileEvent>(
      [&](const DownloadFileEvent& message) { received = message; });
  // The byte count is the third argument and the data the fourth; 4096 with an empty string makes
  // a mix-up of the two visible.
  EventManager::Instance().Trigger<DownloadFileEvent>().Data("ui.bundle", "finish", 4096, "").Trigger();
  EventManager::Instance().Unsubscribe<DownloadFileEvent>(handler);

  EXPECT_EQ(received.name, "ui.bundle");
  EXPECT_EQ(received.stage, "finish");
  EXPECT_EQ(received.bytesDownloaded, 4096);
  EXPECT_THAT(received.data, IsEmpty());
}

}  // namespace
