// The local resource server program: see tools/ResourceServerProgram.h for its flags.
#include "tools/ResourceServerProgram.h"

#include <iostream>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  return tools::RunResourceServer(args, std::cout, std::cerr);
}
