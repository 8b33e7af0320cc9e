// The fixture of the download and version tests: the asset runtime, a resource server on
// loopback serving a published tree (the remote manifest and its bundles), the analytics
// events and download-file events that were sent, and a fault-injecting file system.
// Test-only; main thread.
#pragma once

#include "AssetTestFixture.h"
#include "assets/AssetUtils.h"
#include "assets/DownloadManager.h"
#include "assets/FilePathTools.h"
#include "assets/VersionInfo.h"
#include "assets/VersionManager.h"
#include "core/EventManager.h"
#include "core/SDKEvents/UpdateEvents.h"
#include "engine/Http.h"
#include "protocol/EnumText.h"
#include "testsupport/FaultyFileEnv.h"
#include "testsupport/HangGuard.h"
#include "tools/ResourceServer.h"

#include "bi.pb.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace assettest {

// The hex MD5 of `zeros` zero bytes followed by `bytes`: with zeros, the digest of a sparse
// file, taken without reading its hole back.
inline std::string Md5(const std::string& bytes, std::uint64_t zeros = 0) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_md5(), nullptr);
  const std::string block(std::min<std::uint64_t>(zeros, std::uint64_t{1} << 20), '\0');
  for (std::uint64_t left = zeros; left > 0;) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    EVP_DigestUpdate(context, block.data(), take);
    left -= take;
  }
  EVP_DigestUpdate(context, bytes.data(), bytes.size());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  EVP_MD_CTX_free(context);
  return BrindleCore::Asset::AssetUtils::FormatMD5({digest, length});
}

// Bytes that differ from one name to the next.
inline std::string Content(const std::string& name, std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t seed = 2166136261u;
  for (const char c : name) seed = (seed ^ static_cast<unsigned char>(c)) * 16777619u;
  for (std::size_t i = 0; i < size; ++i) {
    seed = seed * 1664525u + 1013904223u;
    bytes[i] = static_cast<char>(seed >> 24);
  }
  return bytes;
}

// One published bundle.
struct Published {
  std::string bytes;
  std::string hash = {};  // HashString; "" gives one made from the digest
  std::string group = "Main";
};

// An analytics event as sent: its type's text form and its parameters.
struct SentEvent {
  std::string type;
  std::vector<std::string> params;
  bool operator==(const SentEvent&) const = default;
};

class DownloadTest : public AssetRuntimeTest {
 protected:
  void SetUp() override {
    AssetRuntimeTest::SetUp();
    serverRoot = Temp() / "server";
    std::filesystem::create_directories(serverRoot);
    server = std::make_unique<tools::ResourceServer>(serverRoot);
    ASSERT_TRUE(server->Start());
    settings = PointResServerAt(server->Url());
    Runtime().Env().SetFiles(&files);
    ObserveGameEvents([this](GameEventType type, const std::vector<std::string>& params) {
      events.push_back({BrindleCore::Network::API::Protocol::EnumText(type), params});
    });
    fileEventHandler = BrindleCore::EventManager::Instance().Subscribe<BrindleCore::SDKEvents::DownloadFileEvent>(
        [this](const BrindleCore::SDKEvents::DownloadFileEvent& event) {
          fileEvents.push_back(event.name + ":" + event.stage);
        });
  }
  void TearDown() override {
    BrindleCore::EventManager::Instance().Unsubscribe<BrindleCore::SDKEvents::DownloadFileEvent>(fileEventHandler);
    ObserveGameEvents({});
    engine::HttpClient::Instance().SetTimeoutScale(1.0);
    engine::HttpClient::Instance().Shutdown();
    server->Stop();
    AssetRuntimeTest::TearDown();
  }

  // The manifest JSON of `bundles` under `version` (groups in the order first named).
  static std::string ManifestText(const std::string& version, const std::map<std::string, Published>& bundles,
                                  const std::string& uniqueId = "build-1", bool wholeGroup = false) {
    BrindleCore::Asset::VersionInfo info;
    info.Version = version;
    info.UniqueID = uniqueId;
    info.EngineVersion = "2020.3.34f1";
    for (const auto& [name, bundle] : bundles) {
      auto group = info.GetVersionItemInfo(bundle.group);
      if (group == nullptr) {
        group = std::make_shared<BrindleCore::Asset::VersionItemInfo>();
        group->Version = "1";
        group->UpdateWholeGroup = wholeGroup;
        info.Add(bundle.group, group);
      }
      BrindleCore::Asset::AssetBundleInfo record;
      record.AssetBundleName = name;
      record.HashString = bundle.hash.empty() ? Md5(bundle.bytes).substr(0, 8) : bundle.hash;
      record.Md5 = Md5(bundle.bytes);
      group->Refresh(name, record);
    }
    return info.ToJson();
  }

  // Publishes `bundles` under `version` below `root` (the server's root by default): the
  // remote manifest "android/Version.1.txt" and "android/<version>/<name>".
  std::string Publish(const std::string& version, const std::map<std::string, Published>& bundles,
                      const std::filesystem::path& root = {}, const std::string& uniqueId = "build-1") {
    const std::filesystem::path base = root.empty() ? serverRoot : root;
    for (const auto& [name, bundle] : bundles) WriteFile(base / "android" / version / name, bundle.bytes);
    const std::string text = ManifestText(version, bundles, uniqueId);
    WriteFile(base / "android" / "Version.1.txt", text);
    return text;
  }

  // Loads the manifests through the version manager (local: the built-in one unless a
  // local file exists); true when the remote one was fetched.
  bool LoadManifests() {
    bool done = false;
    bool loaded = false;
    BrindleCore::Asset::VersionManager::Instance()->LoadVersionFile([&](bool ok) {
      done = true;
      loaded = ok;
    });
    EXPECT_TRUE(PumpUntil([&] { return done; }));
    return loaded;
  }

  // Queues `name` with `md5` and pumps until its completion ran (counted in `completions`);
  // a download may hash gigabytes, so only a hang ends the wait.
  std::shared_ptr<BrindleCore::Asset::DownloadInfo> Download(const std::string& name, const std::string& md5) {
    auto info = Manager().DownloadInSeconds(name, md5, [this](BrindleCore::Asset::DownloadInfo& done) {
      ++completions[done.fileName];
    });
    EXPECT_TRUE(PumpUntil([&] { return info->HasCompleted(); }, testsupport::kHangGuard)) << name;
    return info;
  }

  BrindleCore::Asset::DownloadManager& Manager() { return *BrindleCore::Asset::DownloadManager::Instance(); }

  // The events of one type, parameters only.
  std::vector<std::vector<std::string>> EventsOf(const std::string& type) const {
    std::vector<std::vector<std::string>> out;
    for (const SentEvent& event : events) {
      if (event.type == type) out.push_back(event.params);
    }
    return out;
  }
  // The Range headers of the GETs of `path`, in order.
  std::vector<std::string> RangesAsked(const std::string& path) const {
    std::vector<std::string> out;
    for (const auto& request : server->Requests()) {
      if (request.method == "GET" && request.path == path) out.push_back(request.range);
    }
    return out;
  }

  std::filesystem::path serverRoot;
  std::unique_ptr<tools::ResourceServer> server;
  std::shared_ptr<ConfigurationController> settings;
  testsupport::FaultyFileEnv files;
  std::vector<SentEvent> events;
  std::vector<std::string> fileEvents;
  std::map<std::string, int> completions;
  BrindleCore::EventHandlerPtr<BrindleCore::SDKEvents::DownloadFileEvent> fileEventHandler;
};

}  // namespace assettest
