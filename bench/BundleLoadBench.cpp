// Bundle loading through the resources manager against plain code doing the same work in
// the same run: 10k uncached text loads over 100 bundles with two levels of dependencies
// against pread of the same entry bytes and building the text asset directly; 100k object-
// cache hits against a hash-map lookup of the same keys; 500 bundles of 1 MiB requested in
// one frame, stepped at 60 frames a second, against reading the files one after another
// (counters: the most reads at once, frames over 16 ms, frames per run); and a cache miss
// with 10k live entries against one with 10 (the sweep touches only what expired).
#include "assets/FilePathTools.h"
#include "assets/ResourcesManager.h"
#include "assets/VersionInfo.h"
#include "assets/VersionItemInfo.h"
#include "assets/VersionManager.h"
#include "engine/AssetBundle.h"
#include "engine/Bundle.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace Asset = BrindleCore::Asset;

// Bytes that differ from one entry to the next.
std::string Filler(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // The seed steps modulo 2^32, and the top five bits pick the byte because the low bits of such
    // a generator repeat after a few steps. Seed 0 becomes 1013904223, whose top five bits are 7,
    // so the text starts with 'h'.
    seed = seed * 1664525u + 1013904223u;
    bytes[i] = static_cast<char>('a' + (seed >> 27));
  }
  return bytes;
}

// A runtime over a temporary data root, with bundles written into its download folder and
// listed in the local manifest.
struct BundleWorld {
  fs::path root;
  std::unique_ptr<engine::Runtime> runtime;
  // Shared with the version info installed by the constructor, so a bundle added later shows up in
  // the manifest without installing it again.
  std::shared_ptr<Asset::VersionItemInfo> group = std::make_shared<Asset::VersionItemInfo>();

  explicit BundleWorld(const std::string& name) {
    // The process id and the world's name keep parallel runs and the worlds of one run in separate
    // folders.
    root = fs::temp_directory_path() / ("brindle-bundle-bench-" + std::to_string(::getpid()) + "-" + name);
    // An earlier process with the same id may have left files here.
    fs::remove_all(root);
    fs::create_directories(root / "resources" / "Settings");
    std::ofstream(root / "resources" / "Settings" / "AssetConfigController.json") << "{}";
    fs::create_directories(root / "resources" / "versionfile");
    std::ofstream(root / "resources" / "versionfile" / "Version.txt") << Asset::VersionInfo().ToJson();
    engine::RuntimeOptions options;
    options.resourcesRoot = root / "resources";
    options.dataRoot = root / "data";
    options.inMemoryPreferences = true;
    runtime = std::make_unique<engine::Runtime>(std::move(options));
    auto info = std::make_shared<Asset::VersionInfo>();
    info->Version = "1";
    group->Version = "1";
    info->Add("Main", group);
    // Set after the runtime is created and before a derived world adds its first bundle.
    Asset::VersionManager::Instance()->localVersionFile = info;
  }
  ~BundleWorld() {
    // The runtime must be gone before the folder it works in is deleted.
    runtime.reset();
    fs::remove_all(root);
  }
  // Writes the bundle and lists it; returns its file.
  std::string Add(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries,
                  std::vector<std::string> dependencies = {}) {
    engine::BundleWriter writer(name);
    for (const auto& [entry, bytes] : entries) {
      std::string error;
      // A refused entry stops the setup, since a benchmark over a partial bundle would measure the
      // wrong work.
      if (!writer.Add(entry, bytes, &error)) throw std::runtime_error(error);
    }
    // The file goes where the path tools place a bundle of this name. The name may contain a
    // folder, as in "ui/texts.ab", so the parent is created first.
    const std::string file = Asset::FilePathTools::GetBundleLoadPath(name);
    fs::create_directories(fs::path(file).parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete when a
    // caller reads it back.
    std::ofstream(file, std::ios::binary) << writer.Finish();
    Asset::AssetBundleInfo record;
    record.AssetBundleName = name;
    record.DependenciesBundleNames = std::move(dependencies);
    group->Refresh(name, record);
    return file;
  }
  Asset::ResourcesManager& Res() { return *Asset::ResourcesManager::Instance(); }
};

// ---- 10k uncached text loads over 100 bundles -------------------------------------------

// b<i>.ab (100 texts of 256 bytes) needs m<i % 10>.ab, which needs r.ab.
struct TextWorld : BundleWorld {
  struct Entry {
    std::string file;
    std::string name;
    // Counted from the start of the bundle file, as pread takes it.
    off_t offset;
    std::size_t size;
  };
  std::vector<std::string> paths;
  std::vector<Entry> entries;
  TextWorld() : BundleWorld("texts") {
    Add("r.ab", {{"x.txt", "root"}});
    for (int m = 0; m < 10; ++m) Add("m" + std::to_string(m) + ".ab", {{"x.txt", "middle"}}, {"r.ab"});
    for (int b = 0; b < 100; ++b) {
      std::vector<std::pair<std::string, std::string>> texts;
      // With t below 100 the seeds do not collide: bundle 3, text 7 gets 3007. The search below
      // needs texts that differ within a bundle.
      for (int t = 0; t < 100; ++t) texts.emplace_back("t" + std::to_string(t) + ".txt", Filler(256, b * 1000 + t));
      const std::string name = "b" + std::to_string(b) + ".ab";
      const std::string file = Add(name, texts, {"m" + std::to_string(b % 10) + ".ab"});
      std::ifstream in(file, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (const auto& [entry, text] : texts) {
        // The resource path is the bundle name without ".ab" and the entry without its
        // four-character extension: "t7.txt" in "b3.ab" becomes "b3/t7".
        paths.push_back("b" + std::to_string(b) + "/" + entry.substr(0, entry.size() - 4));
        // Searching for the text itself avoids any knowledge of the bundle's layout, but needs the
        // bytes stored as they were given. A text that is not found yields npos, which becomes
        // offset -1; pread then fails and the benchmark reports a short read.
        const std::size_t at = bytes.find(text);
        entries.push_back({file, entry, static_cast<off_t>(at), text.size()});
      }
    }
  }
};

void BM_Bundles_10kUncachedTextLoads(benchmark::State& state) {
  TextWorld world;
  Asset::ResourcesManager& res = world.Res();
  for (auto _ : state) {
    for (const std::string& path : world.paths) {
      benchmark::DoNotOptimize(res.LoadResource<engine::TextAsset>(path, false, false));
    }
    // Emptying the manager is left out of the time. Without it the next iteration would find what
    // this one loaded.
    state.PauseTiming();
    res.Clear();
    world.runtime->Step(21.0f);  // the delayed releases run (on an empty registry)
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(world.paths.size()));
}
BENCHMARK(BM_Bundles_10kUncachedTextLoads)->Unit(benchmark::kMillisecond);

void BM_Pread_10kTextEntries(benchmark::State& state) {
  TextWorld world;
  for (auto _ : state) {
    std::unordered_map<std::string, int> open;
    for (const TextWorld::Entry& entry : world.entries) {
      // The file is opened at its first entry and the descriptor is reused for the rest, so 10,000
      // reads cost 100 opens. The map's name hides the system call, hence the leading colons on
      // the next line.
      auto [found, added] = open.try_emplace(entry.file, -1);
      if (added) found->second = ::open(entry.file.c_str(), O_RDONLY | O_CLOEXEC);
      std::string bytes(entry.size, '\0');
      if (::pread(found->second, bytes.data(), entry.size, entry.offset) != static_cast<ssize_t>(entry.size)) {
        state.SkipWithError("short read");
      }
      benchmark::DoNotOptimize(std::make_shared<engine::TextAsset>(entry.name, std::move(bytes)));
    }
    // Closing belongs to the timed work and keeps descriptors from piling up over the iterations.
    for (const auto& [file, fd] : open) ::close(fd);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(world.entries.size()));
}
BENCHMARK(BM_Pread_10kTextEntries)->Unit(benchmark::kMillisecond);

// ---- 100k cache hits ----------------------------------------------------------------------

struct HitWorld : BundleWorld {
  std::vector<std::string> paths;
  HitWorld() : BundleWorld("hits") {
    std::vector<std::pair<std::string, std::string>> texts;
    for (int t = 0; t < 1000; ++t) texts.emplace_back("t" + std::to_string(t) + ".txt", "x");
    Add("ui/texts.ab", texts);
    for (int t = 0; t < 1000; ++t) paths.push_back("ui/texts/t" + std::to_string(t));
    // This first load of every path fills the object cache, so the timed loads find their entries
    // there.
    for (const std::string& path : paths) Res().LoadResource<engine::TextAsset>(path);
  }
};

void BM_Bundles_100kCacheHits(benchmark::State& state) {
  HitWorld world;
  Asset::ResourcesManager& res = world.Res();
  for (auto _ : state) {
    for (int i = 0; i < 100000; ++i) {
      // The index wraps at 1000, so one iteration passes over the paths 100 times.
      benchmark::DoNotOptimize(res.LoadResource<engine::TextAsset>(world.paths[static_cast<std::size_t>(i) % 1000]));
    }
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Bundles_100kCacheHits)->Unit(benchmark::kMillisecond);

void BM_HashMap_100kLookups(benchmark::State& state) {
  HitWorld world;
  std::unordered_map<std::string, std::shared_ptr<engine::Object>> map;
  // The keys come from the cache itself. The lookup below uses its result without checking for the
  // end, so each path must be a key of the cache exactly as it was loaded.
  for (const auto& [key, entry] : world.Res().dicCacheObject) map.emplace(key, entry.obj);
  for (auto _ : state) {
    for (int i = 0; i < 100000; ++i) {
      auto found = map.find(world.paths[static_cast<std::size_t>(i) % 1000]);
      benchmark::DoNotOptimize(found->second);
    }
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_HashMap_100kLookups)->Unit(benchmark::kMillisecond);

// ---- 500 bundles of 1 MiB in one frame ------------------------------------------------------

struct BigWorld : BundleWorld {
  std::vector<std::string> paths;
  std::vector<std::string> files;
  BigWorld() : BundleWorld("big") {
    // One filler serves all 500 bundles, which come to about 500 MiB on disk.
    const std::string mib = Filler(std::size_t{1} << 20, 7);
    for (int b = 0; b < 500; ++b) {
      files.push_back(Add("big" + std::to_string(b) + ".ab", {{"blob.bytes", mib}}));
      paths.push_back("big" + std::to_string(b) + "/blob");
    }
  }
};

void BM_Bundles_500x1MiB_OneFrame60fps(benchmark::State& state) {
  BigWorld world;
  Asset::ResourcesManager& res = world.Res();
  std::int64_t slowFrames = 0;
  std::int64_t frames = 0;
  int peak = 0;
  for (auto _ : state) {
    int done = 0;
    for (const std::string& path : world.paths) {
      // The callback holds references to locals of this iteration. That holds up because the loop
      // below does not end until every callback has run; a request that never called back would
      // keep it running forever.
      res.LoadResourceAsync<engine::TextAsset>(path, [&](std::shared_ptr<engine::TextAsset> asset) {
        benchmark::DoNotOptimize(asset);
        ++done;
      }, false);
    }
    // Deadlines are counted from here, after the requests were made, so the time spent requesting
    // is in the total but in no frame.
    auto next = std::chrono::steady_clock::now();
    while (done < static_cast<int>(world.paths.size())) {
      const auto start = std::chrono::steady_clock::now();
      // The runtime is told 1/60 s passed, however long the frame really took.
      world.runtime->Step(1.0f / 60.0f);
      ++frames;
      // This samples once per frame, after the step; the manager's own peak is merged in at the
      // end.
      peak = std::max(peak, res.ReadsInFlight());
      // Measured before the sleep, so a frame counts as slow by its own work alone.
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(16)) ++slowFrames;
      // The deadline advances by a fixed 16,667 microseconds rather than from the present moment,
      // so lateness is made up: after a 20 ms first frame the sleep returns at once and the second
      // has about 13.3 ms left.
      next += std::chrono::microseconds(16667);
      // The last frame does not sleep, so the run ends with the last callback instead of the next
      // deadline.
      if (done < static_cast<int>(world.paths.size())) std::this_thread::sleep_until(next);
    }
    state.PauseTiming();
    res.Clear();
    state.ResumeTiming();
  }
  state.counters["peak_reads"] = std::max(peak, res.PeakReadsInFlight());
  // A sum over all runs, unlike the frame count below, which is divided by the iterations.
  state.counters["frames_over_16ms"] = static_cast<double>(slowFrames);
  // Frames from the requests to the last callback, per run.
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
// Wall time is reported because the frame loop sleeps, and CPU time would leave the waiting out.
BENCHMARK(BM_Bundles_500x1MiB_OneFrame60fps)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadFiles_500x1MiB_OneAfterAnother(benchmark::State& state) {
  BigWorld world;
  std::string buffer(std::size_t{1} << 20, '\0');
  for (auto _ : state) {
    for (const std::string& file : world.files) {
      const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      std::string bytes;
      // A read returns 0 at the end of the file and -1 on failure, and either ends the loop.
      for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) bytes.append(buffer.data(), got);
      ::close(fd);
      benchmark::DoNotOptimize(bytes);
    }
  }
}
BENCHMARK(BM_ReadFiles_500x1MiB_OneAfterAnother)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- a miss with many live cache entries ------------------------------------------------------

void MissWithLive(benchmark::State& state, int live) {
  // The count in the name gives the two variants separate folders.
  BundleWorld world("miss" + std::to_string(live));
  world.Add("ui.ab", {{"a.txt", "A"}});
  Asset::ResourcesManager& res = world.Res();
  // Set before the entries are added, and long enough to keep them live through the run.
  res.SetBundleCacheDuration(1000000);
  // The entries hold null objects, since their number is what the two variants compare.
  for (int i = 0; i < live; ++i) res.AddCache("live/" + std::to_string(i), nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(res.LoadResource<engine::TextAsset>("ui/a", false, false));
}
void BM_Bundles_Miss_10kLiveEntries(benchmark::State& state) { MissWithLive(state, 10000); }
void BM_Bundles_Miss_10LiveEntries(benchmark::State& state) { MissWithLive(state, 10); }
BENCHMARK(BM_Bundles_Miss_10kLiveEntries);
BENCHMARK(BM_Bundles_Miss_10LiveEntries);

}  // namespace

namespace {
// The engine's own part of the uncached loads: the same bundles opened and the same entries
// loaded straight from them (reported beside the pair above).
void BM_EngineBundle_10kTextEntries(benchmark::State& state) {
  TextWorld world;
  std::vector<std::string> files;
  // The "m" and "r" bundles are left out: the entries are loaded straight from their own bundle,
  // without the manager resolving dependencies.
  for (int b = 0; b < 100; ++b) files.push_back(Asset::FilePathTools::GetBundleLoadPath("b" + std::to_string(b) + ".ab"));
  for (auto _ : state) {
    std::vector<std::shared_ptr<engine::AssetBundle>> bundles;
    for (const std::string& file : files) bundles.push_back(engine::AssetBundle::LoadFromFile(file));
    for (std::size_t i = 0; i < world.entries.size(); ++i) {
      const std::string& entry = world.entries[i].name;
      // Entries were listed bundle by bundle, 100 to each, so entry 1234 is "t34" of bundle 12.
      // The name is passed without ".txt".
      benchmark::DoNotOptimize(bundles[i / 100]->LoadAsset<engine::TextAsset>(std::string_view(entry).substr(0, entry.size() - 4)));
    }
    state.PauseTiming();
    // Unloading outside the timed part lets the next iteration open the files afresh. It goes
    // through the pointers, so it comes before they are cleared.
    for (auto& bundle : bundles) bundle->Unload(false);
    bundles.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(world.entries.size()));
}
BENCHMARK(BM_EngineBundle_10kTextEntries)->Unit(benchmark::kMillisecond);
}  // namespace
