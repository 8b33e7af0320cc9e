// The local game server program: see tools/GameServerProgram.h for its flags.
#include "tools/GameServerProgram.h"

#include <iostream>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  return tools::RunGameServer(args, std::cout, std::cerr);
}
