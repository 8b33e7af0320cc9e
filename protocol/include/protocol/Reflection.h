// The descriptor holders: one per schema file, named after the file, each building its
// file descriptor once, on first use, after the descriptors of the files it imports.
// Three feature holders add their server routes right after their descriptor is stored,
// and the game's analytics holder fills the attribution tracking table. Any thread.
#pragma once

#include <google/protobuf/descriptor.h>

namespace BrindleCore::Network::API::Protocol {

// Descriptor(): the file descriptor of the schema (never null), from the generated pool.
// The first call on any thread builds the file and the holders of the files it imports,
// stores the descriptor, and only then runs the holder's registration, if it has one:
// - AbtestApiReflection adds the route CGetABTestConfig;
// - LeaderboardApiReflection adds the seven leaderboard routes;
// - PersonasApiReflection adds CGetPersonas, then CUpdatePersonas;
// - Wardline2BiReflection registers the game's attribution tracking rows
//   (BrindleCore::Network::BI::TrackingTable).
// Adding routes touches the route table (APIConfig::APIEntries), which may itself be
// initialising on the same thread and calling this holder: that nested call returns the
// stored descriptor at once, without waiting. Other threads wait for the first build.
// A registration that raises (a route or row already present) raises from this call, and
// from every later call of the same holder.
//
// Note: the generated message classes reach their descriptors through the generated pool
// directly (CGetPersonas::descriptor()), not through these holders; code that relies on
// a holder's registration calls its Descriptor() (or the provider's Load()).
class ErrorCodeReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // error_code.proto
};
class CommonReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // common.proto
};
class AccountReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // account.proto
};
class ProfileReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // profile.proto
};
class BiReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // bi.proto
};
class OthersReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // others.proto
};
class WebsocketReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // websocket.proto
};
class AdMediationReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // ad_mediation.proto
};
class PersonasCommonReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // personas_common.proto
};
class PersonasApiReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // personas_api.proto
};
class AbtestCommonReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // abtest_common.proto
};
class AbtestApiReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // abtest_api.proto
};
class LeaderboardCommonReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // leaderboard_common.proto
};
class LeaderboardApiReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // leaderboard_api.proto
};
class GiftReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // gift.proto
};
class Wardline2BiReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // wardline2_bi.proto
};
class MailReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // mail.proto
};
class ShopReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // shop.proto
};
class ActivityReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // activity.proto
};
class CouponReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // coupon.proto
};
class UserComplainReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // user_complain.proto
};
class HelpersReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // helpers.proto
};
class RemoteConfigReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // remote_config.proto
};
class BundleActivityReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // bundle_activity.proto
};
class RootReflection {
 public:
  static const google::protobuf::FileDescriptor* Descriptor();  // root.proto
};

}  // namespace BrindleCore::Network::API::Protocol
