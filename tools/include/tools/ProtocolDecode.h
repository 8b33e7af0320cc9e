// Decoding of a captured server request or response body for debugging: RC4 under the API
// secret, gunzip when the body was sent compressed, then a parse as the named protocol
// message, printed as protobuf text. Backs the brindle-protocol-decode command; any thread.
#pragma once

#include "engine/Status.h"
#include "tools/ApiSecret.h"
#include "tools/Gzip.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tools {

struct DecodeOptions {
  // The protocol message class: "SLogin", "Mail.MailInfo", or qualified
  // "BrindleCore.Network.API.Protocol.SLogin". Only the protocol's own types are known.
  std::string messageName;
  // The API server secret; its UTF-8 bytes are the RC4 key. Never copied into an error.
  std::string secret;
  // The body was gzip-compressed before it was enciphered (header "x-gzip").
  bool gunzip = false;
};

// Deciphers `body` (the raw HTTP body bytes, as captured), gunzips it when asked and parses
// it, giving the message as protobuf text format (empty for an all-default message). An
// empty body is an all-default message, as the client reads it. Fails with
// std::errc::invalid_argument and one line naming the step, for an empty secret, a body that
// is not gzip data when `gunzip` is set (or inflates to more than 256 MiB), a name that is
// not a protocol message, or bytes that are not an encoding of that message (often a sign of
// the wrong secret), or a message that cannot be printed.
[[nodiscard]] engine::StatusOr<std::string> DecodeBody(std::string_view body, const DecodeOptions& options);


// The command line. `args` excludes the program name. Reads the body from --input or `in`,
// prints the text to `out`, errors to `err`; `getEnv` looks up an environment variable.
// The secret comes from the environment (--secret-env) or a file (--secret-file); a
// --secret flag is refused. Returns the exit status: 0 success, 1 the body could not be
// decoded, 2 a usage error (no secret included).
int RunProtocolDecode(std::span<const std::string_view> args, std::istream& in, std::ostream& out,
                      std::ostream& err, const EnvironmentLookup& getEnv);

// The --help text.
std::string ProtocolDecodeHelp();

}  // namespace tools
