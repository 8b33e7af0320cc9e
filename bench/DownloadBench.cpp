// Bundle downloads from the local resource server, 4 in flight: the download manager
// (HEAD, ranged GET streamed into the partial file, MD5 check, move into place) against raw
// libcurl multi doing the same HEAD and ranged GETs into files. 20 x 16 MiB and 1 x 1 GiB
// uncapped; 400 x 256 KiB uncapped and at 60 frames a second (reported, no baseline pace).
#include "assets/DownloadManager.h"
#include "assets/VersionInfo.h"
#include "assets/VersionManager.h"
#include "core/ConfigurationController.h"
#include "engine/Http.h"
#include "engine/Runtime.h"
#include "tools/ResourceServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace Asset = BrindleCore::Asset;

// Hashes the file in 1 MiB pieces, so even the 1 GiB bundle never sits in memory whole, and
// returns the digest as lowercase hexadecimal, two characters a byte.
std::string Md5OfFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_md5(), nullptr);
  // A read that meets the end of the file fails but still leaves its bytes in gcount, hence the
  // second condition. A 256 KiB file fails its first read with gcount 262144, which is hashed; the
  // next read gives 0 and ends the loop.
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
    EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(in.gcount()));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  EVP_MD_CTX_free(context);
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    // High half of the byte first, then the low half: 0x5A becomes "5a".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

// A published set of `count` bundles of `size` bytes below a temporary root, with its
// manifest, the resources the client reads, and the resource server over it.
struct Published {
  // The process id, count and size in the name keep the sets, and benchmark processes running side
  // by side, out of each other's folders.
  fs::path root;
  std::vector<std::pair<std::string, std::string>> bundles;  // name, md5
  std::unique_ptr<tools::ResourceServer> server;

  Published(int count, std::size_t size) {
    root = fs::temp_directory_path() / ("brindle-download-bench-" + std::to_string(::getpid()) + "-" + std::to_string(count) + "x" + std::to_string(size));
    fs::remove_all(root);
    Asset::VersionInfo manifest;
    manifest.Version = "v1";
    auto group = std::make_shared<Asset::VersionItemInfo>();
    manifest.Add("Main", group);
    std::string chunk(1 << 20, '\0');
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (int i = 0; i < count; ++i) {
      const std::string name = "b" + std::to_string(i) + ".ab";
      const fs::path file = root / "server" / "android" / "v1" / name;
      fs::create_directories(file.parent_path());
      {
        // The stream lives in its own block so that it is flushed and closed before Md5OfFile
        // reads the file back.
        std::ofstream out(file, std::ios::binary);
        // Full chunks until the size is reached, with the last one trimmed: 16 MiB takes sixteen
        // writes, 256 KiB a single write of 262144 bytes.
        for (std::size_t written = 0; written < size; written += chunk.size()) {
          // The low byte of the index goes into each chunk, so neighbouring bundles differ in
          // content and in MD5.
          chunk[0] = static_cast<char>(i);
          out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), size - written)));
        }
      }
      const std::string md5 = Md5OfFile(file);
      bundles.emplace_back(name, md5);
      Asset::AssetBundleInfo record;
      record.AssetBundleName = name;
      record.Md5 = md5;
      group->Refresh(name, record);
    }
    // Written after the loop, once every record has its digest. The stream is a temporary, so the
    // file is closed by the end of the statement, before the server starts.
    std::ofstream(root / "server" / "android" / "Version.1.txt") << manifest.ToJson() << "\n";
    fs::create_directories(root / "resources" / "Settings");
    std::ofstream(root / "resources" / "Settings" / "ConfigurationController.json") << R"({"version": 1})";
    std::ofstream(root / "resources" / "Settings" / "AssetConfigController.json") << "{}";
    server = std::make_unique<tools::ResourceServer>(root / "server");
    // Without a server no figure would mean anything, so the whole run ends here.
    if (!server->Start()) std::abort();
  }
  ~Published() {
    // The server stops first, since the folder it serves is deleted next.
    server->Stop();
    fs::remove_all(root);
  }
};

// The download manager over `published`, pumping frames uncapped (fps 0) or paced.
void RunDownloadManager(benchmark::State& state, Published& published, int fps) {
  engine::RuntimeOptions options;
  options.resourcesRoot = published.root / "resources";
  options.dataRoot = published.root / "client";
  options.inMemoryPreferences = true;
  engine::Runtime runtime(std::move(options));
  auto settings = runtime.GetResources().Load<ConfigurationController>(ConfigurationController::ConfigurationControllerPath);
  // The address comes from the running server, so it has to be set before the version file is
  // requested.
  settings->Res_Server_URL_Beta = published.server->Url();
  bool loaded = false;
  // Loading the version file is setup and stays outside the timed loop. The callback only raises a
  // flag; stepping the runtime carries the request forward until it does.
  Asset::VersionManager::Instance()->LoadVersionFile([&](bool) { loaded = true; });
  while (!loaded) runtime.Step(0);
  const fs::path folder = runtime.PersistentDataPath() / "DownLoad";
  for (auto _ : state) {
    state.PauseTiming();
    // Each round starts without the files of the round before, so every bundle is fetched again;
    // the deletion is not timed.
    fs::remove_all(folder);
    state.ResumeTiming();
    int pending = 0;
    for (const auto& [name, md5] : published.bundles) {
      // Counted before the request is made, so the count holds whenever the callback comes. The
      // callback refers to `pending`, which lives for one round only, so the round must not end
      // before the count is back at 0.
      ++pending;
      Asset::DownloadManager::Instance()->DownloadInSeconds(name, md5, [&](Asset::DownloadInfo& info) {
        // Failures count down too; otherwise one failed download would leave the frame loop below
        // waiting forever.
        --pending;
        if (info.result != Asset::DownloadResult::Success) state.SkipWithError("a download failed");
      });
    }
    const auto frame = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(fps > 0 ? 1.0 / fps : 0.0));
    auto next = std::chrono::steady_clock::now();
    while (pending > 0) {
      runtime.Step(fps > 0 ? 1.0f / static_cast<float>(fps) : 0.0f);
      if (fps > 0) {
        // The deadline moves on from the previous deadline, not from the current time, so a slow
        // frame does not push back the later ones. At 60 fps it advances by about 16.67 ms; a
        // deadline already past makes sleep_until return at once.
        next += frame;
        std::this_thread::sleep_until(next);
      }
    }
  }
  std::int64_t bytes = 0;
  for (const auto& [name, md5] : published.bundles) bytes += static_cast<std::int64_t>(fs::file_size(published.root / "server" / "android" / "v1" / name));
  // Bytes of one round times the rounds: 20 bundles of 16 MiB are 335544320 bytes, or 1006632960
  // over three rounds.
  state.SetBytesProcessed(state.iterations() * bytes);
  // The client is shut down before its download folder is deleted and before the runtime goes out
  // of scope.
  engine::HttpClient::Instance().Shutdown();
  fs::remove_all(folder);  // the disk is shared: the copies go once measured
}

// Raw libcurl multi: per file a HEAD for the size, then a GET of "bytes=0-size" written to
// a file, four files at a time. `durable` adds what the downloads do to make a file
// survive a power cut, without the digest: written under a temporary name, synced,
// renamed into place and the folder synced.
void RunCurlMulti(benchmark::State& state, Published& published, bool durable) {
  const fs::path folder = published.root / "curl";
  // One file on its way through both requests. The same easy handle serves the HEAD and then the
  // GET; `file` is open only during the GET, and `head` tells which of the two has just finished.
  struct Job {
    std::string name;
    CURL* easy = nullptr;
    std::FILE* file = nullptr;
    bool head = true;
    std::string range;
  };
  // libcurl expects the number of bytes taken and fails the transfer on any other figure, so the
  // item count from fwrite is multiplied by the item size.
  const auto onBody = [](char* data, size_t size, size_t count, void* user) -> size_t {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(user)) * size;
  };
  const auto discard = [](char*, size_t size, size_t count, void*) -> size_t { return size * count; };
  CURLM* multi = curl_multi_init();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    fs::create_directories(folder);
    state.ResumeTiming();
    std::deque<std::string> queue;
    for (const auto& [name, md5] : published.bundles) queue.push_back(name);
    std::map<CURL*, Job> running;
    // Sets up the request for the job's current stage and hands it to the multi handle. A new job
    // has no easy handle yet and gets one here; a job coming back from its HEAD keeps its own.
    // libcurl copies the URL and range strings, so the temporaries may go.
    const auto start = [&](Job job) {
      CURL* easy = job.easy != nullptr ? job.easy : curl_easy_init();
      job.easy = easy;
      curl_easy_setopt(easy, CURLOPT_URL, (published.server->Url() + "android/v1/" + job.name).c_str());
      if (job.head) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        // The unary plus turns the lambda into a plain function pointer, which the variadic
        // curl_easy_setopt needs.
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +discard);
      } else {
        // Also switches off the NOBODY option left on the reused handle by the HEAD; without that
        // no body would arrive.
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_RANGE, job.range.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, job.file);
      }
      curl_multi_add_handle(multi, easy);
      // The job moves into the map last, because the options above still read its fields. The easy
      // handle is the key by which a finished transfer finds its job.
      running[easy] = std::move(job);
    };
    const auto startNext = [&] {
      Job job;
      job.name = queue.front();
      queue.pop_front();
      start(std::move(job));
    };
    while (running.size() < 4 && !queue.empty()) startNext();
    while (!running.empty()) {
      int active = 0;
      curl_multi_perform(multi, &active);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        // The handle is copied out first: the message is no longer valid once the handle has been
        // removed from the multi.
        CURL* easy = message->easy_handle;
        curl_multi_remove_handle(multi, easy);
        Job job = std::move(running.at(easy));
        running.erase(easy);
        if (job.head) {
          curl_off_t length = 0;
          curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
          job.head = false;
          // A 16 MiB file gives "0-16777216", although its last byte is 16777215. HTTP takes an
          // end beyond the file as its last byte, so the whole file is requested.
          job.range = "0-" + std::to_string(length);
          job.file = std::fopen((folder / (durable ? job.name + ".temp" : job.name)).c_str(), "wb");
          // The GET takes over the slot of its HEAD, so the limit of four counts files, not
          // requests.
          start(std::move(job));
        } else {
          if (durable) {
            // fflush hands the stdio buffer to the kernel; fdatasync can only write out what the
            // kernel already has. Both need the file still open.
            std::fflush(job.file);
            ::fdatasync(::fileno(job.file));
          }
          std::fclose(job.file);
          if (durable) {
            // Renamed only after the data is synced, so the final name does not appear before its
            // contents. The folder is synced next because the new name is stored there.
            std::rename((folder / (job.name + ".temp")).c_str(), (folder / job.name).c_str());
            const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            ::fsync(directory);
            ::close(directory);
          }
          curl_easy_cleanup(easy);
          if (!queue.empty()) startNext();
        }
      }
      curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
  }
  curl_multi_cleanup(multi);
  std::int64_t bytes = 0;
  // Measured on the files received in the last round, so this must come before the folder is
  // deleted.
  for (const auto& [name, md5] : published.bundles) bytes += static_cast<std::int64_t>(fs::file_size(folder / name));
  state.SetBytesProcessed(state.iterations() * bytes);
  fs::remove_all(folder);  // the disk is shared: the copies go once measured
}

// Built on first use and kept until the program exits, so the benchmarks of one size share the
// bundles and the server, and a filtered run creates only the sets it needs.
Published& Set20x16MiB() {
  static Published published(20, std::size_t{16} << 20);
  return published;
}
Published& Set1GiB() {
  static Published published(1, std::size_t{1} << 30);
  return published;
}
Published& Set400x256KiB() {
  static Published published(400, std::size_t{256} << 10);
  return published;
}

void BM_Download20x16MiB_DownloadManager(benchmark::State& state) { RunDownloadManager(state, Set20x16MiB(), 0); }
void BM_Download20x16MiB_CurlMulti(benchmark::State& state) { RunCurlMulti(state, Set20x16MiB(), false); }
void BM_Download20x16MiB_CurlMultiDurable(benchmark::State& state) { RunCurlMulti(state, Set20x16MiB(), true); }
void BM_Download1GiB_DownloadManager(benchmark::State& state) { RunDownloadManager(state, Set1GiB(), 0); }
void BM_Download1GiB_CurlMulti(benchmark::State& state) { RunCurlMulti(state, Set1GiB(), false); }
void BM_Download1GiB_CurlMultiDurable(benchmark::State& state) { RunCurlMulti(state, Set1GiB(), true); }
void BM_Download400x256KiB_DownloadManager(benchmark::State& state) { RunDownloadManager(state, Set400x256KiB(), 0); }
void BM_Download400x256KiB_DownloadManager60fps(benchmark::State& state) {
  RunDownloadManager(state, Set400x256KiB(), 60);
}
void BM_Download400x256KiB_CurlMulti(benchmark::State& state) { RunCurlMulti(state, Set400x256KiB(), false); }
void BM_Download400x256KiB_CurlMultiDurable(benchmark::State& state) {
  RunCurlMulti(state, Set400x256KiB(), true);
}

// Wall-clock time, because much of a download is waiting that CPU time would not show. The rounds
// are fixed since each one moves hundreds of megabytes.
BENCHMARK(BM_Download20x16MiB_DownloadManager)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Download20x16MiB_CurlMulti)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Download20x16MiB_CurlMultiDurable)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Download1GiB_DownloadManager)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Download1GiB_CurlMulti)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Download1GiB_CurlMultiDurable)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Download400x256KiB_DownloadManager)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// The pacing sleeps are part of the measured time, so this figure shows the delay of a 60 fps game
// rather than peak throughput.
BENCHMARK(BM_Download400x256KiB_DownloadManager60fps)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Download400x256KiB_CurlMulti)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Download400x256KiB_CurlMultiDurable)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
