// A runtime whose built-in resources live in a temporary folder, so that a test writes the
// settings files it needs. Test-only; main thread.
#pragma once

#include "engine/Object.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace coretest {

class TempResourcesTest : public testsupport::RuntimeTest {
 protected:
  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = RuntimeTest::MakeOptions();
    options.resourcesRoot = ResourcesRoot();
    return options;
  }

  std::filesystem::path ResourcesRoot() const { return Temp() / "resources"; }

  // Writes the settings file of resource `path` ("Settings/ConfigurationController"), and
  // destroys the asset loaded from it before, so that the next Instance() reads the new file.
  template <class T>
  void WriteSettings(std::string_view path, std::string_view json) {
    const std::filesystem::path file = ResourcesRoot() / (std::string(path) + ".json");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << json;
    if (auto held = engine::BuiltinResources().Load<T>(path)) engine::DestroyImmediate(held.get());
  }
};

}  // namespace coretest
