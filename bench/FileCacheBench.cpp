// The in-memory file cache (FileMemoryCacheManager) at 1,000 entries, read and written
// from 4 threads, against a textbook LRU under one std::mutex doing the same work.

#include "core/DebugUtil.h"
#include "core/FileMemoryCacheManager.h"
#include "engine/Runtime.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using BrindleCore::FileMemoryCacheManager;
using FileBytes = FileMemoryCacheManager::FileBytes;

constexpr int kEntries = 1000;
constexpr std::size_t kFileBytes = 4096;

// 32-character keys, the length of the URL digests the remote file cache uses.
const std::vector<std::string>& Keys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    for (int i = 0; i < kEntries; ++i) {
      std::string key = std::to_string(i * 2654435761u);
      key.insert(0, 32 - key.size(), '0');
      out.push_back(std::move(key));
    }
    return out;
  }();
  return keys;
}

const FileBytes& File() {
  static const FileBytes file = std::make_shared<const std::vector<std::uint8_t>>(kFileBytes, 0x5A);
  return file;
}

// The baseline: a list in recency order and a map of iterators, one lock for everything,
// the same byte budget.
class MutexLru {
 public:
  void Add(const std::string& key, FileBytes data) {
    std::lock_guard lock(mutex_);
    if (auto found = index_.find(key); found != index_.end()) {
      size_ -= found->second->second->size();
      order_.erase(found->second);
      index_.erase(found);
    }
    while (!order_.empty() && size_ + data->size() > kBudget) {
      size_ -= order_.front().second->size();
      index_.erase(order_.front().first);
      order_.pop_front();
    }
    size_ += data->size();
    order_.emplace_back(key, std::move(data));
    index_[key] = std::prev(order_.end());
  }

  FileBytes Get(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    order_.splice(order_.end(), order_, found->second);
    return found->second->second;
  }

 private:
  static constexpr std::size_t kBudget = FileMemoryCacheManager::maxMemoryCacheSize;
  std::mutex mutex_;
  std::list<std::pair<std::string, FileBytes>> order_;
  std::unordered_map<std::string, std::list<std::pair<std::string, FileBytes>>::iterator> index_;
  std::size_t size_ = 0;
};

// Set up once before the threads start and torn down after they end: the runtime that
// the singleton lives in, the filled caches, and the log switch (every add logs a line,
// which would measure the log sink instead of the cache).
std::unique_ptr<engine::Runtime> runtime;
FileMemoryCacheManager* cache = nullptr;
std::unique_ptr<MutexLru> baseline;
bool logWasEnabled = true;

void SetUp(const benchmark::State&) {
  engine::RuntimeOptions options;
  options.dataRoot = std::filesystem::temp_directory_path() / "brindle-bench";
  options.inMemoryPreferences = true;
  runtime = std::make_unique<engine::Runtime>(std::move(options));
  logWasEnabled = BrindleCore::DebugUtil::LogEnable.exchange(false);
  cache = FileMemoryCacheManager::Instance();
  cache->ClearMemoryCache();
  baseline = std::make_unique<MutexLru>();
  for (const std::string& key : Keys()) {
    cache->AddDataToMemoryCache(key, File());
    baseline->Add(key, File());
  }
}

void TearDown(const benchmark::State&) {
  baseline.reset();
  cache = nullptr;
  runtime.reset();
  BrindleCore::DebugUtil::LogEnable = logWasEnabled;
}

// Each thread walks the keys from its own starting point with a stride, so that threads
// meet on the same entries without moving in lockstep.
template <class Call>
void Walk(benchmark::State& state, Call call) {
  const std::vector<std::string>& keys = Keys();
  std::size_t at = static_cast<std::size_t>(state.thread_index()) * (kEntries / 4);
  for (auto _ : state) {
    call(keys[at]);
    at = (at + 7) % kEntries;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FileMemoryCache_Get(benchmark::State& state) {
  Walk(state, [](const std::string& key) { benchmark::DoNotOptimize(cache->GetDataFromMemoryCache(key)); });
}
BENCHMARK(BM_FileMemoryCache_Get)->Setup(SetUp)->Teardown(TearDown)->Threads(4)->UseRealTime();

void BM_MutexLru_Get(benchmark::State& state) {
  Walk(state, [](const std::string& key) { benchmark::DoNotOptimize(baseline->Get(key)); });
}
BENCHMARK(BM_MutexLru_Get)->Setup(SetUp)->Teardown(TearDown)->Threads(4)->UseRealTime();

// Re-adds of cached keys: each replaces an entry and moves it to the recent end.
void BM_FileMemoryCache_Add(benchmark::State& state) {
  Walk(state, [](const std::string& key) { cache->AddDataToMemoryCache(key, File()); });
}
BENCHMARK(BM_FileMemoryCache_Add)->Setup(SetUp)->Teardown(TearDown)->Threads(4)->UseRealTime();

void BM_MutexLru_Add(benchmark::State& state) {
  Walk(state, [](const std::string& key) { baseline->Add(key, File()); });
}
BENCHMARK(BM_MutexLru_Add)->Setup(SetUp)->Teardown(TearDown)->Threads(4)->UseRealTime();

}  // namespace
