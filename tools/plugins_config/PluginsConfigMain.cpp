// brindle-plugins-config: encipher a plain plug-in configuration into the built-in resource,
// or show a resource's configuration with its secrets masked.
//   brindle-plugins-config encipher PLAIN.json OUT.txt [--resources DIR]
//   brindle-plugins-config show RESOURCE.txt [--show-secrets] [--resources DIR]
#include "engine/Runtime.h"
#include "tools/PluginsConfigTool.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  engine::RuntimeOptions options;
  bool showSecrets = false;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--resources" && i + 1 < args.size()) {
      options.resourcesRoot = args[++i];
    } else if (args[i] == "--show-secrets") {
      showSecrets = true;
    } else {
      positional.push_back(args[i]);
    }
  }
  options.inMemoryPreferences = true;
  const bool encipher = positional.size() == 3 && positional[0] == "encipher";
  const bool show = positional.size() == 2 && positional[0] == "show";
  if (!encipher && !show) {
    std::cerr << "usage: brindle-plugins-config encipher PLAIN.json OUT.txt [--resources DIR]\n"
                 "       brindle-plugins-config show RESOURCE.txt [--show-secrets] [--resources DIR]\n";
    return 2;
  }
  engine::Runtime runtime(std::move(options));  // the settings hold the cipher key
  std::string error;
  if (encipher) {
    if (!tools::EncipherPluginsConfig(positional[1], positional[2], error)) {
      std::cerr << "brindle-plugins-config: " << error << '\n';
      return 1;
    }
    return 0;
  }
  std::string json;
  if (!tools::ShowPluginsConfig(positional[1], showSecrets, json, error)) {
    std::cerr << "brindle-plugins-config: " << error << '\n';
    return 1;
  }
  std::cout << json << '\n';
  return 0;
}
