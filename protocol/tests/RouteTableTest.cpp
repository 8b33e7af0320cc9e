// The route table: the routes it holds after its first touch with the provider setting
// empty or naming one provider, its strict insert, and the first touch coming from a
// feature descriptor holder (the nested touch) or from several threads at once.
#include "ProtocolStateTest.h"
#include "protocol/APIConfig.h"
#include "protocol/MessageRegistry.h"
#include "protocol/Reflection.h"
#include "protocol/TrackingTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstdint>
#include <exception>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace API = BrindleCore::Network::API;
namespace P = BrindleCore::Network::API::Protocol;
using API::APIConfig;
using API::APIEntry;

struct ExpectedRoute {
  std::string_view key;
  std::string_view uri;
  std::string_view method;
  std::string_view scheme;
  std::int32_t timeout;
  bool gzip;
  bool loginNeeded;
};

// The whole table after a first touch with the setting empty, in the order of adding: the
// core routes, then the A/B test, leaderboard and personas providers' routes.
const std::vector<ExpectedRoute> kCoreRoutes = {
    {"CHeartBeat", "/api/heart_beat", "GET", "https", 10, false, true},
    {"CGetConfig", "/client_config", "GET", "http", 10, false, false},
    {"CSendEvents", "/bi", "POST", "https", 10, true, false},
    {"CLogin", "/api/account/login", "POST", "https", 20, false, false},
    {"CBindFacebook", "/api/account/facebook", "POST", "https", 20, false, true},
    {"CUnbindFacebook", "/api/account/facebook/logout", "POST", "https", 10, false, true},
    {"CBindEmail", "/api/account/email", "POST", "https", 10, false, true},
    {"CUnbindEmail", "/api/account/email/logout", "POST", "https", 10, false, true},
    {"CBindApple", "/api/account/apple", "POST", "https", 10, false, true},
    {"CUnbindApple", "/api/account/apple/logout", "POST", "https", 10, false, true},
    {"CInviteFinished", "/api/account/invite_finished", "POST", "https", 10, false, true},
    {"CListInvited", "/api/account/list_invited", "GET", "https", 10, false, true},
    {"CBindFirebase", "/api/account/bind_firebase", "POST", "https", 10, false, true},
    {"CGetPlayerProperties", "/api/account/player_properties", "GET", "https", 10, false, true},
    {"CCheckDeleteAccount", "/api/account/check_delete", "GET", "https", 10, false, true},
    {"CDeleteAccount", "/api/account/confirm_delete", "POST", "https", 10, false, true},
    {"CGetProfile", "/api/profile", "GET", "https", 10, false, true},
    {"CCreateProfile", "/api/profile", "POST", "https", 20, true, true},
    {"CUpdateProfile", "/api/profile", "PUT", "https", 60, true, true},
    {"CSendUserComplainMessage", "/api/user_complain", "POST", "https", 10, false, true},
    {"CListUserComplainMessage", "/api/user_complain", "GET", "https", 10, false, true},
    {"CCheckUserComplainMessage", "/api/user_complain/check", "GET", "https", 10, false, true},
    {"CAutoSendUserComplainMessage", "/api/user_complain/auto", "POST", "https", 10, false, true},
    {"CListMail", "/api/mail", "GET", "https", 10, false, true},
    {"CClaimMail", "/api/mail/claim", "POST", "https", 10, false, true},
    {"CCheckClaimMail", "/api/mail/check_claim", "POST", "https", 10, false, true},
    {"CCheckClaimMails", "/api/mail/mul_check_claim", "POST", "https", 10, false, true},
    {"CListGifts", "/api/gift", "GET", "https", 10, false, true},
    {"CSendGifts", "/api/gift/send", "POST", "https", 10, false, true},
    {"CClaimGifts", "/api/gift/claim", "POST", "https", 10, false, true},
    {"CAskGifts", "/api/gift/ask", "POST", "https", 10, false, true},
    {"CReplyGifts", "/api/gift/reply", "POST", "https", 10, false, true},
    {"CClaimCoupon", "/api/coupon/claim", "POST", "https", 10, false, true},
    {"CGetAdMediationConfigs", "/api/ad_mediation", "GET", "https", 10, false, true},
    {"CGetActivities", "/api/activity", "GET", "https", 10, false, true},
    {"CGetResActivities", "/api/activity/res_activity", "GET", "https", 10, false, true},
    {"CGetActivityTimes", "/api/activity/time_activity", "GET", "https", 10, false, true},
    {"CListAnnouncements", "/announcement", "GET", "https", 10, false, false},
    {"CUploadFile", "/api/helpers/upload_file", "POST", "https", 30, true, true},
    {"CGetBundles", "/api/bundle_activity", "GET", "https", 10, false, true},
    {"CGetResBundles", "/api/bundle_activity/res_bundles", "GET", "https", 10, false, true},
    {"CGetNewResBundles", "/api/bundle_activity/new_res_bundles", "GET", "https", 10, false, true},
    {"CGetShopConfig", "/api/shop", "GET", "https", 10, false, true},
    {"CGetTestGroups", "/api/account/test_groups", "GET", "https", 60, false, true},
    {"CGetSegmentationConfig", "/api/segmentation_config", "GET", "https", 10, false, true},
};
const std::vector<ExpectedRoute> kAbtestRoutes = {
    {"CGetABTestConfig", "/api/abtest", "GET", "https", 10, false, true},
};
const std::vector<ExpectedRoute> kLeaderboardRoutes = {
    {"CListLeaderboard", "/api/leaderboard", "GET", "https", 10, false, true},
    {"CListLeaderboardFriends", "/api/leaderboard/friends", "GET", "https", 10, false, true},
    {"CUpdateLeaderboard", "/api/leaderboard", "POST", "https", 10, false, true},
    {"CListMultipleLeaderboards", "/api/leaderboard/mul", "GET", "https", 10, false, true},
    {"CUpdateMultipleLeaderboards", "/api/leaderboard/mul", "POST", "https", 10, false, true},
    {"CGetMultipleLeaderboardsMeInfo", "/api/leaderboard/mul_me", "GET", "https", 10, false, true},
    {"CQuitMultipleLeaderboards", "/api/leaderboard/mul_quit", "POST", "https", 10, false, true},
};
const std::vector<ExpectedRoute> kPersonasRoutes = {
    {"CGetPersonas", "/api/personas", "GET", "https", 10, false, true},
    {"CUpdatePersonas", "/api/personas", "POST", "https", 10, false, true},
};

std::vector<ExpectedRoute> Concat(std::initializer_list<const std::vector<ExpectedRoute>*> parts) {
  std::vector<ExpectedRoute> all;
  for (const auto* part : parts) all.insert(all.end(), part->begin(), part->end());
  return all;
}

std::vector<std::string> KeysOf(const std::vector<ExpectedRoute>& routes) {
  std::vector<std::string> keys;
  for (const ExpectedRoute& route : routes) keys.emplace_back(route.key);
  return keys;
}

// The table holds exactly `expected`, in that order, each entry with every field as listed.
void ExpectTable(const std::vector<ExpectedRoute>& expected) {
  const API::APIEntryMap& entries = APIConfig::APIEntries();
  EXPECT_EQ(entries.Keys(), KeysOf(expected));
  for (const ExpectedRoute& route : expected) {
    SCOPED_TRACE(std::string(route.key));
    APIEntry entry;
    ASSERT_TRUE(entries.TryGetValue(route.key, entry));
    EXPECT_EQ(entry.uri, route.uri);
    EXPECT_EQ(entry.method, route.method);
    EXPECT_EQ(entry.scheme, route.scheme);
    EXPECT_EQ(entry.timeout, route.timeout);
    EXPECT_EQ(entry.gzip, route.gzip);
    EXPECT_EQ(entry.ignoreAuth, !route.loginNeeded);
  }
}

class RouteTableTest : public protocoltest::ProtocolStateTest {};

TEST_F(RouteTableTest, NewEntryHoldsTheRouteDefaults) {
  const APIEntry entry;
  EXPECT_EQ(entry.uri, "/");
  EXPECT_EQ(entry.method, "POST");
  EXPECT_EQ(entry.scheme, "https");
  EXPECT_EQ(entry.timeout, 10);
  EXPECT_FALSE(entry.gzip);
  EXPECT_FALSE(entry.ignoreAuth);
}

TEST_F(RouteTableTest, FirstTouchWithEmptySettingHoldsCoreRoutesThenEveryProvidersRoutes) {
  WriteRouteSetting("");
  ExpectTable(Concat({&kCoreRoutes, &kAbtestRoutes, &kLeaderboardRoutes, &kPersonasRoutes}));
  EXPECT_EQ(APIConfig::APIEntries().Count(), 55u);
}

TEST_F(RouteTableTest, SettingSelectsOneProviderOrNone) {
  const struct {
    std::string_view setting;
    std::vector<ExpectedRoute> expected;
  } cases[] = {
      {"AbtestAPIConfig", Concat({&kCoreRoutes, &kAbtestRoutes})},
      {"LeaderboardAPIConfig", Concat({&kCoreRoutes, &kLeaderboardRoutes})},
      {"PersonasAPIConfig", Concat({&kCoreRoutes, &kPersonasRoutes})},
      // The game's provider is not among the library's providers.
      {"Wardline2APIConfig", kCoreRoutes},
      // Names that are no provider: another class of the namespace, the base itself, an
      // unknown name, the right name in other letter case or already qualified.
      {"APIEntry", kCoreRoutes},
      {"APIConfig", kCoreRoutes},
      {"NoSuchAPIConfig", kCoreRoutes},
      {"personasapiconfig", kCoreRoutes},
      {"BrindleCore.Network.API.PersonasAPIConfig", kCoreRoutes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting));
    API::internal::ResetProtocolStateForTesting();
    WriteRouteSetting(c.setting);
    // A fresh runtime, so that the settings asset is read from the file just written.
    TearDown();
    SetUp();
    ExpectTable(c.expected);
  }
}

TEST_F(RouteTableTest, FeatureRoutesLeftOutBySettingAppearWhenTheirHolderIsFirstBuilt) {
  WriteRouteSetting("PersonasAPIConfig");
  ASSERT_EQ(APIConfig::APIEntries().Count(), 47u);
  EXPECT_FALSE(APIConfig::APIEntries().ContainsKey("CGetABTestConfig"));

  ASSERT_NE(P::AbtestApiReflection::Descriptor(), nullptr);
  ExpectTable(Concat({&kCoreRoutes, &kPersonasRoutes, &kAbtestRoutes}));

  // Building it again, or through its provider, adds nothing.
  (void)P::AbtestApiReflection::Descriptor();
  API::AbtestAPIConfig::Load();
  EXPECT_EQ(APIConfig::APIEntries().Count(), 48u);
}

TEST_F(RouteTableTest, InsertIsStrictAndKeepsTheFirstEntry) {
  WriteRouteSetting("");
  API::APIEntryMap& entries = APIConfig::APIEntries();
  APIEntry replacement;
  replacement.uri = "/elsewhere";
  EXPECT_THROW(entries.Add("CLogin", replacement), std::invalid_argument);
  APIEntry login;
  ASSERT_TRUE(entries.TryGetValue("CLogin", login));
  EXPECT_EQ(login.uri, "/api/account/login");
  EXPECT_EQ(entries.Count(), 55u);

  // Loading the core routes a second time stops at the first one, already present.
  EXPECT_THROW(APIConfig::Load(), std::invalid_argument);
  EXPECT_EQ(entries.Count(), 55u);

  // A provider's second Load() has no further effect.
  API::PersonasAPIConfig::Load();
  API::LeaderboardAPIConfig::Load();
  EXPECT_EQ(entries.Count(), 55u);

  entries.Add("CNewRequest", replacement);
  ASSERT_TRUE(entries.TryGetValue("CNewRequest", login));
  EXPECT_EQ(login, replacement);
  EXPECT_EQ(entries.Keys().back(), "CNewRequest");
}

// A holder touched before the route table starts the table's initialisation from inside
// its own; the table then calls the same holder's provider on the same thread, which must
// return at once with the stored descriptor. Each route is still added exactly once: the
// first holder's own routes last, once the table is done.
TEST_F(RouteTableTest, HolderBuiltBeforeTheTableLeavesEveryRouteOnce) {
  const struct {
    std::string_view name;
    std::string_view setting;
    std::function<const google::protobuf::FileDescriptor*()> firstTouch;
    std::string_view file;
    std::vector<ExpectedRoute> expected;
  } cases[] = {
      {"personas holder", "", &P::PersonasApiReflection::Descriptor, "personas_api.proto",
       Concat({&kCoreRoutes, &kAbtestRoutes, &kLeaderboardRoutes, &kPersonasRoutes})},
      {"abtest holder", "", &P::AbtestApiReflection::Descriptor, "abtest_api.proto",
       Concat({&kCoreRoutes, &kLeaderboardRoutes, &kPersonasRoutes, &kAbtestRoutes})},
      {"leaderboard holder", "", &P::LeaderboardApiReflection::Descriptor, "leaderboard_api.proto",
       Concat({&kCoreRoutes, &kAbtestRoutes, &kPersonasRoutes, &kLeaderboardRoutes})},
      // The table takes the leaderboard routes itself; the personas holder adds its own
      // once the table is done.
      {"personas holder, leaderboard setting", "LeaderboardAPIConfig", &P::PersonasApiReflection::Descriptor,
       "personas_api.proto", Concat({&kCoreRoutes, &kLeaderboardRoutes, &kPersonasRoutes})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    API::internal::ResetProtocolStateForTesting();
    WriteRouteSetting(c.setting);
    TearDown();
    SetUp();
    const google::protobuf::FileDescriptor* descriptor = nullptr;
    ASSERT_NO_THROW(descriptor = c.firstTouch());
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->name(), c.file);
    ExpectTable(c.expected);
  }
}

TEST_F(RouteTableTest, RegistrationThatMeetsAnExistingKeyFailsAndStaysFailed) {
  WriteRouteSetting("AbtestAPIConfig");
  APIConfig::APIEntries().Add("CGetPersonas", APIEntry{});
  EXPECT_THROW((void)P::PersonasApiReflection::Descriptor(), std::invalid_argument);
  EXPECT_THROW((void)P::PersonasApiReflection::Descriptor(), std::invalid_argument);
  // The first of its routes failed, so the second was never added; the table itself is
  // unaffected.
  EXPECT_FALSE(APIConfig::APIEntries().ContainsKey("CUpdatePersonas"));
  EXPECT_EQ(APIConfig::APIEntries().Count(), 47u);
}

// Every schema file of the protocol has its holder, and building every holder but the
// three route providers' leaves the route table untouched.
TEST_F(RouteTableTest, EverySchemaHasAHolderAndPlainHoldersAddNoRoute) {
  WriteShippedTrackingTokens();
  const struct {
    std::function<const google::protobuf::FileDescriptor*()> descriptor;
    std::string_view file;
  } plainHolders[] = {
      {&P::ErrorCodeReflection::Descriptor, "error_code.proto"},
      {&P::CommonReflection::Descriptor, "common.proto"},
      {&P::AccountReflection::Descriptor, "account.proto"},
      {&P::ProfileReflection::Descriptor, "profile.proto"},
      {&P::BiReflection::Descriptor, "bi.proto"},
      {&P::OthersReflection::Descriptor, "others.proto"},
      {&P::WebsocketReflection::Descriptor, "websocket.proto"},
      {&P::AdMediationReflection::Descriptor, "ad_mediation.proto"},
      {&P::PersonasCommonReflection::Descriptor, "personas_common.proto"},
      {&P::AbtestCommonReflection::Descriptor, "abtest_common.proto"},
      {&P::LeaderboardCommonReflection::Descriptor, "leaderboard_common.proto"},
      {&P::GiftReflection::Descriptor, "gift.proto"},
      {&P::Wardline2BiReflection::Descriptor, "wardline2_bi.proto"},
      {&P::MailReflection::Descriptor, "mail.proto"},
      {&P::ShopReflection::Descriptor, "shop.proto"},
      {&P::ActivityReflection::Descriptor, "activity.proto"},
      {&P::CouponReflection::Descriptor, "coupon.proto"},
      {&P::UserComplainReflection::Descriptor, "user_complain.proto"},
      {&P::HelpersReflection::Descriptor, "helpers.proto"},
      {&P::RemoteConfigReflection::Descriptor, "remote_config.proto"},
      {&P::BundleActivityReflection::Descriptor, "bundle_activity.proto"},
      {&P::RootReflection::Descriptor, "root.proto"},
  };
  std::set<std::string> withHolder = {"abtest_api.proto", "leaderboard_api.proto", "personas_api.proto"};
  for (const auto& holder : plainHolders) {
    SCOPED_TRACE(std::string(holder.file));
    const google::protobuf::FileDescriptor* descriptor = holder.descriptor();
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->name(), holder.file);
    EXPECT_EQ(holder.descriptor(), descriptor);
    withHolder.insert(descriptor->name());
  }
  std::set<std::string> schemas;
  for (const auto* file : P::MessageRegistry::Instance().Files()) schemas.insert(file->name());
  EXPECT_EQ(withHolder, schemas);

  // The game's holder filled the tracking table; no holder touched the route table, which
  // now starts from nothing.
  EXPECT_EQ(BrindleCore::Network::BI::TrackingTable::Instance().Count(), 39u);
  WriteRouteSetting("NoSuchAPIConfig");
  EXPECT_EQ(APIConfig::APIEntries().Count(), 45u);
}

// Every entry point raced from several threads at once, many times over: no deadlock, no
// duplicate-key error, and the same table as a single first touch.
TEST_F(RouteTableTest, ConcurrentFirstTouchesBuildOneTable) {
  WriteRouteSetting("");
  WriteShippedTrackingTokens();
  const std::vector<std::function<void()>> touches = {
      [] { (void)APIConfig::APIEntries(); },
      [] { (void)P::PersonasApiReflection::Descriptor(); },
      [] { (void)P::AbtestApiReflection::Descriptor(); },
      [] { (void)P::LeaderboardApiReflection::Descriptor(); },
      [] { API::PersonasAPIConfig::Load(); },
      [] { API::LeaderboardAPIConfig::Load(); },
      [] { (void)P::RootReflection::Descriptor(); },
      [] { API::Wardline2APIConfig::Load(); },
  };
  const std::vector<ExpectedRoute> all =
      Concat({&kCoreRoutes, &kAbtestRoutes, &kLeaderboardRoutes, &kPersonasRoutes});
  const std::set<std::string> allKeys = [&] {
    const std::vector<std::string> keys = KeysOf(all);
    return std::set<std::string>(keys.begin(), keys.end());
  }();
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    API::internal::ResetProtocolStateForTesting();
    std::barrier start(static_cast<std::ptrdiff_t>(touches.size()));
    std::vector<std::exception_ptr> errors(touches.size());
    {
      std::vector<std::jthread> threads;
      for (std::size_t i = 0; i < touches.size(); ++i) {
        threads.emplace_back([&, i] {
          start.arrive_and_wait();
          try {
            touches[i]();
          } catch (...) {
            errors[i] = std::current_exception();
          }
        });
      }
    }
    for (const std::exception_ptr& error : errors) EXPECT_EQ(error, nullptr);
    const std::vector<std::string> keys = APIConfig::APIEntries().Keys();
    EXPECT_EQ(keys.size(), all.size());
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), allKeys);
    EXPECT_EQ(BrindleCore::Network::BI::TrackingTable::Instance().Count(), 39u);
  }
}

}  // namespace
