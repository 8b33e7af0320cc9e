// A bundle file replaced by a real download (the resource server on loopback) while assets
// load from it: the loads see one whole version, never a mix, the registered copy is dropped
// when the download finishes, and later loads read the new file.
#include "BundleFixture.h"
#include "DownloadFixture.h"
#include "assets/ResourcesManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace assettest {
namespace {

using BrindleCore::Asset::ResourcesManager;
using engine::TextAsset;

class BundleDownloadTest : public DownloadTest {};

TEST_F(BundleDownloadTest, ABundleReplacedByADownloadWhileLoadingGivesOneWholeVersion) {
  const std::string v1 = BundleBytes("ui.ab", {{"a.txt", "A1"}, {"b.txt", "B1"}, {"c.txt", "C1"}});
  const std::string v2 = BundleBytes("ui.ab", {{"a.txt", "A2"}, {"b.txt", "B2"}, {"c.txt", "C2"}});
  WriteBuiltinManifest(ManifestText("v1", {{"ui.ab", {v1}}}));
  WriteFile(DownloadFolder() / "ui.ab", v1);
  Publish("v2", {{"ui.ab", {v2}}});
  ASSERT_TRUE(LoadManifests());
  ResourcesManager& res = *ResourcesManager::Instance();

  auto a = res.LoadResource<TextAsset>("ui/a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Text(), "A1");
  ASSERT_NE(res.AssetBundleCache().Find("ui.ab"), nullptr);
  res.AssetBundleCache().Unload("ui.ab", true);

  // An asynchronous read of the old file is under way when the download replaces it.
  std::vector<std::shared_ptr<TextAsset>> b;
  res.LoadResourceAsync<TextAsset>("ui/b", [&](std::shared_ptr<TextAsset> asset) { b.push_back(asset); });
  Step(1, 0.0f);
  auto info = Download("ui.ab", Md5(v2));
  ASSERT_TRUE(info->HasCompleted());
  EXPECT_EQ(ReadFile(DownloadFolder() / "ui.ab"), v2);
  ASSERT_TRUE(PumpUntil([&] { return !b.empty() && !res._isCurrentLoading; }));
  Step(3, 0.0f);
  // One whole version, or none: when the download's finish unloads the bundle after the
  // loader opened it and before the entry is built, the load answers null, as loads from an
  // unloaded bundle do.
  ASSERT_EQ(b.size(), 1u);
  if (b[0] != nullptr) {
    EXPECT_TRUE(b[0]->Text() == "B1" || b[0]->Text() == "B2") << b[0]->Text();
  }

  // The finished download dropped whatever was registered; the next load reads the new file.
  auto registered = res.AssetBundleCache().Find("ui.ab");
  if (registered != nullptr) {
    // The asynchronous read finished after the download: it read the new file.
    ASSERT_NE(b[0], nullptr);
    EXPECT_EQ(b[0]->Text(), "B2");
  }
  res.AssetBundleCache().Unload("ui.ab", true);
  auto c = res.LoadResource<TextAsset>("ui/c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Text(), "C2");
  EXPECT_EQ(a->Text(), "A1");
}

// The read opened the old file, and its completion still waits for a frame, when a download
// puts the new file in place and finishes: the old copy is not what the load answers with
// or what stays registered.
TEST_F(BundleDownloadTest, AReadThatOpenedTheOldFileBeforeADownloadFinishedReadsTheNewOne) {
  const std::string v1 = BundleBytes("ui.ab", {{"b.txt", "B1"}, {"c.txt", "C1"}});
  const std::string v2 = BundleBytes("ui.ab", {{"b.txt", "B2"}, {"c.txt", "C2"}});
  WriteBuiltinManifest(ManifestText("v1", {{"ui.ab", {v1}}}));
  WriteFile(DownloadFolder() / "ui.ab", v1);
  Publish("v2", {{"ui.ab", {v2}}});
  ASSERT_TRUE(LoadManifests());
  ResourcesManager& res = *ResourcesManager::Instance();

  std::vector<std::shared_ptr<TextAsset>> b;
  res.LoadResourceAsync<TextAsset>("ui/b", [&](std::shared_ptr<TextAsset> asset) { b.push_back(asset); });
  Step(1, 0.0f);
  ASSERT_EQ(res.ReadsStarted(), 1);
  // The open ends on its reader thread, which gives the slot back there.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (res.ReadsInFlight() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(res.ReadsInFlight(), 0);
  ASSERT_TRUE(b.empty());

  // The end of a download: the new file renamed over the old one, then "finish".
  WriteFile(DownloadFolder() / "ui.ab.part", v2);
  std::filesystem::rename(DownloadFolder() / "ui.ab.part", DownloadFolder() / "ui.ab");
  BrindleCore::EventManager::Instance()
      .Trigger<BrindleCore::SDKEvents::DownloadFileEvent>()
      .Data("ui.ab", "finish", static_cast<std::int64_t>(v2.size()), "")
      .Trigger();

  ASSERT_TRUE(PumpUntil([&] { return !b.empty() && !res._isCurrentLoading; }));
  ASSERT_EQ(b.size(), 1u);
  ASSERT_NE(b[0], nullptr);
  EXPECT_EQ(b[0]->Text(), "B2");
  EXPECT_EQ(res.ReadsStarted(), 2);
  auto c = res.LoadResource<TextAsset>("ui/c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Text(), "C2");
}

// A sync-loaded bundle is registered; a download of its file forces it out at "finish".
TEST_F(BundleDownloadTest, AFinishedDownloadUnloadsTheRegisteredBundle) {
  const std::string v1 = BundleBytes("ui.ab", {{"a.txt", "A1"}});
  const std::string v2 = BundleBytes("ui.ab", {{"a.txt", "A2"}});
  WriteBuiltinManifest(ManifestText("v1", {{"ui.ab", {v1}}}));
  WriteFile(DownloadFolder() / "ui.ab", v1);
  Publish("v2", {{"ui.ab", {v2}}});
  ASSERT_TRUE(LoadManifests());
  ResourcesManager& res = *ResourcesManager::Instance();
  res.SetAlwaysCache(true);
  auto a = res.LoadResource<TextAsset>("ui/a", false, false);
  ASSERT_NE(a, nullptr);
  res.AssetBundleCache().GetAssetBundle("ui.ab");
  res.AssetBundleCache().GetAssetBundle("ui.ab");
  Download("ui.ab", Md5(v2));
  EXPECT_EQ(res.AssetBundleCache().Find("ui.ab"), nullptr);
  EXPECT_EQ(res.LoadResource<TextAsset>("ui/a", false, false)->Text(), "A2");
  EXPECT_EQ(a->Text(), "A1");
}

}  // namespace
}  // namespace assettest
