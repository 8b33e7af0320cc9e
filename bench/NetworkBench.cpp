// The API client against the raw libraries doing the same work in the same run: the body
// pipeline (encode, gzip above 1024 bytes, RC4, and back to a parsed message) against
// libprotobuf + zlib + the crypto library's RC4 (legacy provider), and round trips to the
// local game server with 16 requests in flight against libcurl's multi interface sending
// the same POSTs.
#include "BenchSupport.h"
#include "engine/Http.h"
#include "engine/Runtime.h"
#include "network/APIManager.h"
#include "network/BodyPipeline.h"
#include "tools/GameServer.h"

#include "others.pb.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace API = BrindleCore::Network::API;
using API::Protocol::CGetConfig;
using API::Protocol::SGetConfig;
using Bytes = std::vector<std::uint8_t>;

// 16 bytes, the crypto library's default RC4 key length, so both sides key alike.
const std::string kSecret = "bench-secret-key";
const Bytes kKey(kSecret.begin(), kSecret.end());

// Text of the given length that compresses like a JSON save: repeated keys, varied values.
std::string JsonLikeText(std::size_t length) {
  std::mt19937 random(7);
  std::string text;
  text.reserve(length + 32);
  while (text.size() < length) {
    text += "{\"item_" + std::to_string(random() % 500) + "\":" + std::to_string(random() % 100000) + "},";
  }
  text.resize(length);
  return text;
}

// A request whose encoding is `size` bytes or just over.
CGetConfig RequestOfSize(std::size_t size) {
  CGetConfig request;
  request.set_route(JsonLikeText(size > 4 ? size - 4 : size));
  return request;
}

void BM_BodyPipeline(benchmark::State& state) {
  const CGetConfig request = RequestOfSize(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const API::EncodedBody body = API::EncodeBody(request, true, kKey);
    const Bytes plain = API::DecodeBody(body.bytes, body.gzipped, kKey);
    CGetConfig parsed;
    parsed.ParseFromArray(plain.data(), static_cast<int>(plain.size()));
    benchmark::DoNotOptimize(parsed.route().data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BodyPipeline)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

std::string RawRc4(EVP_CIPHER* cipher, const std::string& data) {
  std::string out(data.size(), '\0');
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_EncryptInit_ex2(context, cipher, kKey.data(), nullptr, nullptr);
  EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &n,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  EVP_CIPHER_CTX_free(context);
  return out;
}

std::string RawGzip(const std::string& data) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string RawGunzip(const std::string& data) {
  z_stream stream{};
  inflateInit2(&stream, 15 + 16);
  std::string out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  while (status == Z_OK) {
    const std::size_t used = out.size();
    out.resize(used + 64 * 1024);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    stream.avail_out = 64 * 1024;
    status = inflate(&stream, Z_NO_FLUSH);
    out.resize(out.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  return out;
}

void BM_RawBodyPipeline(benchmark::State& state) {
  EVP_CIPHER* cipher = benchsupport::LegacyRc4();
  if (cipher == nullptr) {
    state.SkipWithError("the legacy provider's RC4 is not available");
    return;
  }
  const CGetConfig request = RequestOfSize(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string encoded = request.SerializeAsString();
    const bool gzipped = encoded.size() > API::kGzipThresholdBytes;
    if (gzipped) encoded = RawGzip(encoded);
    const std::string wire = RawRc4(cipher, encoded);
    std::string plain = RawRc4(cipher, wire);
    if (gzipped) plain = RawGunzip(plain);
    CGetConfig parsed;
    parsed.ParseFromString(plain);
    benchmark::DoNotOptimize(parsed.route().data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawBodyPipeline)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

// --- round trips ---

constexpr int kInFlight = 16;

// A local game server and a runtime whose settings point the client at it.
struct Loopback : benchsupport::GameServerLoopback {
  Loopback() : GameServerLoopback("brindle-network-bench", kSecret) {}
};

void BM_RoundTrips16_APIManager(benchmark::State& state) {
  Loopback loopback;
  if (!loopback.ok) {
    state.SkipWithError("the local game server did not start");
    return;
  }
  API::APIManager& client = *API::APIManager::Instance();
  CGetConfig request;
  request.set_route("bench");
  for (auto _ : state) {
    int done = 0;
    for (int i = 0; i < kInFlight; ++i) {
      client.Send<CGetConfig, SGetConfig>(
          request, [&](const SGetConfig&) { ++done; },
          [&](API::ErrorCode, const std::string&, const SGetConfig*) { ++done; });
    }
    // Frames as fast as they come, giving the I/O threads the processor between them.
    while (done < kInFlight) {
      loopback.runtime->Step(0.0f);
      std::this_thread::yield();
    }
  }
  state.SetItemsProcessed(state.iterations() * kInFlight);
}
BENCHMARK(BM_RoundTrips16_APIManager)->UseRealTime()->Unit(benchmark::kMillisecond);

// The header lines of the API client's request, as the server received them, less those
// that curl adds itself: the baseline puts the same request on the wire, so that the
// server and curl have the same bytes to handle on both sides.
std::vector<std::string> ClientHeaderLines(Loopback& loopback, const CGetConfig& request) {
  bool done = false;
  API::APIManager::Instance()->Send<CGetConfig, SGetConfig>(
      request, [&](const SGetConfig&) { done = true; },
      [&](API::ErrorCode, const std::string&, const SGetConfig*) { done = true; });
  for (int frame = 0; frame < 100000 && !done; ++frame) {
    loopback.runtime->Step(0.0f);
    std::this_thread::yield();
  }
  return benchsupport::RequestHeaderLines(*loopback.server, "CGetConfig");
}

// The API client's request as bytes: its URL, its encoded body and its header lines.
struct WireRequest {
  std::string url;
  Bytes body;
  std::vector<std::string> lines;
};

// The wire form of the benchmarks' request; false (with the benchmark skipped) when the
// server did not start or the client's request did not reach it.
bool MakeWireRequest(benchmark::State& state, Loopback& loopback, WireRequest& wire) {
  if (!loopback.ok) {
    state.SkipWithError("the local game server did not start");
    return false;
  }
  CGetConfig request;
  request.set_route("bench");
  wire.url = loopback.server->Url() + "/client_config";
  wire.body = API::EncodeBody(request, false, kKey).bytes;
  wire.lines = ClientHeaderLines(loopback, request);
  if (wire.lines.empty()) {
    state.SkipWithError("the API client's request did not reach the server");
    return false;
  }
  return true;
}

void BM_RoundTrips16_CurlMulti(benchmark::State& state) {
  Loopback loopback;
  WireRequest wire;
  if (!MakeWireRequest(state, loopback, wire)) return;
  benchsupport::CurlPosts posts(wire.url, wire.lines, wire.body.data(), wire.body.size(), kInFlight);
  for (auto _ : state) posts.Run();
  state.SetItemsProcessed(state.iterations() * kInFlight);
}
BENCHMARK(BM_RoundTrips16_CurlMulti)->UseRealTime()->Unit(benchmark::kMillisecond);

// The engine's HTTP client alone, with the API client's bytes and headers: the part of the
// round trip's cost that the worker and the hand-over to the main thread take, without the
// API client's encoding, decoding and callbacks.
void BM_RoundTrips16_HttpRequest(benchmark::State& state) {
  Loopback loopback;
  WireRequest wire;
  if (!MakeWireRequest(state, loopback, wire)) return;
  std::vector<std::pair<std::string, std::string>> headers;
  for (const std::string& line : wire.lines) {
    const std::size_t colon = line.find(": ");
    headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
  }
  for (auto _ : state) {
    int done = 0;
    for (int i = 0; i < kInFlight; ++i) {
      auto http = engine::HttpRequest::Create(engine::HttpMethod::Post, wire.url,
                                              [&](engine::HttpRequest&, engine::HttpResponse*) { ++done; });
      for (const auto& [name, value] : headers) http->SetHeader(name, value);
      http->SetBody(wire.body);
      http->Send();
    }
    while (done < kInFlight) {
      loopback.runtime->Step(0.0f);
      std::this_thread::yield();
    }
  }
  state.SetItemsProcessed(state.iterations() * kInFlight);
}
BENCHMARK(BM_RoundTrips16_HttpRequest)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
