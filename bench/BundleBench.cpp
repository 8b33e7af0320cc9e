// The engine's asset bundles against raw reads of the same file. Opening a 10k-entry bundle
// (header and directory read, the directory's layout and names checked, entries listed)
// beside pread of its header and directory bytes alone; one entry loaded as a text asset
// from bundles of 100 and 10k entries, whose ratio shows whether a read stays flat in the
// entry count.

#include "engine/AssetBundle.h"
#include "engine/Bundle.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// Bundle files of `count` entries ("assets/ui/item_00042.txt", 200 bytes each), written once
// per process into a temporary folder.
const fs::path& BundleOf(int count) {
  static std::map<int, fs::path> files;
  auto found = files.find(count);
  if (found != files.end()) return found->second;
  const fs::path folder = fs::temp_directory_path() / ("brindle-bundle-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  engine::BundleWriter writer("bench");
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "assets/ui/item_%05d.txt", i);
    (void)writer.Add(name, std::string(200, static_cast<char>('a' + i % 26)), nullptr);
  }
  const fs::path file = folder / ("bundle" + std::to_string(count) + ".ab");
  const std::string bytes = writer.Finish();
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return files.emplace(count, file).first->second;
}

struct RemoveFolderAtExit {
  ~RemoveFolderAtExit() {
    std::error_code ec;
    fs::remove_all(fs::temp_directory_path() / ("brindle-bundle-bench-" + std::to_string(::getpid())), ec);
  }
} removeFolderAtExit;

std::uint64_t Little(const char* bytes, int size) {
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return value;
}

// The header and directory bytes as a reader without checks would fetch them: the fixed
// head, the name with the tail after it (IV, entry count, directory size), then the
// directory.
std::string RawHeaderAndDirectory(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  char head[14];
  (void)!::pread(fd, head, sizeof head, 0);
  const std::size_t nameLength = Little(head + 12, 2);
  std::string rest(nameLength + 28, '\0');
  (void)!::pread(fd, rest.data(), rest.size(), sizeof head);
  const std::uint64_t directorySize = Little(rest.data() + nameLength + 20, 8);
  std::string directory(directorySize, '\0');
  (void)!::pread(fd, directory.data(), directory.size(), static_cast<off_t>(sizeof head + rest.size()));
  ::close(fd);
  return directory;
}

void BM_AssetBundle_Open10k(benchmark::State& state) {
  const fs::path& file = BundleOf(10000);
  for (auto _ : state) {
    std::shared_ptr<engine::AssetBundle> bundle = engine::AssetBundle::LoadFromFile(file);
    benchmark::DoNotOptimize(bundle.get());
  }
}
BENCHMARK(BM_AssetBundle_Open10k)->Unit(benchmark::kMicrosecond);

void BM_RawPread_HeaderDirectory10k(benchmark::State& state) {
  const fs::path& file = BundleOf(10000);
  for (auto _ : state) benchmark::DoNotOptimize(RawHeaderAndDirectory(file));
}
BENCHMARK(BM_RawPread_HeaderDirectory10k)->Unit(benchmark::kMicrosecond);

// One entry read and built per iteration (the asset is unloaded again so the next load
// reads), cycling through 100 names spread over the bundle.
void BM_AssetBundle_LoadEntry(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::shared_ptr<engine::AssetBundle> bundle = engine::AssetBundle::LoadFromFile(BundleOf(count));
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "item_%05d", i * (count / 100));
    names.emplace_back(name);
  }
  (void)bundle->LoadAsset<engine::TextAsset>(names[0]);  // builds the name index
  std::size_t next = 0;
  for (auto _ : state) {
    std::shared_ptr<engine::TextAsset> asset = bundle->LoadAsset<engine::TextAsset>(names[next]);
    benchmark::DoNotOptimize(asset.get());
    engine::Assets::UnloadAsset(asset.get());
    next = (next + 1) % names.size();
  }
}
BENCHMARK(BM_AssetBundle_LoadEntry)->Arg(100)->Arg(10000);

}  // namespace
