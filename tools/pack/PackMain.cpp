// The bundle packer program: see tools/BundlePacker.h.
#include "tools/BundlePacker.h"

#include <iostream>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  return tools::RunPack(args, std::cout, std::cerr);
}
