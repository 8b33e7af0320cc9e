// brindle-snapshot: renders a scene template or a built-in demo and writes a PNG (see
// --help).
#include "tools/SnapshotTool.h"

#include <iostream>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  return tools::RunSnapshot(args, std::cout, std::cerr);
}
