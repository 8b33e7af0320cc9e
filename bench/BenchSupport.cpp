/*
 * Sets up and tears down what the benchmarks share, and runs the plain library baselines they are
 * compared with. The loopback builds a runtime, starts a server and then writes settings holding
 * the server's address; after a client request, the headers that server recorded can be copied
 * into a set of libcurl posts, which sends the same request many times at once. Objects that own a
 * runtime destroy it before deleting its folder.
 */
#include "BenchSupport.h"

#include <openssl/provider.h>
#include <simdjson.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <utility>

namespace benchsupport {

void ParseDom(benchmark::State& state, const std::string& json) {
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(json).get(root) != simdjson::SUCCESS) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
  state.SetLabel(simdjson::get_active_implementation()->name());
}

void WriteServerSettings(const std::filesystem::path& resourcesRoot, const std::string& serverUrl,
                         const std::string& secret) {
  std::filesystem::create_directories(resourcesRoot / "Settings");
  // The stream is a temporary, so the file is flushed and closed when the statement ends. Both
  // values go in unescaped and must not contain quotes or backslashes.
  std::ofstream(resourcesRoot / "Settings" / "ConfigurationController.json")
      << "{\"version\": 1, \"API_Server_URL_Beta\": \"" << serverUrl << "\", \"API_Server_Secret_Beta\": \""
      << secret << "\"}";
}

// The settings come last because the address is taken from the started server, so nothing may need
// them while the runtime is being built. The secret argument replaces any secret already in the
// options.
GameServerLoopback::GameServerLoopback(const std::string& name, const std::string& secret,
                                       tools::GameServerOptions options) {
  root = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "resources" / "Settings");
  engine::RuntimeOptions runtimeOptions;
  runtimeOptions.dataRoot = root / "data";
  runtimeOptions.resourcesRoot = root / "resources";
  runtimeOptions.inMemoryPreferences = true;
  runtime = std::make_unique<engine::Runtime>(std::move(runtimeOptions));
  options.secret = secret;
  server = std::make_unique<tools::GameServer>(std::move(options));
  std::string error;
  ok = server->Start(error);
  WriteServerSettings(root / "resources", server->Url(), secret);
}

GameServerLoopback::~GameServerLoopback() {
  runtime.reset();
  server.reset();
  // The error-code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

std::vector<std::string> RequestHeaderLines(const tools::GameServer& server, const std::string& route) {
  std::vector<std::string> lines;
  for (const tools::Header& header : server.LastRequestHeaders(route)) {
    if (header.name == "Host" || header.name == "Accept" || header.name == "Content-Length") continue;
    lines.push_back(header.name + ": " + header.value);
  }
  return lines;
}

// Returning less than was offered would make curl abort the transfer, so the full amount is
// reported.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The handles share one header list and one body, neither copied by curl; the list therefore lives
// until the destructor has cleaned up the handles.
CurlPosts::CurlPosts(const std::string& url, const std::vector<std::string>& lines, const void* body,
                     std::size_t size, int count)
    : multi_(curl_multi_init()), easies_(static_cast<std::size_t>(count)) {
  for (const std::string& line : lines) headers_ = curl_slist_append(headers_, line.c_str());
  for (CURL*& easy : easies_) {
    easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, static_cast<const char*>(body));
    // An explicit size lets the body hold zero bytes, where curl would otherwise stop at the first
    // one.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(size));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  }
}

CurlPosts::~CurlPosts() {
  for (CURL* easy : easies_) curl_easy_cleanup(easy);
  curl_multi_cleanup(multi_);
  curl_slist_free_all(headers_);
}

// Finished handles are detached at the end, failed transfers included, so the same set can be run
// again. The poll sleeps until a socket is ready or 100 ms pass.
void CurlPosts::Run() {
  for (CURL* easy : easies_) curl_multi_add_handle(multi_, easy);
  int running = static_cast<int>(easies_.size());
  while (running > 0) {
    curl_multi_perform(multi_, &running);
    if (running > 0) curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
  }
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg == CURLMSG_DONE) curl_multi_remove_handle(multi_, message->easy_handle);
  }
}

EVP_CIPHER* LegacyRc4() {
  // Loaded once, on first call. Loading a provider explicitly turns off the automatic default one,
  // so that is loaded too. Callers share the cipher and must not free it.
  static EVP_CIPHER* cipher = [] {
    OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER_load(nullptr, "default");
    return EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
  }();
  return cipher;
}

TempRuntime::TempRuntime(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp replaces the X's in place, so the pattern is the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
  engine::RuntimeOptions options;
  options.dataRoot = path_;
  runtime_ = std::make_unique<engine::Runtime>(std::move(options));
}

TempRuntime::~TempRuntime() {
  runtime_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace benchsupport
