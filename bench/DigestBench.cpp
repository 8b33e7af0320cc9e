// The digests and Base64 of core (Utils::GetMD5Hash, Sha1::Hash / HashEx, Base64Encode)
// against OpenSSL's one-shot calls on the same bytes: 64 B, 4 KB and 1 MB of ASCII text.
// Core's figures include its text form (hexadecimal or Base64) of the digest; the
// baselines stop at the raw digest.

// MD5() and SHA1() are deprecated in OpenSSL 3 but are the one-shot calls to compare with.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "core/Base64.h"
#include "core/Sha1.h"
#include "core/Utils.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// `size` bytes of printable ASCII, so that the MD5 of the text is the MD5 of its bytes.
std::string Text(std::int64_t size) {
  std::string out(static_cast<std::size_t>(size), ' ');
  std::uint32_t seed = 12345;
  for (char& c : out) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(' ' + (seed >> 24) % 95);
  }
  return out;
}

std::span<const std::uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void SetBytes(benchmark::State& state, std::size_t size) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_CoreMD5(benchmark::State& state) {
  const std::string text = Text(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(BrindleCore::Utils::GetMD5Hash(text));
  SetBytes(state, text.size());
}
BENCHMARK(BM_CoreMD5)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_OpenSslMD5(benchmark::State& state) {
  const std::string text = Text(state.range(0));
  unsigned char digest[MD5_DIGEST_LENGTH];
  for (auto _ : state) {
    MD5(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  SetBytes(state, text.size());
}
BENCHMARK(BM_OpenSslMD5)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_CoreSha1Hash(benchmark::State& state) {
  const std::string text = Text(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Sha1::Hash(text));
  SetBytes(state, text.size());
}
BENCHMARK(BM_CoreSha1Hash)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_CoreSha1HashEx(benchmark::State& state) {
  const std::string text = Text(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Sha1::HashEx(text));
  SetBytes(state, text.size());
}
BENCHMARK(BM_CoreSha1HashEx)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_OpenSslSHA1(benchmark::State& state) {
  const std::string text = Text(state.range(0));
  unsigned char digest[SHA_DIGEST_LENGTH];
  for (auto _ : state) {
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  SetBytes(state, text.size());
}
BENCHMARK(BM_OpenSslSHA1)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_CoreBase64Encode(benchmark::State& state) {
  const std::string text = Text(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(BrindleCore::Base64Encode(BytesOf(text)));
  SetBytes(state, text.size());
}
BENCHMARK(BM_CoreBase64Encode)->Arg(64)->Arg(4096)->Arg(1 << 20);

// Into a buffer allocated once: the library call alone.
void BM_OpenSslEncodeBlock(benchmark::State& state) {
  const std::string text = Text(state.range(0));
  std::vector<unsigned char> out((text.size() + 2) / 3 * 4 + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                             static_cast<int>(text.size())));
    benchmark::ClobberMemory();
  }
  SetBytes(state, text.size());
}
BENCHMARK(BM_OpenSslEncodeBlock)->Arg(64)->Arg(4096)->Arg(1 << 20);

}  // namespace
