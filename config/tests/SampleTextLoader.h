// A text loader for the configuration tests: the sample files of the sample content's
// export folder (which the app package's bundles hold), read through the current
// runtime's built-in resources, with some paths replaced by a text or made missing;
// every request recorded. And the fixture that installs it with a runtime and captures
// the log. Test-only; main thread.
#pragma once

#include "config/ConfigErrors.h"
#include "core/TextResourceLoader.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace configtest {

class SampleTextLoader final : public BrindleCore::ITextResourceLoader {
 public:
  std::shared_ptr<engine::TextAsset> LoadTextResource(const std::string& path, bool, bool useCache) override {
    paths.push_back(path);
    cached.push_back(useCache);
    if (const auto found = files.find(path); found != files.end()) {
      return found->second ? std::make_shared<engine::TextAsset>(path, *found->second) : nullptr;
    }
    return engine::Runtime::Current()->GetResources().Load<engine::TextAsset>(
        "SampleContent/Version1/Assets/Export/" + path);
  }

  // A text in place of the sample at a path, or nullopt for no file there.
  std::map<std::string, std::optional<std::string>> files;
  std::vector<std::string> paths;
  std::vector<bool> cached;
};

class SampleTablesTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    BrindleCore::SetTextResourceLoader(loader_);
  }
  void TearDown() override {
    BrindleCore::SetTextResourceLoader(nullptr);
    RuntimeTest::TearDown();
  }

  // The error lines "Load <path> error!" logged so far (DebugUtil leads with the time).
  std::size_t LoadErrors(const std::string& path) const {
    std::size_t count = 0;
    for (const std::string& line : log_.Messages(engine::LogType::Error)) {
      count += line.ends_with("Load " + path + " error!") ? 1 : 0;
    }
    return count;
  }

  std::shared_ptr<SampleTextLoader> loader_ = std::make_shared<SampleTextLoader>();
  testsupport::CapturingLogSink log_{false};
};

// Expects the lazy manager's tryLoad to refuse each name as no table of its own: the
// argument-out-of-range error naming "subModule" and the name.
template <class Manager>
void ExpectNotItsTables(Manager& manager, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    SCOPED_TRACE(name);
    try {
      manager.tryLoad(name);
      ADD_FAILURE() << "loaded";
    } catch (const BrindleCore::Config::ArgumentOutOfRangeError& error) {
      EXPECT_EQ(error.ParamName(), "subModule");
      EXPECT_EQ(error.ActualValue(), name);
    }
  }
}

}  // namespace configtest
