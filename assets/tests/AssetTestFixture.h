// The fixture of the asset tests: a deterministic runtime over a resources folder of the
// test's own (the SDK settings, the asset settings and the built-in manifest it writes),
// a download folder in the temporary data root, file helpers, and an observer of the common
// game events the asset layer raises. Test-only; main thread.
#pragma once

#include "core/ConfigurationController.h"
#include "engine/Runtime.h"
#include "network/internal/AnalyticsHooks.h"
#include "testsupport/RuntimeTest.h"

#include "bi.pb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace assettest {

using GameEventType = BrindleCore::Network::API::Protocol::BiEventCommon::CommonGameEventType;
using GameEventObserver = std::function<void(GameEventType, const std::vector<std::string>&)>;

// The analytics hooks of a test: each common game event is handed to the observer on its
// way to the analytics manager (`next`, which gets every call as without the observer).
class ObservingAnalytics final : public BrindleCore::Network::API::internal::IAnalyticsHooks {
 public:
  ObservingAnalytics(GameEventObserver observer, IAnalyticsHooks& next)
      : observer_(std::move(observer)), next_(next) {}
  void SendException(const std::exception& error, int depth, std::string_view protocol) override {
    next_.SendException(error, depth, protocol);
  }
  void SendCommonGameEvent(GameEventType type, const std::vector<std::string>& params) override {
    observer_(type, params);
    next_.SendCommonGameEvent(type, params);
  }
  void TrackAttributionEvent(std::string_view name, std::int64_t secondsInUTC,
                             std::string_view info) override {
    next_.TrackAttributionEvent(name, secondsInUTC, info);
  }

 private:
  GameEventObserver observer_;
  IAnalyticsHooks& next_;
};

// Shows every common game event to `observer` from now on, before the analytics manager
// queues it; an empty observer removes it.
inline void ObserveGameEvents(GameEventObserver observer) {
  namespace hooks = BrindleCore::Network::API::internal;
  hooks::SetAnalyticsHooks(nullptr);  // the analytics manager, which lives as long as the process
  if (observer) {
    hooks::SetAnalyticsHooks(
        std::make_shared<ObservingAnalytics>(std::move(observer), hooks::GetAnalyticsHooks()));
  }
}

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
