// The asset layer's bulk work against plain code doing the same in the same run:
// AssetUtils::BuildFileMd5 against OpenSSL EVP MD5 over read() of the same files (one 1 GiB
// file, 10k files of 200 KiB); a 10k-bundle manifest read and written (VersionInfo) against
// simdjson parsing it and Boost.JSON writing it; and the update plan of a whole-group group
// (GetUpdateFilesDict) against one pass that looks up each file once.
#include "assets/AssetUtils.h"
#include "assets/FilePathTools.h"
#include "assets/VersionInfo.h"
#include "assets/VersionManager.h"
#include "engine/Runtime.h"
#include "engine/Text.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>
#include <fcntl.h>
#include <openssl/evp.h>
#include <simdjson.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace Asset = BrindleCore::Asset;

// Files of `size` bytes filled with data (written once, then read from the page cache).
struct Files {
  fs::path root;
  std::vector<std::string> paths;
  // The process id and the count are both in the folder name, so the two file sets of one run stay
  // apart; clearing the folder first drops leftovers of an earlier process that had the same id.
  Files(int count, std::size_t size) {
    root = fs::temp_directory_path() / ("brindle-md5-bench-" + std::to_string(::getpid()) + "-" + std::to_string(count));
    fs::remove_all(root);
    fs::create_directories(root);
    // The pattern buffer is capped at 1 MiB: the 1 GiB file takes 1024 writes of it, a 200 KiB
    // file a single write of 204800 bytes.
    std::string chunk(std::min<std::size_t>(size, 1 << 20), '\0');
    // The data depends on the index alone, so runs hash the same bytes: index 0 gives 0, index 1
    // gives 2654435761 >> 11 = 1296111, whose low byte is 239.
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 2654435761u) >> 11);
    for (int i = 0; i < count; ++i) {
      const fs::path file = root / ("f" + std::to_string(i));
      std::ofstream out(file, std::ios::binary);
      for (std::size_t written = 0; written < size; written += chunk.size())
        out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), size - written)));
      paths.push_back(file.string());
    }
  }
  ~Files() { fs::remove_all(root); }
};

// Written on first use, before the timed loop starts, then shared by both sides of the comparison
// and removed at process exit. A filtered run that skips these benchmarks does not pay for the
// files.
Files& OneGiB() {
  static Files files(1, std::size_t{1} << 30);
  return files;
}
Files& TenThousandSmall() {
  static Files files(10000, std::size_t{200} << 10);
  return files;
}

// Streams the file through a 1 MiB buffer that outlives the call, so allocating it is not charged
// to each file. The read that returns zero ends the loop, and the digest becomes text through the
// asset layer's own formatter, which makes that step part of the baseline's time.
std::string RawMd5(const std::string& path) {
  static thread_local std::vector<unsigned char> buffer(1 << 20);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_md5(), nullptr);
  for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(got));
  ::close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  EVP_MD_CTX_free(context);
  return Asset::AssetUtils::FormatMD5({digest, length});
}

// Both sides run through this one loop, so only the hash call differs. Sizes are summed before
// timing; the small set comes to 10000 * 204800 = 2048000000 bytes per iteration, which passes 32
// bits from the second iteration on, hence the 64-bit total.
void Md5Benchmark(benchmark::State& state, Files& files, bool ours) {
  std::int64_t bytes = 0;
  for (const std::string& path : files.paths) bytes += static_cast<std::int64_t>(fs::file_size(path));
  for (auto _ : state) {
    for (const std::string& path : files.paths) {
      if (ours) {
        benchmark::DoNotOptimize(Asset::AssetUtils::BuildFileMd5(path));
      } else {
        benchmark::DoNotOptimize(RawMd5(path));
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_BuildFileMd5_1GiB(benchmark::State& state) { Md5Benchmark(state, OneGiB(), true); }
void BM_OpenSslMd5File_1GiB(benchmark::State& state) { Md5Benchmark(state, OneGiB(), false); }
void BM_BuildFileMd5_10kx200KiB(benchmark::State& state) { Md5Benchmark(state, TenThousandSmall(), true); }
void BM_OpenSslMd5File_10kx200KiB(benchmark::State& state) { Md5Benchmark(state, TenThousandSmall(), false); }
// Wall time is the measure here, since the main thread's CPU time would leave out waits for the
// disk and any work done on other threads.
BENCHMARK(BM_BuildFileMd5_1GiB)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslMd5File_1GiB)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildFileMd5_10kx200KiB)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslMd5File_10kx200KiB)->UseRealTime()->Unit(benchmark::kMillisecond);

// A manifest of `count` bundles in one group, as the packer writes it.
std::string ManifestText(int count, bool wholeGroup) {
  Asset::VersionInfo info;
  info.Version = "v1_0_3";
  info.UniqueID = "b7e2-4411";
  info.EngineVersion = "2020.3.34f1";
  auto group = std::make_shared<Asset::VersionItemInfo>();
  group->Version = "1";
  group->UpdateWholeGroup = wholeGroup;
  // The group is added while still empty and filled below, so the records reach the JSON only as
  // long as the manifest holds this same shared object.
  info.Add("Main", group);
  for (int i = 0; i < count; ++i) {
    Asset::AssetBundleInfo record;
    // The number after "bundle" keeps names unique while the remainder spreads them over 97
    // folders: index 100 becomes "home/folder3/bundle100.ab".
    const std::string name = "home/folder" + std::to_string(i % 97) + "/bundle" + std::to_string(i) + ".ab";
    record.AssetBundleName = name;
    record.DependenciesBundleNames = std::vector<std::string>{"common/shared.ab"};
    // The product is computed as int, which holds for indexes up to 271181.
    record.HashString = "9b1c" + std::to_string(i * 7919);
    // 24 fixed characters plus an eight-digit number give the 32 characters of an MD5 in hex.
    record.Md5 = "0cc175b9c0f1b6a831c399e2" + std::to_string(10000000 + i);
    // Unsigned arithmetic wraps modulo 2^32, so index 2 gives 1013904226.
    record.Crc = static_cast<std::uint32_t>(i) * 2654435761u;
    group->Refresh(name, record);
  }
  return info.ToJson();
}

void BM_Manifest10k_ParseWrite(benchmark::State& state) {
  const std::string text = ManifestText(10000, false);
  for (auto _ : state) {
    std::string error;
    auto info = Asset::VersionInfo::Parse(text, &error);
    benchmark::DoNotOptimize(info->ToJson());
  }
  // The rate counts the input text once per iteration, although each iteration both reads and
  // writes a manifest.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Manifest10k_ParseWrite)->Unit(benchmark::kMillisecond);

void BM_Manifest10k_SimdjsonParseBoostWrite(benchmark::State& state) {
  const std::string text = ManifestText(10000, false);
  // Parsed once outside the loop: the timed part serializes this ready tree and never converts
  // simdjson's result into Boost's, so the baseline is the bare cost of the two libraries.
  const boost::json::value document = boost::json::parse(text);
  simdjson::dom::parser parser;
  // simdjson reads past the end of its input in wide steps; the padded copy is made once here so
  // that no iteration has to make it.
  const simdjson::padded_string padded(text);
  for (auto _ : state) {
    simdjson::dom::element element;
    if (parser.parse(padded).get(element)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(element);
    benchmark::DoNotOptimize(boost::json::serialize(document));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Manifest10k_SimdjsonParseBoostWrite)->Unit(benchmark::kMillisecond);

// The planner over a whole-group group of N bundles whose files all exist and are current.
struct PlanFixture {
  fs::path root;
  std::unique_ptr<engine::Runtime> runtime;
  std::shared_ptr<Asset::VersionInfo> manifest;
  // The order matters: the runtime gets its roots first, then the load paths are asked for and the
  // files created there, and last the manager receives both manifests. Fixtures of equal size
  // share a folder name, so two of them must not be alive together.
  explicit PlanFixture(int count) {
    root = fs::temp_directory_path() / ("brindle-plan-bench-" + std::to_string(::getpid()) + "-" + std::to_string(count));
    fs::remove_all(root);
    fs::create_directories(root / "resources");
    engine::RuntimeOptions options;
    options.resourcesRoot = root / "resources";
    options.dataRoot = root / "data";
    options.inMemoryPreferences = true;
    runtime = std::make_unique<engine::Runtime>(std::move(options));
    std::string error;
    manifest = Asset::VersionInfo::Parse(ManifestText(count, true), &error);
    for (const std::string& name : manifest->GetAssetBundlesByKey("Main")) {
      const fs::path file = Asset::FilePathTools::GetBundleLoadPath(name);
      fs::create_directories(file.parent_path());
      // The temporary stream creates an empty file and closes it at once; existence is what the
      // one-pass baseline tests, so no content is needed.
      std::ofstream{file};
    }
    Asset::VersionManager& versions = *Asset::VersionManager::Instance();
    versions.localVersionFile = manifest;
    // The remote side is a clone of the local one, so in the one-pass baseline the hashes match
    // and the plan stays empty: the time is that of checking, not of building entries.
    versions.remoteVersionFile = manifest->Clone();
  }
  ~PlanFixture() {
    // The runtime goes first, so that it shuts down while its data folder still exists.
    runtime.reset();
    fs::remove_all(root);
  }
};

void BM_PlanWholeGroup_GetUpdateFilesDict(benchmark::State& state) {
  PlanFixture fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Asset::VersionManager::Instance()->GetUpdateFilesDict("Main", ""));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The two sizes show how the cost grows: a linear planner keeps its items per second about level,
// a quadratic one drops to about a tenth at 10000.
BENCHMARK(BM_PlanWholeGroup_GetUpdateFilesDict)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One pass: each remote record looked up locally, its file checked once, hashes compared.
void BM_PlanWholeGroup_OnePass(benchmark::State& state) {
  PlanFixture fixture(static_cast<int>(state.range(0)));
  // Built once outside the loop. Joined with a bundle name it has to give the same place as
  // GetBundleLoadPath, where the fixture put the files; otherwise each bundle would count as
  // stale.
  const std::string folder = Asset::FilePathTools::persistentDataPath_Platform() + "/";
  const auto& local = fixture.manifest->GetVersionItemInfo("Main")->AssetBundles;
  const auto& remote = Asset::VersionManager::Instance()->remoteVersionFile->GetVersionItemInfo("Main")->AssetBundles;
  for (auto _ : state) {
    std::vector<std::pair<std::string, std::string>> plan;
    for (const auto& [name, record] : remote) {
      const auto found = local.find(name);
      // The tests run cheapest first and stop at the first failure: a name unknown locally costs
      // no file check, and a missing file costs no hash comparison.
      const bool current = found != local.end() && ::access((folder + name).c_str(), F_OK) == 0 &&
                           engine::Trim(Asset::TextOf(found->second.HashString)) == engine::Trim(Asset::TextOf(record.HashString));
      if (!current) plan.emplace_back(name, std::string(Asset::TextOf(record.Md5)));
    }
    benchmark::DoNotOptimize(plan);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlanWholeGroup_OnePass)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
