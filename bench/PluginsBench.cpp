// The plug-in framework against the plain work it wraps, in the same run:
// - loading the plug-in configuration (resource, Base64, AES, JSON, typed records) against
//   Base64 decoding, OpenSSL EVP deciphering and a Boost.JSON parse of the same text;
// - raising a login dispatcher's list with 1, 8 and 64 handlers against a loop over a
//   std::vector<std::function>, and handler changes from four threads against a
//   mutex-guarded vector;
// - the attribution plug-in's TrackEvent with a 20-member info object (token lookup,
//   partner parameters, the simulated SDK's record) against a Boost.JSON parse of the text.
#include "platform/AdjustPlugin.h"
#include "platform/PluginsInfoManager.h"
#include "platform/UserLoginDispatcher.h"

#include "core/ConfigurationController.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "vendor/AdjustSdk.h"
#include "vendor/CallLog.h"
#include "vendor/SimulatedPlatform.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>
#include <openssl/evp.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Lines the code logs while it is measured go nowhere.
class DiscardingSink final : public engine::LogSink {
 public:
  void Write(engine::LogType, std::string_view, std::string_view) override {}
};

class QuietRuntime {
 public:
  QuietRuntime() : previous_(engine::Log::SetSink(&sink_)) {
    engine::RuntimeOptions options;
    options.dataRoot = std::filesystem::temp_directory_path() / "brindle-bench";
    options.resourcesRoot = BRINDLE_BENCH_RESOURCES;
    options.inMemoryPreferences = true;
    runtime_ = std::make_unique<engine::Runtime>(std::move(options));
  }
  ~QuietRuntime() {
    runtime_.reset();
    engine::Log::SetSink(previous_);
  }

 private:
  DiscardingSink sink_;
  engine::LogSink* previous_;
  std::unique_ptr<engine::Runtime> runtime_;
};

// --- the plug-in configuration ---

void BM_PluginsConfig_Load(benchmark::State& state) {
  QuietRuntime runtime;
  // Held, so that the resources answer from their cache as they do for every load after
  // the first; the file is read once.
  const auto asset = engine::Runtime::Current()->GetResources().Load<engine::TextAsset>("PluginsConfig");
  for (auto _ : state) {
    std::unique_ptr<Ferrule::PluginConfigInfo> info = Ferrule::PluginsInfoManager::LoadPluginConfig(true);
    benchmark::DoNotOptimize(info.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(asset->Text().size()));
}
BENCHMARK(BM_PluginsConfig_Load);

void BM_PluginsConfig_Base64EvpBoostJson(benchmark::State& state) {
  QuietRuntime runtime;
  const auto asset = engine::Runtime::Current()->GetResources().Load<engine::TextAsset>("PluginsConfig");
  const std::string text(asset->Text());
  const std::string key = ConfigurationController::Instance()->Resource_Cipher_Key;
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
    int decoded = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    // EVP_DecodeBlock counts the padding characters' bytes as well.
    if (text.size() >= 1 && text[text.size() - 1] == '=') --decoded;
    if (text.size() >= 2 && text[text.size() - 2] == '=') --decoded;
    std::string plain(static_cast<std::size_t>(decoded) + 16, '\0');
    int n = 0;
    int last = 0;
    EVP_DecryptInit_ex2(context, EVP_aes_128_ecb(), reinterpret_cast<const unsigned char*>(key.data()), nullptr,
                        nullptr);
    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(plain.data()), &n, bytes.data(), decoded);
    EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(plain.data()) + n, &last);
    plain.resize(static_cast<std::size_t>(n + last));
    boost::json::value parsed = boost::json::parse(plain);
    benchmark::DoNotOptimize(parsed);
  }
  EVP_CIPHER_CTX_free(context);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_PluginsConfig_Base64EvpBoostJson);

// --- the login dispatcher ---

using Ferrule::PluginStructs::SDKError;
using Ferrule::PluginStructs::UserInfo;

void BM_LoginDispatcher_Raise(benchmark::State& state) {
  Ferrule::UserLoginDispatcher dispatcher;
  std::int64_t calls = 0;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    dispatcher.onLoginOver.Add([&calls](const std::string&, const UserInfo*, const SDKError*) {
      benchmark::DoNotOptimize(++calls);
    });
  }
  const std::string pluginId = "FaceBook";
  for (auto _ : state) dispatcher.ProcessLoginOver(pluginId, nullptr, nullptr);
  state.SetItemsProcessed(calls);
}
BENCHMARK(BM_LoginDispatcher_Raise)->Arg(1)->Arg(8)->Arg(64);

void BM_FunctionVector_Raise(benchmark::State& state) {
  std::vector<std::function<Ferrule::UserLoginCallback>> handlers;
  std::int64_t calls = 0;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    handlers.emplace_back([&calls](const std::string&, const UserInfo*, const SDKError*) {
      benchmark::DoNotOptimize(++calls);
    });
  }
  const std::string pluginId = "FaceBook";
  for (auto _ : state) {
    for (const auto& handler : handlers) handler(pluginId, nullptr, nullptr);
  }
  state.SetItemsProcessed(calls);
}
BENCHMARK(BM_FunctionVector_Raise)->Arg(1)->Arg(8)->Arg(64);

// Each thread adds a handler and removes it again, beside eight handlers that stay.
constexpr int kStandingHandlers = 8;

void NoLogin(const std::string&, const UserInfo*, const SDKError*) {}

void BM_LoginDispatcher_AddRemove(benchmark::State& state) {
  static Ferrule::UserLoginDispatcher* dispatcher = nullptr;
  if (state.thread_index() == 0) {
    dispatcher = new Ferrule::UserLoginDispatcher;
    for (int i = 0; i < kStandingHandlers; ++i) dispatcher->onLoginOver.Add(NoLogin);
  }
  for (auto _ : state) {
    const auto token = dispatcher->onLoginOver.Add(NoLogin);
    benchmark::DoNotOptimize(dispatcher->onLoginOver.Remove(token));
  }
  if (state.thread_index() == 0) {
    delete dispatcher;
    dispatcher = nullptr;
  }
}
BENCHMARK(BM_LoginDispatcher_AddRemove)->Threads(4)->UseRealTime();

void BM_MutexVector_AddRemove(benchmark::State& state) {
  struct Entry {
    std::uint64_t id;
    std::function<Ferrule::UserLoginCallback> handler;
  };
  struct Guarded {
    std::mutex mutex;
    std::vector<Entry> entries;
    std::atomic<std::uint64_t> lastId{0};
  };
  static Guarded* list = nullptr;
  if (state.thread_index() == 0) {
    list = new Guarded;
    for (int i = 0; i < kStandingHandlers; ++i) list->entries.push_back({++list->lastId, NoLogin});
  }
  for (auto _ : state) {
    const std::uint64_t id = list->lastId.fetch_add(1) + 1;
    {
      std::lock_guard lock(list->mutex);
      list->entries.push_back({id, NoLogin});
    }
    std::lock_guard lock(list->mutex);
    for (auto it = list->entries.begin(); it != list->entries.end(); ++it) {
      if (it->id == id) {
        list->entries.erase(it);
        break;
      }
    }
  }
  if (state.thread_index() == 0) {
    delete list;
    list = nullptr;
  }
}
BENCHMARK(BM_MutexVector_AddRemove)->Threads(4)->UseRealTime();

// --- the attribution plug-in's events ---

// Twenty members of the kinds the game logic sends: texts, numbers, flags, an object, an
// array, a null.
const std::string& TwentyMemberInfo() {
  static const std::string text =
      R"({"level":"12","world":"W3","map":"M17","coins":1250,"gems":40,"score":98765,"duration":312.5,)"
      R"("victory":true,"boosters":["hammer","shuffle"],"mode":"classic","source":"shop","sku":"gem_pack_3",)"
      R"("price":4.99,"currency":"USD","session":17,"day":5,"ab":{"shop_layout":"A","flow":"B"},)"
      R"("first":false,"referrer":null,"build":"1.0.0"})";
  return text;
}

void BM_AdjustTrackEvent_20Members(benchmark::State& state) {
  QuietRuntime runtime;
  vendor::RegisterSimulatedPlatform();
  vendor::Adjust::ResetState();
  Ferrule::AdjustPlugin adjust;
  adjust.Initialize();
  if (adjust.GetTrackerToken("Total_Ads_Revenue_001").empty()) {
    state.SkipWithError("the built-in configuration holds no token for Total_Ads_Revenue_001");
    return;
  }
  const std::string& info = TwentyMemberInfo();
  vendor::CallLog::Clear();
  std::int64_t sinceClear = 0;
  for (auto _ : state) {
    adjust.TrackEvent("Total_Ads_Revenue_001", 0, info);
    // The simulation's record grows with every call (a real SDK sends its events and
    // forgets them): it is emptied every 64 events, and emptying it is measured too.
    if (++sinceClear == 64) {
      vendor::CallLog::Clear();
      sinceClear = 0;
    }
  }
  vendor::CallLog::Clear();
  vendor::Adjust::ResetState();
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(info.size()));
}
BENCHMARK(BM_AdjustTrackEvent_20Members);

void BM_BoostJsonParse_20Members(benchmark::State& state) {
  const std::string& info = TwentyMemberInfo();
  for (auto _ : state) {
    boost::json::value parsed = boost::json::parse(info);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(info.size()));
}
BENCHMARK(BM_BoostJsonParse_20Members);

}  // namespace
