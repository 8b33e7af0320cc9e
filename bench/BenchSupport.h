// What several benchmarks set up alike: the local game server with a runtime whose settings
// point the client at it, the raw libcurl baseline of many POSTs in flight, the crypto
// library's RC4, a runtime on a fresh folder with real SQLite preferences, and the DOM parse
// that the table readers are measured against. The benchmark's own thread.
#pragma once

#include "engine/Runtime.h"
#include "tools/GameServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/evp.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace benchsupport {

// The body of a baseline benchmark: `json` parsed into simdjson's DOM on each iteration, the
// parser kept across them, nothing more; the label names the SIMD kernel simdjson picked
// for this machine, which the table readers run on too.
void ParseDom(benchmark::State& state, const std::string& json);

// Writes the client's settings under `resourcesRoot` ("Settings/ConfigurationController.json"):
// the beta server at `serverUrl` with the API secret `secret`.
void WriteServerSettings(const std::filesystem::path& resourcesRoot, const std::string& serverUrl,
                         const std::string& secret);

// A local game server (`options`, with `secret` as its API secret) and a runtime whose
// settings point the client at it, its data and resources in a temporary folder named after
// `name` and the process, its preferences in memory; all removed with it. `ok` is false
// when the server did not start.
struct GameServerLoopback {
  GameServerLoopback(const std::string& name, const std::string& secret, tools::GameServerOptions options = {});
  ~GameServerLoopback();

  std::filesystem::path root;
  std::unique_ptr<engine::Runtime> runtime;
  std::unique_ptr<tools::GameServer> server;
  bool ok = false;
};

// The header lines of the last request the server received on `route`, less those that curl
// adds itself, so that a baseline puts the same request on the wire.
std::vector<std::string> RequestHeaderLines(const tools::GameServer& server, const std::string& route);

// `count` POSTs of `body` to `url` with the header `lines`, sent together through libcurl's
// multi interface: the raw baseline of the client's requests in flight. `body` must outlive
// the posts.
class CurlPosts {
 public:
  CurlPosts(const std::string& url, const std::vector<std::string>& lines, const void* body, std::size_t size,
            int count);
  ~CurlPosts();
  CurlPosts(const CurlPosts&) = delete;
  CurlPosts& operator=(const CurlPosts&) = delete;

  // Sends all of them and waits until every one is answered.
  void Run();

 private:
  curl_slist* headers_ = nullptr;
  CURLM* multi_ = nullptr;
  std::vector<CURL*> easies_;
};

// A curl write callback that keeps nothing.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*);

// The crypto library's RC4, from its legacy provider; both providers stay loaded for the run.
EVP_CIPHER* LegacyRc4();

// A runtime on a fresh folder ("/tmp/<prefix>-XXXXXX") with its preferences in a real SQLite
// file; the folder is removed with it.
class TempRuntime {
 public:
  explicit TempRuntime(const std::string& prefix);
  ~TempRuntime();
  TempRuntime(const TempRuntime&) = delete;
  TempRuntime& operator=(const TempRuntime&) = delete;

 private:
  std::filesystem::path path_;
  std::unique_ptr<engine::Runtime> runtime_;
};

}  // namespace benchsupport
