// The headless client program: parses the command line and runs the client.
#include "app/Client.h"
#include "app/CommandLine.h"

#include <iostream>

int main(int argc, char** argv) {
  const app::ParseResult parsed = app::ParseCommandLine(argc, argv);
  if (!parsed.error.empty()) {
    std::cerr << "brindle-client: " << parsed.error << '\n';
    return 2;
  }
  if (parsed.options.help) {
    std::cout << app::HelpText();
    return 0;
  }
  return app::RunClient(parsed.options, std::cout);
}
