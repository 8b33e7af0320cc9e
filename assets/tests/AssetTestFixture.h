// The fixture of the asset tests: a deterministic runtime over a resources folder of the
// test's own (the SDK settings, the asset settings and the built-in manifest it writes),
// a download folder in the temporary data root, and file helpers. Test-only; main thread.
#pragma once

#include "core/ConfigurationController.h"
#include "engine/Runtime.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace assettest {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class AssetRuntimeTest : public testsupport::RuntimeTest {
 protected:
  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = RuntimeTest::MakeOptions();
    options.resourcesRoot = Temp() / "resources";
    WriteFile(Resources() / "Settings" / "ConfigurationController.json",
              R"({"version": 1, "Res_Server_URL_Beta": "http://127.0.0.1:1/"})");
    WriteFile(Resources() / "Settings" / "AssetConfigController.json", "{}");
    return options;
  }

  std::filesystem::path Resources() const { return Temp() / "resources"; }
  // The download folder of the runtime's persistent data.
  std::filesystem::path DownloadFolder() { return Runtime().PersistentDataPath() / "DownLoad" / "android"; }

  void WriteAssetSettings(const std::string& json) {
    WriteFile(Resources() / "Settings" / "AssetConfigController.json", json);
  }
  void WriteBuiltinManifest(const std::string& text) { WriteFile(Resources() / "versionfile" / "Version.txt", text); }
  // Points the SDK settings' beta resource server at `url` (ending with "/") while the
  // returned settings object is held.
  std::shared_ptr<ConfigurationController> PointResServerAt(const std::string& url) {
    auto settings = Runtime().GetResources().Load<ConfigurationController>(
        ConfigurationController::ConfigurationControllerPath);
    settings->Res_Server_URL_Beta = url;
    return settings;
  }
};

}  // namespace assettest
