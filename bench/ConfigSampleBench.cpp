/*
 * Reads a sample JSON file whole from a resources folder fixed at compile time; an unopenable file
 * gives empty text.
 */
#include "ConfigSampleBench.h"

#include <fstream>
#include <sstream>

namespace benchconfig {

std::string ReadSample(const std::string& path) {
  std::ifstream file(
      std::string(BRINDLE_BENCH_RESOURCES) + "/SampleContent/Version1/Assets/Export/" + path + ".json",
      std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace benchconfig
