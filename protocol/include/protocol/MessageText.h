// The text form of a protocol message: one fixed text, whatever the message's type and
// content. It stands wherever a message is turned into text (log lines, string
// formatting); no other text or JSON form of a message exists in the client. Any thread.
#pragma once

#include <google/protobuf/message_lite.h>

#include <string>
#include <string_view>

namespace BrindleCore::Network::API::Protocol {

inline constexpr std::string_view kMessageText =
    "pb::JsonFormatter.ToDiagnosticString not supported on Native Platform";

// The text form of `message`: always kMessageText. The string lives for the process.
const std::string& ToString(const google::protobuf::MessageLite& message);

}  // namespace BrindleCore::Network::API::Protocol
