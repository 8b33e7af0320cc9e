// One segmentation answer for seven configuration modules of about 256 KB of JSON each,
// taken over by the configuration hub from the local game server's reply (decode, the
// level-1 writes: JSON, cipher, Base64 and preferences on a real SQLite file, and each
// module's reload: its JSON parsed and checked), against decoding the same reply bytes and writing the same preferences
// directly with Boost.JSON, OpenSSL EVP and one commit per module. The candidate's time is the
// main thread's frames only (the waits for the socket are left out); the longest frame is
// the counter "max_frame_ms", which must stay under 16. Logging is off, as in a shipped
// build.
#include "core/DebugUtil.h"
#include "core/EventManager.h"
#include "core/RijndaelManager.h"
#include "core/SDKEvents/ConfigEvents.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "network/BIManager.h"
#include "network/BodyPipeline.h"
#include "network/CommonRecord.h"
#include "network/ConfigHubManager.h"
#include "network/ConfigManagerBase.h"
#include "network/LoginState.h"
#include "tools/GameServer.h"

#include "remote_config.pb.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace API = BrindleCore::Network::API;
namespace Hub = Quillmoor::ConfigHub;
namespace P = API::Protocol;
using Bytes = std::vector<std::uint8_t>;

const std::string kSecret = "bench-secret-key";
constexpr int kModules = 7;
constexpr std::size_t kModuleBytes = 256 << 10;

std::string ModuleGuid(int index) { return "config_module_" + std::to_string(index); }

// A module table of about kModuleBytes of JSON, in the shape the game's modules have: a
// small mapping and one large sub-table whose rows carry their group.
std::string ModuleJson(int index) {
  std::string json = "{\"Mapping\":[{\"group\":1,\"id\":" + std::to_string(index) + "}],\"AdBox\":[";
  for (int row = 0; json.size() + 64 < kModuleBytes; ++row) {
    json += (row ? "," : "") + std::string("{\"group\":1,\"reward\":") + std::to_string(row % 977) +
            ",\"name\":\"reward row " + std::to_string(row) + "\"}";
  }
  return json + "]}";
}

// The common record the segmentation answer writes its group ids into.
class BenchSave final : public API::ICommonRecordSource {
 public:
  bool Inited() const override { return true; }
  std::uint64_t LocalVersion() const override { return writes; }
  std::uint64_t RemoteVersionACK() const override { return 0; }
  std::uint64_t RemoteVersionSYN() const override { return 0; }
  std::optional<API::CommonRecord> GetCommonRecord() const override { return record; }
  bool SetAbtest(const std::string& key, const std::string& group) override {
    record.abtests[key] = group;
    return ++writes;
  }
  bool SetRemoteGroupIdData(const std::string& name, std::uint32_t group) override {
    groups[name] = group;
    return ++writes;
  }
  bool SetCampaignTypeCode(std::int32_t code) override {
    record.campaignTypeCode = code;
    return ++writes;
  }
  bool SetAdsPredictUserGroup(std::int32_t group) override {
    record.adsPredictUserGroup = group;
    return ++writes;
  }
  bool SetAdsUserGroupMarketingOverride(bool value) override {
    record.adsUserGroupMarketingOverride = value;
    return ++writes;
  }
  std::optional<API::ConfigHubPin> GetConfigHub(const std::string&) const override { return std::nullopt; }
  bool PutConfigHub(const std::string&, const API::ConfigHubPin&) override { return ++writes; }
  bool RemoveConfigHub(const std::string&) override { return false; }

  API::CommonRecord record;
  std::map<std::string, std::uint32_t> groups;
  std::uint64_t writes = 0;
};

// A player logged in for the whole run.
class LoggedIn final : public API::ILoginState {
 public:
  API::LoginStatus loginStatus() const override { return API::LoginStatus::LOGIN; }
  std::string token() const override { return "player-1"; }
  void OnTokenExpire() override {}
  void OnRefreshTokenExpire() override {}
  void Clear() override {}
};

// A module as the module base shapes them: the JSON parsed and its sub-tables checked,
// the parsed table kept for the rows' readers.
class BenchModule final : public Hub::ConfigManagerBase {
 public:
  explicit BenchModule(std::string guid) : guid_(std::move(guid)) {}

  std::string Guid() const override { return guid_; }
  std::int32_t VersionMinIOS() const override { return 1; }
  std::int32_t VersionMinAndroid() const override { return 1; }

  void InitConfig(const std::optional<Hub::MetaData>& metaData, const std::optional<std::string>& jsonData) override {
    auto table = std::make_shared<boost::json::value>();
    if (metaData && jsonData) {
      boost::system::error_code code;
      *table = boost::json::parse(*jsonData, code);
      if (!code && table->is_object() && CheckTable(table->as_object())) {
        MetaData = *metaData;
        IsRemote = true;
      } else {
        *table = nullptr;
      }
    }
    table_ = std::move(table);
    IsLoaded = true;
  }

  bool HasTable() const { return table_->is_object(); }

 protected:
  std::vector<std::string> SubModules() const override { return {"Mapping", "AdBox"}; }
  bool CheckTable(const boost::json::object& table) override {
    for (const std::string& name : SubModules()) {
      const auto* value = table.if_contains(name);
      if (value == nullptr || !value->is_array()) return false;
    }
    return true;
  }
  bool HasGroup(std::int32_t groupId) override { return groupId == 0; }
  std::shared_ptr<const void> GetConfigRows(std::type_index, Hub::CacheOperate, std::int64_t) override {
    return table_;
  }

 private:
  std::string guid_;
  std::shared_ptr<const boost::json::value> table_ = std::make_shared<const boost::json::value>();
};

// A folder under /tmp for one benchmark, removed with its contents afterwards.
struct BenchDir {
  BenchDir() {
    std::string pattern = "/tmp/brindle-segmentation-bench-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~BenchDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

// The local game server serving the seven modules, a runtime on a preferences file pointed
// at it, the cache cipher keyed and the analytics queue the answer's game events go to.
struct Segmentation {
  Segmentation() {
    BrindleCore::DebugUtil::LogEnable = false;  // as shipped: the take-over logs each module's JSON
    tools::GameServerOptions serverOptions;
    serverOptions.secret = kSecret;
    server = std::make_unique<tools::GameServer>(std::move(serverOptions));
    std::string error;
    ok = server->Start(error);
    for (int i = 0; i < kModules; ++i) {
      tools::SegmentModule module;
      module.assignedGroup = 1;
      module.groups[1] = {ModuleJson(i), 3, 3};
      server->Targeting().SetSegmentModule(ModuleGuid(i), std::move(module));
    }
    std::filesystem::create_directories(dir.path / "resources" / "Settings");
    std::ofstream(dir.path / "resources" / "Settings" / "ConfigurationController.json")
        << "{\"version\": 1, \"API_Server_URL_Beta\": \"" << server->Url() << "\", \"API_Server_Secret_Beta\": \""
        << kSecret << "\", \"API_Server_Timeout_Beta\": 60}";
    engine::RuntimeOptions options;
    options.dataRoot = dir.path / "data";
    options.resourcesRoot = dir.path / "resources";
    runtime = std::make_unique<engine::Runtime>(std::move(options));
    runtime->SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    auto* cipher = BrindleCore::Util::RijndaelManager::Instance();
    cipher->SetRijndaelKey(std::vector<std::uint8_t>(32, 0x5a));
    cipher->SetRijndaelIV(std::vector<std::uint8_t>(16, 0xa5));
    API::SetCommonRecordSource(save);
    API::SetLoginState(login);
    BrindleCore::Network::BI::BIManager::Instance()->StartUp();
    subscription = BrindleCore::EventManager::Instance().Subscribe<BrindleCore::SDKEvents::ConfigHubUpdatedEvent>(
        [this](const BrindleCore::SDKEvents::ConfigHubUpdatedEvent&) { ++updates; });
  }
  ~Segmentation() {
    BrindleCore::EventManager::Instance().Unsubscribe(subscription);
    modules.clear();
    runtime.reset();
    server.reset();
    API::SetCommonRecordSource(nullptr);
    API::SetLoginState(nullptr);
    BrindleCore::DebugUtil::LogEnable = true;
  }

  BenchDir dir;
  std::unique_ptr<tools::GameServer> server;
  std::unique_ptr<engine::Runtime> runtime;
  std::shared_ptr<BenchSave> save = std::make_shared<BenchSave>();
  std::shared_ptr<LoggedIn> login = std::make_shared<LoggedIn>();
  std::vector<std::unique_ptr<BenchModule>> modules;
  BrindleCore::EventHandlerPtr<BrindleCore::SDKEvents::ConfigHubUpdatedEvent> subscription;
  int updates = 0;
  bool ok = true;
};

using Clock = std::chrono::steady_clock;

void BM_Segmentation7x256KB_ConfigHub(benchmark::State& state) {
  Segmentation segmentation;
  if (!segmentation.ok) {
    state.SkipWithError("the local game server did not start");
    return;
  }
  for (int i = 0; i < kModules; ++i) {
    segmentation.modules.push_back(std::make_unique<BenchModule>(ModuleGuid(i)));
    segmentation.modules.back()->Init();
  }
  Hub::ConfigHubManager& hub = *Hub::ConfigHubManager::Instance();
  double longest = 0;
  for (auto _ : state) {
    const int expected = segmentation.updates + 1;
    hub.DebugCacheGetRemote();
    double frames = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (segmentation.updates < expected) {
      if (Clock::now() > deadline) {
        state.SkipWithError("no segmentation answer within 30 s");
        return;
      }
      const auto started = Clock::now();
      segmentation.runtime->Step(0.0f);
      const double took = std::chrono::duration<double>(Clock::now() - started).count();
      frames += took;
      longest = std::max(longest, took * 1000);
      // Waiting for the socket: few idle frames, so that their own small cost stays out.
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    state.SetIterationTime(frames);
  }
  for (const auto& module : segmentation.modules) {
    if (!module->HasTable()) state.SkipWithError("a module was not taken over");
  }
  state.counters["max_frame_ms"] = longest;
  state.SetBytesProcessed(state.iterations() * kModules * static_cast<std::int64_t>(kModuleBytes));
}
BENCHMARK(BM_Segmentation7x256KB_ConfigHub)->UseManualTime()->Unit(benchmark::kMillisecond);

Bytes Aes256Cbc(const Bytes& key, const Bytes& iv, const std::string& text) {
  Bytes out(text.size() + 16);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key.data(), iv.data());
  EVP_EncryptUpdate(context, out.data(), &n, reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
  int total = n;
  EVP_EncryptFinal_ex(context, out.data() + total, &n);
  total += n;
  EVP_CIPHER_CTX_free(context);
  out.resize(static_cast<std::size_t>(total));
  return out;
}

void BM_Segmentation7x256KB_Direct(benchmark::State& state) {
  Segmentation segmentation;
  if (!segmentation.ok) {
    state.SkipWithError("the local game server did not start");
    return;
  }
  // The reply the server gives, as the bytes of its body.
  P::SGetSegmentationConfig reply;
  for (int i = 0; i < kModules; ++i) {
    const std::string guid = ModuleGuid(i);
    (*reply.mutable_group_id_data())[guid] = 1;
    (*reply.mutable_config_data())[guid] = ModuleJson(i);
    P::ConfigVersionCode version;
    version.set_android_version(3);
    version.set_ios_version(3);
    (*reply.mutable_version_code())[guid] = version;
  }
  const Bytes secret(kSecret.begin(), kSecret.end());
  const API::EncodedBody body = API::EncodeBody(reply, true, secret);
  auto* manager = BrindleCore::Util::RijndaelManager::Instance();
  const Bytes key = manager->RijndaelKey();
  const Bytes iv = manager->RijndaelIV();
  engine::Preferences& prefs = engine::Prefs();
  for (auto _ : state) {
    const Bytes plain = API::DecodeBody(body.bytes, body.gzipped, secret);
    P::SGetSegmentationConfig decoded;
    decoded.ParseFromArray(plain.data(), static_cast<int>(plain.size()));
    for (const auto& [guid, json] : decoded.config_data()) {
      const auto& version = decoded.version_code().at(guid);
      const std::uint32_t group = decoded.group_id_data().at(guid);
      boost::json::object root{
          {"Guid", guid},
          {"GroupIdSpecified", group},
          {"Groups",
           {{std::to_string(group),
             {{"MetaData",
               {{"VersionIOS", version.ios_version()}, {"VersionAndroid", version.android_version()}, {"GroupId", group}}},
              {"JsonData", json}}}}}};
      const Bytes enciphered = Aes256Cbc(key, iv, boost::json::serialize(root));
      std::string stored((enciphered.size() + 2) / 3 * 4 + 1, '\0');
      stored.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(stored.data()),
                                                             enciphered.data(), static_cast<int>(enciphered.size()))));
      prefs.SetString("ConfigHub_" + guid, stored);
      if (!prefs.Save()) {
        state.SkipWithError("the preferences could not be saved");
        return;
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * kModules * static_cast<std::int64_t>(kModuleBytes));
}
BENCHMARK(BM_Segmentation7x256KB_Direct)->Unit(benchmark::kMillisecond);

}  // namespace
