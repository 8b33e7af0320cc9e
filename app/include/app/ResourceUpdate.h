// The client's resource steps of start-up, until the launcher of the host takes them over:
// the app package (built-in manifest, asset settings, initial package), the resource
// server (the given one, or the sample tree served in-process), then the first-run check
// and the resource update in start-up's order with a progress bar and a result line, and
// the app version check. Main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

class ConfigurationController;

namespace engine {
class Runtime;
}
namespace tools {
class GameServer;
class ResourceServer;
}

namespace app {

struct ResourceUpdateOptions {
  std::filesystem::path package;     // the app package; empty or missing: no resource steps
  std::string resServerUrl;          // empty: serve `serverTree` in-process
  std::filesystem::path serverTree;  // the resource server's tree for the in-process server
};

class ResourceUpdate {
 public:
  ResourceUpdate();
  ~ResourceUpdate();
  ResourceUpdate(const ResourceUpdate&) = delete;
  ResourceUpdate& operator=(const ResourceUpdate&) = delete;

  // Makes the package's resources an overlay of the built-in ones. Call right after the
  // runtime is made, before anything loads. False when there is no package.
  static bool InstallPackage(engine::Runtime& runtime, const std::filesystem::path& package);

  // Copies the package's initial package into the streaming assets, opens the resource
  // server and points the settings in effect for this run at it. Returns false with `error`
  // set when there is no package or the in-process server cannot start. Writes one line
  // naming the server to `out`.
  bool Open(engine::Runtime& runtime, const ResourceUpdateOptions& options, std::ostream& out, std::string& error);

  // Runs the first-run check, then the resource update, then the app version check (asked
  // of `gameServer` when it is the local one), pacing frames by the wall clock, until all
  // have answered, the runtime has run `maxFrames` frames in all (0: no limit) or `wait`
  // has passed. Draws the progress on `out` (in place on a terminal) and writes the result.
  void Run(engine::Runtime& runtime, std::ostream& out, std::int64_t maxFrames, tools::GameServer* gameServer,
           bool terminal, std::chrono::milliseconds wait = std::chrono::seconds(60));

  struct State;

 private:
  std::unique_ptr<tools::ResourceServer> localServer_;
  // Held for the run, so that the URL set in it stays in effect.
  std::shared_ptr<ConfigurationController> settings_;
};

}  // namespace app
