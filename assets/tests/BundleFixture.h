// The fixture of the bundle-loading tests: the asset runtime with bundle files written into
// the real download folder and listed in the local manifest, the resources manager, a log
// capture and helpers that build entries (texts, images). Virtual time moves only through
// Step. Test-only; main thread.
#pragma once

#include "AssetTestFixture.h"
#include "assets/AssetBundleInfo.h"
#include "assets/ResourcesManager.h"
#include "assets/VersionInfo.h"
#include "assets/VersionItemInfo.h"
#include "assets/VersionManager.h"
#include "engine/AssetBundle.h"
#include "engine/Bundle.h"
#include "engine/ImageCodec.h"
#include "testsupport/CapturingLogSink.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace assettest {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A PNG of `width` x `height` opaque pixels.
inline std::string PngBytes(int width = 2, int height = 2) {
  engine::PixelImage image;
  image.width = width;
  image.height = height;
  image.rgba.assign(static_cast<std::size_t>(width) * height * 4, 255);
  std::string out;
  std::string error;
  EXPECT_TRUE(engine::EncodePng(image, out, error)) << error;
  return out;
}

// The container bytes of a bundle named `name` holding `entries`.
inline std::string BundleBytes(const std::string& name, const Entries& entries, const engine::BundleKey* key = nullptr) {
  engine::BundleWriter writer(name);
  for (const auto& [entry, bytes] : entries) {
    std::string error;
    EXPECT_TRUE(writer.Add(entry, bytes, &error)) << error;
  }
  return writer.Finish(key);
}

class BundleTest : public AssetRuntimeTest {
 protected:
  void SetUp() override {
    AssetRuntimeTest::SetUp();
    log = std::make_unique<testsupport::CapturingLogSink>(false);
  }
  void TearDown() override {
    engine::AssetBundle::SetDecryptionKey(std::nullopt);
    log.reset();
    AssetRuntimeTest::TearDown();
  }

  // Writes the bundle file `name` into the download folder (unless `writeFile` is false)
  // and lists it in the local manifest with `dependencies` (unless `listed` is false).
  void AddBundle(const std::string& name, const Entries& entries, std::vector<std::string> dependencies = {},
                 bool listed = true, bool writeFile = true, const engine::BundleKey* key = nullptr) {
    if (writeFile) WriteFile(DownloadFolder() / name, BundleBytes(name, entries, key));
    if (!listed) return;
    BrindleCore::Asset::AssetBundleInfo record;
    record.AssetBundleName = name;
    record.DependenciesBundleNames = std::move(dependencies);
    record.Md5 = std::string(32, '0');
    record.HashString = "h";
    records[name] = record;
    InstallManifest();
  }

  // The local manifest of the version manager from `records`.
  void InstallManifest() {
    auto info = std::make_shared<BrindleCore::Asset::VersionInfo>();
    info->Version = "1";
    auto group = std::make_shared<BrindleCore::Asset::VersionItemInfo>();
    group->Version = "1";
    info->Add("Main", group);
    for (const auto& [name, record] : records) group->Refresh(name, record);
    BrindleCore::Asset::VersionManager::Instance()->localVersionFile = info;
  }

  BrindleCore::Asset::ResourcesManager& Res() { return *BrindleCore::Asset::ResourcesManager::Instance(); }
  BrindleCore::Asset::OnMemoryAssetBundleManager& Registry() { return Res().AssetBundleCache(); }
  // The registered count of a bundle, or nullopt when it is not registered.
  std::optional<int> CountOf(const std::string& name) {
    const BrindleCore::Asset::OnMemoryAssetBundle* record = Registry().Find(name);
    return record != nullptr ? std::optional<int>(record->RefCount()) : std::nullopt;
  }
  // Runs frames of one second of game time.
  void Seconds(int seconds) { Step(seconds, 1.0f); }
  // Frames without game time until `done` holds.
  void PumpFor(const std::function<bool()>& done) { ASSERT_TRUE(PumpUntil(done)); }

  std::map<std::string, BrindleCore::Asset::AssetBundleInfo> records;
  std::unique_ptr<testsupport::CapturingLogSink> log;
};

}  // namespace assettest
