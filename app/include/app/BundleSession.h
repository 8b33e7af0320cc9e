// The client's asset loads after the resource update, until the host's game logic makes
// them: the resources manager woken and made core's text-resource loader, then a text
// asset, a scene template (instantiated), a sprite of an atlas in the variant the device
// gets and one asset delivered asynchronously, with the registry of loaded bundles; or,
// with --asset-check, the asset check screen against the resource server. Main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>

namespace engine {
class Runtime;
}

namespace app {

class BundleSession {
 public:
  // Loads through the resources manager and writes what each load gave and the registry.
  void Run(engine::Runtime& runtime, std::ostream& out, std::int64_t maxFrames,
           std::chrono::milliseconds wait = std::chrono::seconds(10));
  // Opens the asset check, runs frames until its verdict (or `maxFrames`, or `wait`), and
  // writes its log and verdict. False when it could not open or did not finish.
  bool RunAssetCheck(engine::Runtime& runtime, std::ostream& out, std::int64_t maxFrames,
                     std::chrono::milliseconds wait = std::chrono::seconds(60));
  // The registry of loaded bundles at the end of the run.
  void Report(std::ostream& out) const;
};

}  // namespace app
