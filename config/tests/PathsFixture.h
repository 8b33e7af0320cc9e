// The fixture of the path and utility tests: a deterministic runtime over a resources
// folder of the test's own, holding the asset settings (non-bundle mode) and whatever
// files a test writes before the runtime starts. Test-only; main thread.
#pragma once

#include "testsupport/RuntimeTest.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace configtest {

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class PathsRuntimeTest : public testsupport::RuntimeTest {
 protected:
  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = RuntimeTest::MakeOptions();
    options.resourcesRoot = Resources();
    WriteFile(Resources() / "Settings" / "AssetConfigController.json", R"({"VersionCode": "7"})");
    return options;
  }
  std::filesystem::path Resources() const { return Temp().Path() / "resources"; }
};

}  // namespace configtest
