// The targeting services: a level-1 configuration-hub entry written and read back (JSON,
// cipher, Base64, preference) against the same JSON, AES-256-CBC and Base64 done directly
// with Boost.JSON and OpenSSL EVP; and the threshold lookup on the main thread while a
// worker keeps the table's write lock busy, against the same lookups alone (the longest
// wait is reported as the counter "max_wait_ms", never to exceed 100).
#include "core/Base64.h"
#include "core/RijndaelManager.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "network/ChangeableConfig.h"
#include "network/ConfigHubCache.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The caller must keep the returned pointer for as long as it uses the preferences, since letting
// it go destroys the runtime. With the preferences in memory, the two entry benchmarks time
// encoding and decoding and not durable commits.
std::unique_ptr<engine::Runtime> MakeRuntime() {
  engine::RuntimeOptions options;
  options.dataRoot = std::filesystem::temp_directory_path() / "brindle-bench";
  options.inMemoryPreferences = true;
  return std::make_unique<engine::Runtime>(std::move(options));
}

// A module table of about `bytes` bytes of JSON.
std::string ModuleJson(std::size_t bytes) {
  std::string json = "{\"AdBox\":[";
  // The 40 leaves room for one more row and the closing two characters, so the text ends slightly
  // under the target. For 100 bytes: the 10-character opening grows to 40 and then to 71, the loop
  // stops because 111 is not below 100, and the result has 73. A target of 50 or less gives an
  // empty array.
  for (int i = 0; json.size() + 40 < bytes; ++i) {
    json += (i ? "," : "") + std::string("{\"group\":5,\"id\":") + std::to_string(i) + ",\"reward\":25}";
  }
  return json + "]}";
}

void BM_ConfigHubL1_WriteRead(benchmark::State& state) {
  auto runtime = MakeRuntime();
  auto* cipher = BrindleCore::Util::RijndaelManager::Instance();
  engine::Preferences& prefs = engine::Prefs();
  Quillmoor::ConfigHub::CacheModule entry;
  entry.Guid = "config_adbox";
  entry.GroupIdSpecified = 5;
  // The same 3, 3 and 5 appear in BM_ConfigHubL1_Direct as VersionIOS, VersionAndroid and GroupId,
  // so a change here must be made there too or the two stop being comparable.
  entry.Groups[5] = {{3, 3, 5}, ModuleJson(static_cast<std::size_t>(state.range(0)))};
  for (auto _ : state) {
    prefs.SetString("ConfigHub_config_adbox", BrindleCore::Base64Encode(cipher->EncryptStringToBytes(entry.ToJson())));
    std::string error;
    auto read = Quillmoor::ConfigHub::CacheModule::FromJson(
        cipher->DecryptStringFromBytes(BrindleCore::Base64Decode(prefs.GetString("ConfigHub_config_adbox"))), error);
    benchmark::DoNotOptimize(read);
  }
  // Counts the module's own size once per round trip. The enciphered text is longer, because the
  // module is a string inside the entry's JSON and its quotes are escaped.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ConfigHubL1_WriteRead)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20);

Bytes Evp(bool encipher, const Bytes& key, const Bytes& iv, const unsigned char* data, std::size_t size) {
  // CBC padding adds 1 to 16 bytes, so one spare block is enough: 100 bytes come out as 96 from
  // the update and 16 from the final call, 112 in all. Deciphering shrinks the data, and the last
  // resize trims the buffer either way.
  Bytes out(size + 16);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int n = 0;
  int total = 0;
  EVP_CipherInit_ex(context, EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encipher ? 1 : 0);
  EVP_CipherUpdate(context, out.data(), &n, data, static_cast<int>(size));
  total = n;
  EVP_CipherFinal_ex(context, out.data() + total, &n);
  total += n;
  EVP_CIPHER_CTX_free(context);
  out.resize(static_cast<std::size_t>(total));
  return out;
}

void BM_ConfigHubL1_Direct(benchmark::State& state) {
  auto runtime = MakeRuntime();
  auto* manager = BrindleCore::Util::RijndaelManager::Instance();
  // Evp passes only raw pointers on, and AES-256-CBC reads 32 bytes of key and 16 of IV from them
  // whatever the vectors' sizes.
  const Bytes key = manager->RijndaelKey();
  const Bytes iv = manager->RijndaelIV();
  engine::Preferences& prefs = engine::Prefs();
  const std::string json = ModuleJson(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    boost::json::object root{{"Guid", "config_adbox"},
                             {"GroupIdSpecified", 5},
                             {"Groups",
                              {{"5", {{"MetaData", {{"VersionIOS", 3}, {"VersionAndroid", 3}, {"GroupId", 5}}},
                                      {"JsonData", json}}}}}};
    const std::string text = boost::json::serialize(root);
    const Bytes enciphered = Evp(true, key, iv, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // Four characters for every started group of three bytes, plus one for the terminating NUL
    // that EVP_EncodeBlock writes but leaves out of its result. 112 bytes need 153, then shrink to
    // 152.
    std::string stored((enciphered.size() + 2) / 3 * 4 + 1, '\0');
    stored.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(stored.data()),
                                                           enciphered.data(), static_cast<int>(enciphered.size()))));
    prefs.SetString("ConfigHub_config_adbox", stored);
    const std::string back = prefs.GetString("ConfigHub_config_adbox");
    Bytes decoded(back.size() / 4 * 3);
    int length = EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(back.data()),
                                 static_cast<int>(back.size()));
    // EVP_DecodeBlock counts the bytes that '=' stands for as data: 152 characters give 114, and
    // the two '=' bring that back to 112. Left in, the extra bytes would break the whole-block
    // length that deciphering needs.
    std::size_t padding = 0;
    while (padding < 2 && back.size() > padding && back[back.size() - 1 - padding] == '=') ++padding;
    decoded.resize(static_cast<std::size_t>(length) - padding);
    const Bytes plain = Evp(false, key, iv, decoded.data(), decoded.size());
    auto parsed = boost::json::parse(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ConfigHubL1_Direct)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20);

// The lookups, with a worker taking the table's write side in a loop (as a fetch does when it
// replaces the table) or without.
void TaichiLookups(benchmark::State& state, bool withWriter) {
  auto& config = *BrindleCore::Asset::ChangeableConfig::Instance();
  std::atomic<bool> stop{false};
  std::thread writer;
  if (withWriter) {
    writer = std::thread([&] {
      while (!stop.load()) {
        // Deferred so that the timed attempt below does the locking. The lock is released at the
        // end of each pass, which gives lookups their turn, and after a failed attempt the loop
        // looks at the stop flag again.
        std::unique_lock lock(config.TaichiConfigsLock(), std::defer_lock);
        if (lock.try_lock_for(std::chrono::milliseconds(1000))) {
          // Parsing happens under the lock to hold it for a realistic time. The result is dropped,
          // so the lookups' table stays as it was.
          auto table = BrindleCore::Asset::ChangeableConfig::ParseTaichiConfigs(
              R"({"DE":{"android":{"platform":"android","country":"DE","thresholds":[1.5,0.5]}}})");
          benchmark::DoNotOptimize(table);
        }
      }
    });
  }
  double longest = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    auto row = config.GetTaichiAC25Config();
    benchmark::DoNotOptimize(row);
    // Times the whole lookup, clock calls included, so it is an upper bound on the wait for the
    // lock.
    longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  }
  // The flag must be set before the join, or the worker would never leave its loop. The join must
  // come before the return, because the worker uses locals by reference. Without a writer the
  // thread is not joinable and is skipped.
  stop.store(true);
  if (writer.joinable()) writer.join();
  state.counters["max_wait_ms"] = longest;
}

void BM_TaichiLookup_WithWriter(benchmark::State& state) { TaichiLookups(state, true); }
// Wall time, because a thread blocked on a lock uses hardly any CPU time and the waiting would
// otherwise not show.
BENCHMARK(BM_TaichiLookup_WithWriter)->UseRealTime();
void BM_TaichiLookup_Alone(benchmark::State& state) { TaichiLookups(state, false); }
BENCHMARK(BM_TaichiLookup_Alone)->UseRealTime();

}  // namespace
