// The headless client program: parses the command line and runs the client.
#include "app/Client.h"
#include "app/CommandLine.h"

#include <iostream>

int main(int argc, char** argv) {
  const engine::StatusOr<app::ClientOptions> parsed = app::ParseCommandLine(argc, argv);
  if (!parsed.ok()) {
    std::cerr << "brindle-client: " << parsed.status().Message() << '\n';
    return 2;
  }
  if (parsed->help) {
    std::cout << app::HelpText();
    return 0;
  }
  return app::RunClient(*parsed, std::cout);
}
