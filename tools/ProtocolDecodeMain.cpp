// brindle-protocol-decode: prints a captured server request or response body as protobuf
// text (see --help).
#include "tools/ProtocolDecode.h"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Hands the arguments after the program name, the standard streams and an environment lookup to
// RunProtocolDecode() and returns its result as the exit code.
int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  return tools::RunProtocolDecode(args, std::cin, std::cout, std::cerr,
                                  [](std::string_view name) -> std::optional<std::string> {
                                    const char* value = std::getenv(std::string(name).c_str());
                                    // An unset variable gives null, from which no string may be
                                    // built.
                                    if (value == nullptr) return std::nullopt;
                                    return std::string(value);
                                  });
}
