/*
 * Hands out the file descriptor of each schema from a holder that is set up on first use.
 * Descriptor() calls go to Get, whose guard runs Build once: it finds the file in protobuf's
 * generated pool, sets up the holders of its imports, stores the descriptor and finally runs the
 * holder's registration, if it has one. Asking for a descriptor can therefore add routes or
 * tracking rows, including those of imported schemas. The holders live in one process-wide array
 * that shares its index with the table of specs.
 */
#include "protocol/Reflection.h"

#include "Registration.h"
#include "protocol/internal/ReentrantOnce.h"
#include "protocol/internal/ResetForTesting.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace BrindleCore::Network::API::Protocol {
namespace {

using internal::RouteRow;

// The routes each feature holder adds once its descriptor is stored, in this order.
constexpr std::array<RouteRow, 1> kAbtestRoutes = {{
    {"CGetABTestConfig", "/api/abtest", "GET", "https", 10, false, false},
}};
// Rows may share a path when their methods differ, as "/api/leaderboard" does for GET and POST.
constexpr std::array<RouteRow, 7> kLeaderboardRoutes = {{
    {"CListLeaderboard", "/api/leaderboard", "GET", "https", 10, false, false},
    {"CListLeaderboardFriends", "/api/leaderboard/friends", "GET", "https", 10, false, false},
    {"CUpdateLeaderboard", "/api/leaderboard", "POST", "https", 10, false, false},
    {"CListMultipleLeaderboards", "/api/leaderboard/mul", "GET", "https", 10, false, false},
    {"CUpdateMultipleLeaderboards", "/api/leaderboard/mul", "POST", "https", 10, false, false},
    {"CGetMultipleLeaderboardsMeInfo", "/api/leaderboard/mul_me", "GET", "https", 10, false, false},
    {"CQuitMultipleLeaderboards", "/api/leaderboard/mul_quit", "POST", "https", 10, false, false},
}};
constexpr std::array<RouteRow, 2> kPersonasRoutes = {{
    {"CGetPersonas", "/api/personas", "GET", "https", 10, false, false},
    {"CUpdatePersonas", "/api/personas", "POST", "https", 10, false, false},
}};

// These wrappers give the route tables the argument-free signature that HolderSpec::registration
// needs.
void RegisterAbtestRoutes() { internal::AddRoutes(kAbtestRoutes); }
void RegisterLeaderboardRoutes() { internal::AddRoutes(kLeaderboardRoutes); }
void RegisterPersonasRoutes() { internal::AddRoutes(kPersonasRoutes); }

struct HolderSpec {
  // Compared exactly with the names protobuf uses, both for the pool lookup and for matching
  // imports.
  std::string_view file;
  void (*registration)();  // null for a plain holder
};

// The order must match kHolderSpecs row for row. Two swapped entries still compile, but their
// accessors would then return each other's descriptors. A new schema needs a constant before
// kHolderCount and a row at the same position.
enum HolderIndex : std::size_t {
  kErrorCode,
  kCommon,
  kAccount,
  kProfile,
  kBi,
  kOthers,
  kWebsocket,
  kAdMediation,
  kPersonasCommon,
  kPersonasApi,
  kAbtestCommon,
  kAbtestApi,
  kLeaderboardCommon,
  kLeaderboardApi,
  kGift,
  kWardline2Bi,
  kMail,
  kShop,
  kActivity,
  kCoupon,
  kUserComplain,
  kHelpers,
  kRemoteConfig,
  kBundleActivity,
  kRoot,
  // Sizes both arrays and doubles as FindHolder's "not found" result.
  kHolderCount
};

// Indexed by HolderIndex.
constexpr std::array<HolderSpec, kHolderCount> kHolderSpecs = {{
    {"error_code.proto", nullptr},
    {"common.proto", nullptr},
    {"account.proto", nullptr},
    {"profile.proto", nullptr},
    {"bi.proto", nullptr},
    {"others.proto", nullptr},
    {"websocket.proto", nullptr},
    {"ad_mediation.proto", nullptr},
    {"personas_common.proto", nullptr},
    {"personas_api.proto", &RegisterPersonasRoutes},
    {"abtest_common.proto", nullptr},
    {"abtest_api.proto", &RegisterAbtestRoutes},
    {"leaderboard_common.proto", nullptr},
    {"leaderboard_api.proto", &RegisterLeaderboardRoutes},
    {"gift.proto", nullptr},
    {"wardline2_bi.proto", &internal::RegisterGameTrackingTable},
    {"mail.proto", nullptr},
    {"shop.proto", nullptr},
    {"activity.proto", nullptr},
    {"coupon.proto", nullptr},
    {"user_complain.proto", nullptr},
    {"helpers.proto", nullptr},
    {"remote_config.proto", nullptr},
    {"bundle_activity.proto", nullptr},
    {"root.proto", nullptr},
}};

// One file's holder state. Get() builds the descriptor once (imports first), stores it,
// then runs the registration; a nested or cycle-closing call (see ReentrantOnce) returns
// what is stored so far.
struct HolderState {
  API::internal::ReentrantOnce once;
  // Null until Build stores it. It is atomic because a call that closes a cycle on another thread
  // may read it while Build is still running.
  std::atomic<const google::protobuf::FileDescriptor*> descriptor{nullptr};
};

// A function-local static is constructed on first use, so a static initialiser in another source
// can already ask for a descriptor.
std::array<HolderState, kHolderCount>& Holders() {
  static std::array<HolderState, kHolderCount> holders;
  return holders;
}

// Declared ahead because Build calls Get for imports and Get calls Build.
const google::protobuf::FileDescriptor* Get(std::size_t index);

std::size_t FindHolder(std::string_view file) {
  for (std::size_t i = 0; i < kHolderCount; ++i) {
    if (kHolderSpecs[i].file == file) return i;
  }
  return kHolderCount;
}

// Runs inside the holder's guard. An exception from here, whether from an import or from the
// registration, marks the holder as failed, and CallSlow rethrows it to later callers rather than
// building again.
void Build(std::size_t index) {
  const HolderSpec& spec = kHolderSpecs[index];
  const std::string file(spec.file);
  const google::protobuf::FileDescriptor* descriptor =
      google::protobuf::DescriptorPool::generated_pool()->FindFileByName(file);
  if (descriptor == nullptr) {
    throw std::logic_error("schema " + file + " is not compiled into the protocol library");
  }
  // The imported files' holders are built before this one is visible, so that a holder
  // never hands out a descriptor whose imports' holders have not run.
  for (int i = 0; i < descriptor->dependency_count(); ++i) {
    const std::string& imported = descriptor->dependency(i)->name();
    const std::size_t importedIndex = FindHolder(imported);
    // Every direct import needs a row, protobuf's own schemas included: a file importing
    // "google/protobuf/timestamp.proto" would stop here until that name had a holder.
    if (importedIndex == kHolderCount) {
      throw std::logic_error("schema " + file + " imports " + imported + ", which has no holder");
    }
    (void)Get(importedIndex);
  }
  // Stored before the registration runs, so that a registration asking for this same descriptor
  // gets it and not null. The release pairs with the acquire in Get.
  Holders()[index].descriptor.store(descriptor, std::memory_order_release);
  if (spec.registration != nullptr) spec.registration();
}

const google::protobuf::FileDescriptor* Get(std::size_t index) {
  HolderState& holder = Holders()[index];
  holder.once.Call([index] { Build(index); });
  // Null is possible only for a nested or cycle-closing call that arrives before Build has stored
  // the descriptor; other callers have waited for the build to finish or received its exception.
  return holder.descriptor.load(std::memory_order_acquire);
}

}  // namespace

// The enum constant alone binds each accessor below to its schema. After the first build a call
// costs little more than the guard's check and an atomic load.
const google::protobuf::FileDescriptor* ErrorCodeReflection::Descriptor() { return Get(kErrorCode); }
const google::protobuf::FileDescriptor* CommonReflection::Descriptor() { return Get(kCommon); }
const google::protobuf::FileDescriptor* AccountReflection::Descriptor() { return Get(kAccount); }
const google::protobuf::FileDescriptor* ProfileReflection::Descriptor() { return Get(kProfile); }
const google::protobuf::FileDescriptor* BiReflection::Descriptor() { return Get(kBi); }
const google::protobuf::FileDescriptor* OthersReflection::Descriptor() { return Get(kOthers); }
const google::protobuf::FileDescriptor* WebsocketReflection::Descriptor() { return Get(kWebsocket); }
const google::protobuf::FileDescriptor* AdMediationReflection::Descriptor() { return Get(kAdMediation); }
const google::protobuf::FileDescriptor* PersonasCommonReflection::Descriptor() {
  return Get(kPersonasCommon);
}
// Building this holder also adds the personas routes; the abtest and leaderboard API holders do
// the same for theirs.
const google::protobuf::FileDescriptor* PersonasApiReflection::Descriptor() { return Get(kPersonasApi); }
const google::protobuf::FileDescriptor* AbtestCommonReflection::Descriptor() { return Get(kAbtestCommon); }
const google::protobuf::FileDescriptor* AbtestApiReflection::Descriptor() { return Get(kAbtestApi); }
const google::protobuf::FileDescriptor* LeaderboardCommonReflection::Descriptor() {
  return Get(kLeaderboardCommon);
}
const google::protobuf::FileDescriptor* LeaderboardApiReflection::Descriptor() {
  return Get(kLeaderboardApi);
}
const google::protobuf::FileDescriptor* GiftReflection::Descriptor() { return Get(kGift); }
// Building this holder fills the tracking table, which reads the token settings asset along the
// way.
const google::protobuf::FileDescriptor* Wardline2BiReflection::Descriptor() { return Get(kWardline2Bi); }
const google::protobuf::FileDescriptor* MailReflection::Descriptor() { return Get(kMail); }
const google::protobuf::FileDescriptor* ShopReflection::Descriptor() { return Get(kShop); }
const google::protobuf::FileDescriptor* ActivityReflection::Descriptor() { return Get(kActivity); }
const google::protobuf::FileDescriptor* CouponReflection::Descriptor() { return Get(kCoupon); }
const google::protobuf::FileDescriptor* UserComplainReflection::Descriptor() { return Get(kUserComplain); }
const google::protobuf::FileDescriptor* HelpersReflection::Descriptor() { return Get(kHelpers); }
const google::protobuf::FileDescriptor* RemoteConfigReflection::Descriptor() { return Get(kRemoteConfig); }
const google::protobuf::FileDescriptor* BundleActivityReflection::Descriptor() {
  return Get(kBundleActivity);
}
// Builds the holders of everything root.proto imports, directly or through other schemas, so this
// one call also runs their registrations.
const google::protobuf::FileDescriptor* RootReflection::Descriptor() { return Get(kRoot); }

}  // namespace BrindleCore::Network::API::Protocol

namespace BrindleCore::Network::API::internal {

// Puts the guards back to not started, so the next Get builds and registers again. No other thread
// may be inside Get meanwhile: a build finishing between the two steps would have its descriptor
// cleared while its guard says done.
void ResetHoldersForTesting() {
  for (auto& holder : Protocol::Holders()) {
    holder.once.ResetForTesting();
    holder.descriptor.store(nullptr, std::memory_order_release);
  }
}

// The tables are reset together with the holders because rebuilt holders repeat their
// registrations, which would otherwise meet the rows of the previous round.
void ResetProtocolStateForTesting() {
  ResetHoldersForTesting();
  ResetRouteTableForTesting();
  ResetTrackingTableForTesting();
}

}  // namespace BrindleCore::Network::API::internal
