/*
 * Applies the naming rule that ties a request to its response: the names differ only in their
 * first letter, as in CLogin and SLogin.
 */
#include "protocol/Pairing.h"

namespace BrindleCore::Network::API::Protocol {

bool IsRequestResponsePair(std::string_view requestName, std::string_view responseName) {
  // The prefix tests come first because substr(1) throws on an empty name.
  return requestName.starts_with('C') && responseName.starts_with('S') &&
         requestName.substr(1) == responseName.substr(1);
}

PairingResult CheckPairing(const google::protobuf::Descriptor& request,
                           const google::protobuf::Descriptor& response) {
  if (IsRequestResponsePair(request.name(), response.name())) {
    return {};
  }
  return {PARAMETER_ERROR, kPairingErrorText};
}

// The first letter is replaced unchecked, so callers must pass a request name.
std::string ResponseClassName(std::string_view requestName) {
  std::string name;
  name.reserve(kProtocolNamespace.size() + 1 + requestName.size());
  name.append(kProtocolNamespace).append(".S");
  if (!requestName.empty()) {
    name.append(requestName.substr(1));
  }
  return name;
}

}  // namespace BrindleCore::Network::API::Protocol
