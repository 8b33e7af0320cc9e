// Value equality of protocol messages and a hash consistent with it. Two messages are
// equal when they have the same type and the same content, where float and double fields
// compare by bit pattern (0.0 and -0.0 differ, a NaN equals the same NaN), a present but
// empty sub-message differs from an absent one, maps compare as sets of entries, and the
// fields a message kept without knowing them count like any other. Any thread; a message
// must not be changed while it is compared or hashed.
#pragma once

#include <google/protobuf/message.h>

#include <cstddef>

namespace BrindleCore::Network::API::Protocol {

// True when `a` and `b` have the same descriptor and the same deterministic encoding (map
// entries ordered by key, unknown fields in the order they were read). The encoding holds
// every non-default field with the exact bits of its value, which gives the rules above.
// REQUIRES (here and below): the message encodes to less than 2 GiB, protobuf's own limit.
[[nodiscard]] bool Equals(const google::protobuf::Message& a, const google::protobuf::Message& b);

// A hash of the message's type and deterministic encoding: equal messages hash alike.
[[nodiscard]] std::size_t GetHashCode(const google::protobuf::Message& message);

}  // namespace BrindleCore::Network::API::Protocol
