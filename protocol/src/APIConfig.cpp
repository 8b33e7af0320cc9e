/*
 * Builds the route table on its first use and gives access to it. The first call to APIEntries()
 * runs InitialiseRouteTable() under a ReentrantOnce: the core rows go in first, then the
 * configuration setting picks which providers load. A provider adds nothing itself; it touches a
 * schema holder, whose registration adds the routes. AddRoutes() fetches the map through
 * APIEntries() again, so the build re-enters its own guard and relies on that nested call
 * returning at once.
 */
#include "protocol/APIConfig.h"

#include "Registration.h"
#include "core/ConfigurationController.h"
#include "protocol/Reflection.h"
#include "protocol/internal/ReentrantOnce.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace BrindleCore::Network::API {
namespace {

using internal::RouteRow;

// The core routes, in the order Load() adds them. Scheme "https" except CGetConfig
// ("http", which the HTTP sender does not use); ignoreAuth is set only on the four calls
// that go out before a login.
constexpr std::array<RouteRow, 45> kCoreRoutes = {{
    {"CHeartBeat", "/api/heart_beat", "GET", "https", 10, false, false},
    {"CGetConfig", "/client_config", "GET", "http", 10, false, true},
    {"CSendEvents", "/bi", "POST", "https", 10, true, true},
    {"CLogin", "/api/account/login", "POST", "https", 20, false, true},
    {"CBindFacebook", "/api/account/facebook", "POST", "https", 20, false, false},
    {"CUnbindFacebook", "/api/account/facebook/logout", "POST", "https", 10, false, false},
    {"CBindEmail", "/api/account/email", "POST", "https", 10, false, false},
    {"CUnbindEmail", "/api/account/email/logout", "POST", "https", 10, false, false},
    {"CBindApple", "/api/account/apple", "POST", "https", 10, false, false},
    {"CUnbindApple", "/api/account/apple/logout", "POST", "https", 10, false, false},
    {"CInviteFinished", "/api/account/invite_finished", "POST", "https", 10, false, false},
    {"CListInvited", "/api/account/list_invited", "GET", "https", 10, false, false},
    {"CBindFirebase", "/api/account/bind_firebase", "POST", "https", 10, false, false},
    {"CGetPlayerProperties", "/api/account/player_properties", "GET", "https", 10, false, false},
    {"CCheckDeleteAccount", "/api/account/check_delete", "GET", "https", 10, false, false},
    {"CDeleteAccount", "/api/account/confirm_delete", "POST", "https", 10, false, false},
    {"CGetProfile", "/api/profile", "GET", "https", 10, false, false},
    {"CCreateProfile", "/api/profile", "POST", "https", 20, true, false},
    {"CUpdateProfile", "/api/profile", "PUT", "https", 60, true, false},
    {"CSendUserComplainMessage", "/api/user_complain", "POST", "https", 10, false, false},
    {"CListUserComplainMessage", "/api/user_complain", "GET", "https", 10, false, false},
    {"CCheckUserComplainMessage", "/api/user_complain/check", "GET", "https", 10, false, false},
    {"CAutoSendUserComplainMessage", "/api/user_complain/auto", "POST", "https", 10, false, false},
    {"CListMail", "/api/mail", "GET", "https", 10, false, false},
    {"CClaimMail", "/api/mail/claim", "POST", "https", 10, false, false},
    {"CCheckClaimMail", "/api/mail/check_claim", "POST", "https", 10, false, false},
    {"CCheckClaimMails", "/api/mail/mul_check_claim", "POST", "https", 10, false, false},
    {"CListGifts", "/api/gift", "GET", "https", 10, false, false},
    {"CSendGifts", "/api/gift/send", "POST", "https", 10, false, false},
    {"CClaimGifts", "/api/gift/claim", "POST", "https", 10, false, false},
    {"CAskGifts", "/api/gift/ask", "POST", "https", 10, false, false},
    {"CReplyGifts", "/api/gift/reply", "POST", "https", 10, false, false},
    {"CClaimCoupon", "/api/coupon/claim", "POST", "https", 10, false, false},
    {"CGetAdMediationConfigs", "/api/ad_mediation", "GET", "https", 10, false, false},
    {"CGetActivities", "/api/activity", "GET", "https", 10, false, false},
    {"CGetResActivities", "/api/activity/res_activity", "GET", "https", 10, false, false},
    {"CGetActivityTimes", "/api/activity/time_activity", "GET", "https", 10, false, false},
    {"CListAnnouncements", "/announcement", "GET", "https", 10, false, true},
    {"CUploadFile", "/api/helpers/upload_file", "POST", "https", 30, true, false},
    {"CGetBundles", "/api/bundle_activity", "GET", "https", 10, false, false},
    {"CGetResBundles", "/api/bundle_activity/res_bundles", "GET", "https", 10, false, false},
    {"CGetNewResBundles", "/api/bundle_activity/new_res_bundles", "GET", "https", 10, false, false},
    {"CGetShopConfig", "/api/shop", "GET", "https", 10, false, false},
    {"CGetTestGroups", "/api/account/test_groups", "GET", "https", 60, false, false},
    {"CGetSegmentationConfig", "/api/segmentation_config", "GET", "https", 10, false, false},
}};

// The route providers of this library, in declaration order. C++ cannot list a module's
// subclasses, so the list is written here; each entry derives from APIConfig and declares
// its own Load().
struct Provider {
  std::string_view name;  // namespace-qualified class name
  void (*load)();
};
// The order here is the load order when no single provider is configured. Each name must start
// with kProviderNamespace, because the lookup compares whole qualified names. Wardline2APIConfig
// is not listed, so building the route table does not run it.
constexpr std::array<Provider, 3> kProviders = {{
    {"BrindleCore.Network.API.AbtestAPIConfig", &AbtestAPIConfig::Load},
    {"BrindleCore.Network.API.LeaderboardAPIConfig", &LeaderboardAPIConfig::Load},
    {"BrindleCore.Network.API.PersonasAPIConfig", &PersonasAPIConfig::Load},
}};
constexpr std::string_view kProviderNamespace = "BrindleCore.Network.API.";

// The guard covers only the building of the table. Later reads and additions rely on the lock
// inside the map.
struct RouteTable {
  internal::ReentrantOnce once;
  APIEntryMap entries;
};

// The static is constructed empty and the routes are added afterwards, under the guard. Filling it
// in its own initialiser would make the nested call from AddRoutes() re-enter an unfinished
// static, which C++ does not allow.
RouteTable& Table() {
  static RouteTable table;
  return table;
}

void InitialiseRouteTable() {
  // The map exists (empty) before anything runs, so that a nested touch from a provider's
  // holder can already insert into it.
  APIConfig::Load();
  const std::string setting = ConfigurationController::Instance()->APIConfigClassName();
  // An empty setting means every provider, not none.
  if (setting.empty()) {
    for (const Provider& provider : kProviders) provider.load();
    return;
  }
  // The match is exact and case-sensitive: "PersonasAPIConfig" becomes
  // "BrindleCore.Network.API.PersonasAPIConfig" and selects the third row. A name that matches no
  // row loads no provider, and this build then adds only the core routes.
  const std::string wanted = std::string(kProviderNamespace) + setting;
  for (const Provider& provider : kProviders) {
    if (provider.name == wanted) {
      provider.load();
      return;
    }
  }
}

}  // namespace

// A caller inside the build may get a map that is only partly filled; after a normal return of the
// build, the guard costs one atomic load. If the build throws, for example on a duplicate key,
// every later call rethrows that exception, although the rows added before it stay in the map.
APIEntryMap& APIConfig::APIEntries() {
  RouteTable& table = Table();
  table.once.Call(&InitialiseRouteTable);
  return table.entries;
}

void APIConfig::Load() { internal::AddRoutes(kCoreRoutes); }

// Each provider reads its holder's descriptor and drops it: building the descriptor is the
// whole effect.
void AbtestAPIConfig::Load() { (void)Protocol::AbtestApiReflection::Descriptor(); }
void LeaderboardAPIConfig::Load() { (void)Protocol::LeaderboardApiReflection::Descriptor(); }
void PersonasAPIConfig::Load() { (void)Protocol::PersonasApiReflection::Descriptor(); }
// Fills the attribution tracking table rather than the route table, so it has to be called on its
// own before that table is read.
void Wardline2APIConfig::Load() { (void)Protocol::Wardline2BiReflection::Descriptor(); }

namespace internal {

// Adds the rows one by one, so a duplicate key throws with the earlier rows of the span already in
// place.
void AddRoutes(std::span<const RouteRow> rows) {
  // When a holder is touched before the table exists, this call builds the whole table first. The
  // provider's nested call to that holder then returns without adding anything, and the holder's
  // own rows follow here, after the core rows and those of any other loaded provider.
  APIEntryMap& entries = APIConfig::APIEntries();
  for (const RouteRow& row : rows) {
    APIEntry entry;
    entry.uri = row.uri;
    entry.method = row.method;
    entry.scheme = row.scheme;
    entry.timeout = row.timeout;
    entry.gzip = row.gzip;
    entry.ignoreAuth = row.ignoreAuth;
    entries.Add(std::string(row.key), std::move(entry));
  }
}

// Reset the schema holders together with this. A holder still marked as built would not add its
// routes again, and a reset holder over an uncleared map would throw on its first duplicate key.
void ResetRouteTableForTesting() {
  RouteTable& table = Table();
  table.once.ResetForTesting();
  table.entries.ClearForTesting();
}

}  // namespace internal
}  // namespace BrindleCore::Network::API
