// How a request finds its response: the request C<Name> is answered by S<Name>. The rule
// checked at run time on type names, the qualified name under which the response type is
// looked up, and the same pairing as a compile-time trait over the generated classes. Any
// thread.
#pragma once

#include "error_code.pb.h"

#include <google/protobuf/descriptor.h>

#include <string>
#include <string_view>
#include <type_traits>

// Every request/response pair of the protocol, by <Name>: X(Login) stands for CLogin and
// SLogin. Ordered by schema file, then by declaration; the tests hold it against the
// schemas, so a pair added to a schema and not here fails them.
// clang-format off
#define BRINDLE_PROTOCOL_REQUESTS(X)                                                         \
  /* abtest_api.proto */                                                                     \
  X(GetABTestConfig)                                                                         \
  /* account.proto */                                                                        \
  X(Login) X(BindFacebook) X(UnbindFacebook) X(BindEmail) X(UnbindEmail) X(BindApple)        \
  X(UnbindApple) X(InviteFinished) X(ListInvited) X(BindFirebase) X(GetPlayerProperties)     \
  X(GetTestGroups) X(CheckDeleteAccount) X(DeleteAccount)                                    \
  /* activity.proto */                                                                       \
  X(GetActivities) X(GetResActivities) X(GetActivityTimes)                                   \
  /* ad_mediation.proto */                                                                   \
  X(GetAdMediationConfigs)                                                                   \
  /* bi.proto */                                                                             \
  X(SendEvents)                                                                              \
  /* bundle_activity.proto */                                                                \
  X(GetBundles) X(GetResBundles) X(GetNewResBundles)                                         \
  /* coupon.proto */                                                                         \
  X(ClaimCoupon)                                                                             \
  /* gift.proto */                                                                           \
  X(ListGifts) X(SendGifts) X(ClaimGifts) X(AskGifts) X(ReplyGifts)                          \
  /* helpers.proto */                                                                        \
  X(UploadFile)                                                                              \
  /* leaderboard_api.proto */                                                                \
  X(ListLeaderboard) X(ListLeaderboardFriends) X(UpdateLeaderboard)                          \
  X(ListMultipleLeaderboards) X(UpdateMultipleLeaderboards)                                  \
  X(GetMultipleLeaderboardsMeInfo) X(QuitMultipleLeaderboards)                               \
  /* mail.proto */                                                                           \
  X(ListMail) X(ClaimMail) X(CheckClaimMail) X(CheckClaimMails)                              \
  /* others.proto */                                                                         \
  X(HeartBeat) X(GetConfig) X(ListAnnouncements)                                             \
  /* personas_api.proto */                                                                   \
  X(GetPersonas) X(UpdatePersonas)                                                           \
  /* profile.proto */                                                                        \
  X(GetProfile) X(CreateProfile) X(UpdateProfile) X(ListProfiles)                            \
  /* remote_config.proto */                                                                  \
  X(GetSegmentationConfig)                                                                   \
  /* shop.proto */                                                                           \
  X(GetShopConfig)                                                                           \
  /* user_complain.proto */                                                                  \
  X(SendUserComplainMessage) X(ListUserComplainMessage) X(CheckUserComplainMessage)          \
  X(AutoSendUserComplainMessage)
// clang-format on

namespace BrindleCore::Network::API::Protocol {

// The namespace of every protocol message class, as the server and the route table name
// them: a class's qualified name is this, ".", and its name in its schema file.
inline constexpr std::string_view kProtocolNamespace = "BrindleCore.Network.API.Protocol";

// The text that goes with PARAMETER_ERROR when a request and a response type do not pair.
inline constexpr std::string_view kPairingErrorText = "request and response type not match";

// True when `requestName` begins with "C", `responseName` begins with "S", and the two are
// equal after their first letter. Names are simple type names, without namespace.
[[nodiscard]] bool IsRequestResponsePair(std::string_view requestName, std::string_view responseName);

struct PairingResult {
  ErrorCode code = SUCCESS;  // SUCCESS, or PARAMETER_ERROR when the types do not pair
  std::string_view message;  // empty, or kPairingErrorText

  explicit operator bool() const { return code == SUCCESS; }
};

// The pairing of two message types by their descriptors' simple names: success, or
// PARAMETER_ERROR with kPairingErrorText.
[[nodiscard]] PairingResult CheckPairing(const google::protobuf::Descriptor& request,
                                         const google::protobuf::Descriptor& response);

template <class RequestT, class ResponseT>
[[nodiscard]] PairingResult CheckPairing() {
  return CheckPairing(*RequestT::descriptor(), *ResponseT::descriptor());
}

// The qualified class name of the response to the request type named `requestName`
// (simple name): kProtocolNamespace + ".S" + `requestName` without its first letter.
// "CGetPersonas" -> "BrindleCore.Network.API.Protocol.SGetPersonas".
[[nodiscard]] std::string ResponseClassName(std::string_view requestName);

// Compile-time pairing. ResponseTraits<CX>::Response is SX for every pair listed above;
// for any other type ResponseTraits has no member, so ResponseOf<T> does not compile.
#define BRINDLE_PROTOCOL_DECLARE_PAIR_(Name) \
  class C##Name;                             \
  class S##Name;
BRINDLE_PROTOCOL_REQUESTS(BRINDLE_PROTOCOL_DECLARE_PAIR_)
#undef BRINDLE_PROTOCOL_DECLARE_PAIR_

template <class RequestT>
struct ResponseTraits {};

#define BRINDLE_PROTOCOL_RESPONSE_TRAIT_(Name) \
  template <>                                  \
  struct ResponseTraits<C##Name> {             \
    using Response = S##Name;                  \
  };
BRINDLE_PROTOCOL_REQUESTS(BRINDLE_PROTOCOL_RESPONSE_TRAIT_)
#undef BRINDLE_PROTOCOL_RESPONSE_TRAIT_

// The response type of the request type RequestT: ResponseOf<CLogin> is SLogin.
template <class RequestT>
using ResponseOf = typename ResponseTraits<RequestT>::Response;

// A request type of the protocol (one that has a response type).
template <class T>
concept ProtocolRequest = requires {
  typename ResponseTraits<T>::Response;
};

// RequestT is a request type and ResponseT its response type.
template <class RequestT, class ResponseT>
concept RequestResponsePair = ProtocolRequest<RequestT> && std::is_same_v<ResponseOf<RequestT>, ResponseT>;

// Stops the build, with a message stating the rule, unless ResponseT is the response type
// of RequestT: `StaticAssertPair<CLogin, SLogin>();`.
template <class RequestT, class ResponseT>
consteval void StaticAssertPair() {
  static_assert(RequestResponsePair<RequestT, ResponseT>,
                "the response to the request C<Name> is S<Name>, and both are protocol types");
}

}  // namespace BrindleCore::Network::API::Protocol
