// brindle-snapshot: renders a scene template, or one of the built-in demos, on the
// headless runtime for a number of frames and writes the scene as a PNG. The demos are
// a recycling list of 10 000 rows flung by a simulated drag ("list") and a pager turning
// to its third page ("pager"), both on the templates of the built-in resources.
// Runs a runtime of its own: main thread, no other runtime alive.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct SnapshotOptions {
  std::string templatePath;  // a scene template resource, or empty for a demo
  std::string demo;          // "list" or "pager"
  int frames = 60;
  int width = 1080;
  int height = 1920;
  std::filesystem::path output;         // the PNG to write
  std::filesystem::path resourcesRoot;  // empty: $BRINDLE_RESOURCES, else the built-in default
};

// Parses the command line (see HelpText). On a usage error returns false with `error`.
bool ParseSnapshotArgs(const std::vector<std::string_view>& args, SnapshotOptions& options, bool& help,
                       std::string& error);
std::string SnapshotHelpText();

// Renders and writes; 0 on success, 1 when the template is missing or the file cannot be
// written (the reason on `err`), 2 for a usage error.
int RunSnapshot(const SnapshotOptions& options, std::ostream& out, std::ostream& err);
int RunSnapshot(const std::vector<std::string_view>& args, std::ostream& out, std::ostream& err);

}  // namespace tools
