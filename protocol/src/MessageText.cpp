#include "protocol/MessageText.h"

namespace BrindleCore::Network::API::Protocol {

const std::string& ToString(const google::protobuf::MessageLite& /*message*/) {
  // Never destroyed, so the reference stays valid during static destruction too.
  static const std::string* const text = new std::string(kMessageText);
  return *text;
}

}  // namespace BrindleCore::Network::API::Protocol
