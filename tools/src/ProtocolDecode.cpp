/*
 * Turns a captured HTTP body back into protobuf text, as a function and as a command.
 * RunProtocolDecode parses the arguments, obtains the secret, reads the body and passes both to
 * DecodeBody. There the body is deciphered, gunzipped when asked, parsed and printed; this order
 * mirrors the sender's, which compresses before it enciphers. Failures travel up as text and end
 * on err, so out receives only decoded text or the help.
 */
#include "tools/ProtocolDecode.h"

#include "core/RC4.h"
#include "protocol/MessageRegistry.h"

#include <google/protobuf/text_format.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <vector>

namespace tools {
namespace {

constexpr std::string_view kProgram = "brindle-protocol-decode";
constexpr std::string_view kProtocolPrefix = "BrindleCore.Network.API.Protocol.";
constexpr std::string_view kDefaultSecretVariable = "BRINDLE_API_SECRET";

// Leaves a full name alone and completes any other: "SLogin" becomes
// "BrindleCore.Network.API.Protocol.SLogin". A name from another package gets the prefix as well,
// so it is looked up inside the protocol namespace.
std::string QualifiedName(std::string_view name) {
  if (name.starts_with(kProtocolPrefix)) return std::string(name);
  return std::string(kProtocolPrefix) + std::string(name);
}

// What Parse collects. The optionals tell an absent flag from a given one; the check for two
// secret sources and the fallback to the default variable depend on that.
struct CommandLine {
  DecodeOptions options;
  std::optional<std::string> secretFile;
  std::optional<std::string> secretVariable;
  std::optional<std::string> inputFile;
  bool help = false;
};

// Empty on success, else the usage error.
std::string Parse(std::span<const std::string_view> args, CommandLine& line) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view flag = args[i];
    // Takes the argument after the flag and moves i onto it, so the loop does not read it again as
    // a flag. Whatever stands there is taken: "--type --gunzip" sets the message name to
    // "--gunzip". At the end of the arguments it returns false and leaves i alone.
    auto value = [&](std::string_view& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string_view text;
    if (flag == "--help" || flag == "-h") {
      line.help = true;
    } else if (flag == "--gunzip") {
      line.options.gunzip = true;
    } else if (flag == "--type") {
      if (!value(text) || text.empty()) return "--type needs a message class name";
      line.options.messageName = std::string(text);
    } else if (PassesSecretOnCommandLine(flag)) {
      // Refused before its value is read, which is never echoed.
      return "--secret is not accepted: other local users can read the command line. Put the secret "
             "in the environment variable " +
             std::string(kDefaultSecretVariable) + " (or the one --secret-env VAR names) or in a file "
             "given by --secret-file PATH";
    } else if (flag == "--secret-file") {
      if (!value(text) || text.empty()) return "--secret-file needs a file";
      line.secretFile = std::string(text);
    } else if (flag == "--secret-env") {
      if (!value(text) || text.empty()) return "--secret-env needs an environment variable name";
      line.secretVariable = std::string(text);
    } else if (flag == "--input") {
      if (!value(text) || text.empty()) return "--input needs a file";
      line.inputFile = std::string(text);
    } else {
      return "unknown argument " + std::string(flag) + " (see --help)";
    }
  }
  // Help excuses missing or conflicting flags, but not an unknown or incomplete argument, which
  // has already returned its error wherever --help stood.
  if (line.help) return {};
  if (line.options.messageName.empty()) return "give --type NAME (see --help)";
  if (line.secretFile && line.secretVariable) return "give --secret-env or --secret-file, not both";
  return {};
}

}  // namespace


engine::StatusOr<std::string> DecodeBody(std::string_view body, const DecodeOptions& options) {
  // Comes first so that an empty secret is refused even when the body is empty and no deciphering
  // would take place.
  if (options.secret.empty()) return engine::Status::InvalidArgument("the secret is empty");
  std::string plain;
  // No bytes at all is the valid encoding of a message with every field at its default, so an
  // empty body goes straight to the parser.
  if (!body.empty()) {
    const auto* key = reinterpret_cast<const std::uint8_t*>(options.secret.data());
    const auto* data = reinterpret_cast<const std::uint8_t*>(body.data());
    const std::vector<std::uint8_t> deciphered =
        RC4::Decrypt(std::span(key, options.secret.size()), std::span(data, body.size()));
    plain.assign(deciphered.begin(), deciphered.end());
  }
  // An empty body is not gunzipped even when asked, as zlib would report it as a stream that ends
  // too early.
  if (options.gunzip && !plain.empty()) {
    std::string inflated;
    std::string error;
    if (!Gunzip(plain, inflated, error)) return engine::Status::InvalidArgument(std::move(error));
    plain = std::move(inflated);
  }
  using BrindleCore::Network::API::Protocol::MessageRegistry;
  const engine::StatusOr<std::unique_ptr<google::protobuf::Message>> parsed =
      MessageRegistry::Instance().Parse(QualifiedName(options.messageName), plain);
  if (!parsed) {
    std::string error = parsed.status().Message();
    // RC4 has no integrity check, so without --gunzip a wrong key shows up only here, as bytes
    // that do not parse. The hint is kept to encoding errors; an unknown message name has nothing
    // to do with the key.
    if (parsed.status().Code() == MessageRegistry::kInvalidEncoding) {
      error += " (is the secret right, and --gunzip given exactly when the body was compressed?)";
    }
    return engine::Status::InvalidArgument(std::move(error));
  }
  std::string text;
  if (!google::protobuf::TextFormat::PrintToString(**parsed, &text)) {
    return engine::Status::InvalidArgument("cannot print the message as text");
  }
  return text;
}

// The tests look for each flag in this text and demand that "--secret " with a space is absent, so
// a flag changed in Parse has to be changed here too.
std::string ProtocolDecodeHelp() {
  return "usage: brindle-protocol-decode --type NAME [--secret-env VAR | --secret-file PATH]\n"
         "                               [--gunzip] [--input FILE]\n"
         "\n"
         "Decodes a captured server request or response body (the raw HTTP body bytes): deciphers\n"
         "it with RC4 under the API secret, gunzips it when asked, parses it as the named protocol\n"
         "message and prints it as protobuf text. Fields the schema does not know are printed\n"
         "by number.\n"
         "\n"
         "  --type NAME         the message class: SLogin, CSendEvents, Mail.MailInfo, or with its\n"
         "                      namespace, BrindleCore.Network.API.Protocol.SLogin\n"
         "  --secret-env VAR    read the API secret from the environment variable VAR\n"
         "                      (default: BRINDLE_API_SECRET)\n"
         "  --secret-file PATH  read the API secret from the file PATH, best one only you can\n"
         "                      read (line breaks at its end are dropped)\n"
         "  --gunzip            the body was gzip-compressed before it was enciphered (the\n"
         "                      request or response carried the header x-gzip)\n"
         "  --input FILE        read the body from FILE (default: standard input)\n"
         "  --help              show this text\n"
         "\n"
         "The secret is never taken on the command line, where other local users can read it,\n"
         "and never printed. Exit status: 0 decoded, 1 the body could not be decoded, 2 a usage\n"
         "error or no secret.\n";
}

// The streams and the environment lookup are parameters, so the whole command can run inside a
// test. Status 2 means bad arguments or no secret, 1 a body that could not be read or decoded.
int RunProtocolDecode(std::span<const std::string_view> args, std::istream& in, std::ostream& out,
                      std::ostream& err, const EnvironmentLookup& getEnv) {
  CommandLine line;
  if (const std::string usage = Parse(args, line); !usage.empty()) {
    err << kProgram << ": " << usage << '\n';
    return 2;
  }
  if (line.help) {
    out << ProtocolDecodeHelp();
    return 0;
  }
  // The secret is settled before the body is read, so a run without one ends at once and does not
  // wait on standard input.
  if (line.secretFile) {
    std::string error;
    if (!ReadSecretFile(*line.secretFile, line.options.secret, error)) {
      err << kProgram << ": no secret: " << error << '\n';
      return 2;
    }
  } else {
    const std::string variable = line.secretVariable.value_or(std::string(kDefaultSecretVariable));
    std::optional<std::string> secret = getEnv(variable);
    // Unset and empty are treated alike. The message gives the variable's name, never its value.
    if (!secret || secret->empty()) {
      err << kProgram << ": no secret: the environment variable " << variable
          << " is not set or empty (give --secret-env VAR or --secret-file PATH)\n";
      return 2;
    }
    line.options.secret = std::move(*secret);
  }

  std::string body;
  if (line.inputFile) {
    std::ifstream file(*line.inputFile, std::ios::binary);
    if (!file) {
      err << kProgram << ": cannot open " << *line.inputFile << '\n';
      return 1;
    }
    // Stream buffer iterators copy every byte; formatted extraction would skip those that look
    // like white space and so shift the rest against the key stream.
    body.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
      err << kProgram << ": cannot read " << *line.inputFile << '\n';
      return 1;
    }
  } else {
    body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
      err << kProgram << ": cannot read standard input\n";
      return 1;
    }
  }

  const engine::StatusOr<std::string> text = DecodeBody(body, line.options);
  if (!text.ok()) {
    err << kProgram << ": " << text.status().Message() << '\n';
    return 1;
  }
  // No line break is added, so the output is exactly what DecodeBody returned.
  out << *text;
  return 0;
}

}  // namespace tools
