// The fixture of the localisation tests: a deterministic runtime over the repository's
// resources (the fallback locale tables and fonts; the main tables read from the sample
// content's export folder, as the bundles hold them), the localisation singletons, the remote
// configuration and the text loader put back before and after each test, the log captured,
// and helpers for a common save record, remote values and main tables from memory.
// Test-only; main thread.
#pragma once

#include "RecordingLoader.h"
#include "SampleTextLoader.h"

#include "config/LocaleConfigManager.h"
#include "config/LocalizationManager.h"
#include "config/ReplaceLocalConfigManager.h"
#include "core/TextResourceLoader.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "network/ChangeableConfig.h"
#include "network/PluginHub.h"
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"
#include "vendor/FirebaseRemoteConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace configtest {

using Quillmoor::LocalizationManager;
using Quillmoor::ReplaceLocalConfigManager;
using Quillmoor::Config::LocaleConfigManager;

// A plug-in hub whose Firebase is ready, so that the remote configuration serves its values.
class ReadyFirebaseHub final : public BrindleCore::Network::API::IPluginHub {
 public:
  bool FirebaseInitialized() const override { return true; }
  BrindleCore::Network::API::IFirebasePlugin* firebasePlugin() override { return nullptr; }
  BrindleCore::Network::API::IAdjustPlugin* adjustPlugin() override { return nullptr; }
};

class LocaleTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ResetLocalisation();
    // The main tables come with the app package's bundles, as in the client.
    BrindleCore::SetTextResourceLoader(std::make_shared<SampleTextLoader>());
  }
  void TearDown() override {
    ResetLocalisation();
    RuntimeTest::TearDown();
  }

  static void ResetLocalisation() {
    LocalizationManager::Instance()->ResetForTesting();
    LocaleConfigManager::Instance()->ResetForTesting();
    ReplaceLocalConfigManager::Instance()->ResetForTesting();
    BrindleCore::SetTextResourceLoader(nullptr);
    BrindleCore::Asset::ChangeableConfig::Instance()->ResetForTesting();
    vendor::FirebaseRemoteConfig::Reset();
    BrindleCore::Network::API::SetPluginHub(nullptr);
  }

  // Registers a common save record (the save read from the empty preferences).
  BrindleCore::Storage::StorageCommon& RegisterCommonRecord() {
    std::vector<std::unique_ptr<BrindleCore::Storage::StorageBase>> roots;
    roots.push_back(std::make_unique<BrindleCore::Storage::StorageCommon>());
    auto& storage = *BrindleCore::Storage::StorageManager::Instance();
    EXPECT_TRUE(storage.Init(std::move(roots)).ok());
    return *storage.GetStorage<BrindleCore::Storage::StorageCommon>();
  }

  // Remote values served for `values` (Firebase ready).
  static void ServeRemoteValues(std::map<std::string, std::string> values) {
    BrindleCore::Network::API::SetPluginHub(std::make_shared<ReadyFirebaseHub>());
    vendor::FirebaseRemoteConfig::SetActiveValues(std::move(values));
  }

  // Makes `loader` core's text loader and returns it.
  static std::shared_ptr<RecordingLoader> InstallLoader() {
    auto loader = std::make_shared<RecordingLoader>();
    BrindleCore::SetTextResourceLoader(loader);
    return loader;
  }

  // A locale table text of (key, value) rows.
  static std::string TableText(const std::vector<std::pair<std::string, std::string>>& rows);

  static LocalizationManager& Localization() { return *LocalizationManager::Instance(); }
  static LocaleConfigManager& Tables() { return *LocaleConfigManager::Instance(); }

  testsupport::CapturingLogSink log_{false};
};

// The same over a copy of the repository's locale tables and fonts in the test's own
// resources folder, which a test may change.
class OwnResourcesLocaleTest : public LocaleTest {
 protected:
  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = LocaleTest::MakeOptions();
    for (const char* folder : {"Configs/LocaleConfig", "Fonts"}) {
      std::filesystem::create_directories(Own() / folder);
      std::filesystem::copy(options.resourcesRoot / folder, Own() / folder, std::filesystem::copy_options::recursive);
    }
    options.resourcesRoot = Own();
    return options;
  }
  std::filesystem::path Own() const { return Temp().Path() / "resources"; }
  void WriteOwn(const std::string& path, const std::string& bytes) const {
    std::filesystem::create_directories((Own() / path).parent_path());
    std::ofstream(Own() / path, std::ios::binary | std::ios::trunc) << bytes;
  }
};

// `text` as a JSON string.
inline std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else {
      quoted += c;
    }
  }
  return quoted + '"';
}

inline std::string LocaleTest::TableText(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string text = "[";
  for (const auto& [key, value] : rows) {
    if (text.size() > 1) text += ',';
    text += "{\"Key\":" + Quote(key) + ",\"Value\":" + Quote(value) + "}";
  }
  return text + "]";
}

}  // namespace configtest
