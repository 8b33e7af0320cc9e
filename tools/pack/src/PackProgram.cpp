// The brindle-pack command line.
#include "tools/BundlePacker.h"

#include <ostream>

namespace tools {
namespace {

// Printed to `out` for a help request and to `err` after a complaint about the arguments. Its two
// forms match the two modes of RunPack: `--folder` or `--bundle-name` picks the second, and
// without both the first is assumed.
constexpr std::string_view kUsage =
    "usage: brindle-pack --project DIR --out DIR --version V --unique-id ID [--engine-version V] [--prototype]\n"
    "Packs DIR/Assets/Export by the asset settings in DIR/Settings into bundles, the server tree\n"
    "(OUT/server), the shared libraries (OUT/library) and the app package (OUT/package).\n"
    "  --project DIR         the project root\n"
    "  --out DIR             where to write\n"
    "  --version V           the resource version, one URL segment (v1_0_1)\n"
    "  --unique-id ID        the build's unique id\n"
    "  --engine-version V    the engine version recorded in the manifest (default 2020.3.34f1)\n"
    "  --prototype           expand the groups from Settings/AssetConfigPrototype first\n"
    "or:    brindle-pack --folder DIR --bundle-name NAME --out FILE\n"
    "Packs the files of DIR into the one bundle NAME, written to FILE.\n";

}  // namespace

// Returns 0 for success or help, 1 when the packer reports errors and 2 when the arguments can't
// be used. The loop only collects values and the mode is chosen after it, so flags may come in any
// order and a repeated flag keeps its last value.
int RunPack(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  PackOptions options;
  std::string folder;
  std::string bundleName;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view flag = args[i];
    // An empty value counts as missing, so `--out ""` ends in the error branch. A value may look
    // like a flag: `--out --version` sets the output to `--version`.
    const bool hasValue = i + 1 < args.size() && !args[i + 1].empty();
    // Moves `i` past the value, so that the loop doesn't read it as a flag. The index is
    // unchecked, so `hasValue` must be tested first.
    const auto value = [&]() { return std::string(args[++i]); };
    if (flag == "--help" || flag == "-h") {
      out << kUsage;
      return 0;
    } else if (flag == "--prototype") {
      options.expandPrototype = true;
    } else if (hasValue && flag == "--project") {
      options.projectRoot = value();
    } else if (hasValue && flag == "--out") {
      options.output = value();
    } else if (hasValue && flag == "--version") {
      options.version = value();
    } else if (hasValue && flag == "--unique-id") {
      options.uniqueId = value();
    } else if (hasValue && flag == "--folder") {
      folder = value();
    } else if (hasValue && flag == "--bundle-name") {
      bundleName = value();
    } else if (hasValue && flag == "--engine-version") {
      options.engineVersion = value();
    } else {
      err << "brindle-pack: unknown or incomplete argument " << flag << "\n" << kUsage;
      return 2;
    }
  }
  // One of the two folder flags is enough to enter this mode, so a forgotten partner is an error
  // here and never falls through to a project pack.
  if (!folder.empty() || !bundleName.empty()) {
    if (folder.empty() || bundleName.empty() || options.output.empty()) {
      err << "brindle-pack: --folder, --bundle-name and --out are needed together\n" << kUsage;
      return 2;
    }
    const PackReport report = PackFolder(folder, bundleName, options.output);
    if (!report.ok()) {
      for (const std::string& error : report.errors) err << "error: " << error << "\n";
      return 1;
    }
    out << "packed " << bundleName << " (" << report.bytes << " bytes) into " << options.output.string() << "\n";
    return 0;
  }
  if (options.projectRoot.empty() || options.output.empty() || options.version.empty() || options.uniqueId.empty()) {
    err << "brindle-pack: --project, --out, --version and --unique-id are needed\n" << kUsage;
    return 2;
  }
  // The summary goes to `err` when the pack failed, so `out` carries it only for a finished pack.
  const PackReport report = PackProject(options);
  (report.ok() ? out : err) << FormatPackSummary(report, options);
  return report.ok() ? 0 : 1;
}

}  // namespace tools
