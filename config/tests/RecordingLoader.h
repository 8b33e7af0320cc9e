// A text-resource loader for the configuration tests: text resources from memory, every
// request recorded; a path in `failing` throws as an I/O fault of the real loader would.
// Installed with BrindleCore::SetTextResourceLoader. Test-only; main thread.
#pragma once

#include "core/TextResourceLoader.h"
#include "engine/Resources.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace configtest {

class RecordingLoader final : public BrindleCore::ITextResourceLoader {
 public:
  struct Call {
    std::string path;
    bool forceBundle;
    bool useCache;
  };

  std::shared_ptr<engine::TextAsset> LoadTextResource(const std::string& path, bool forceBundle,
                                                      bool useCache) override {
    calls.push_back({path, forceBundle, useCache});
    if (path == failing) throw std::runtime_error("read failed: " + path);
    const auto found = files.find(path);
    return found != files.end() ? std::make_shared<engine::TextAsset>(path, found->second) : nullptr;
  }

  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const Call& call : calls) paths.push_back(call.path);
    return paths;
  }

  std::map<std::string, std::string> files;
  std::string failing;
  std::vector<Call> calls;
};

}  // namespace configtest
