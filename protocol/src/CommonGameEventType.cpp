// The opaque declaration of protocol/CommonGameEventType.h beside the generated enum: this
// source stops compiling when protoc declares the enum otherwise (a redeclaration with another
// underlying type is an error), and the asserts say what the declaration relies on.
#include "protocol/CommonGameEventType.h"

#include "bi.pb.h"

#include <type_traits>

namespace BrindleCore::Network::API::Protocol {

static_assert(std::is_same_v<BiEventCommon::CommonGameEventType, BiEventCommon_CommonGameEventType>,
              "the nested name and the declared one are the same type");
static_assert(std::is_same_v<std::underlying_type_t<BiEventCommon_CommonGameEventType>, int>,
              "the opaque declaration's underlying type is the generated one");

}  // namespace BrindleCore::Network::API::Protocol
