// The ciphers against the crypto library doing the same work in the same run: RC4 against
// the library's RC4 (legacy provider); RijndaelManager's encipher plus Base64 (as the
// preference writers use it) against AES-256-CBC and Base64 through EVP directly.
#include "BenchSupport.h"
#include "core/Base64.h"
#include "core/RC4.h"
#include "core/RijndaelManager.h"
#include "engine/Runtime.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes RandomBytes(std::size_t count) {
  Bytes bytes(count);
  RAND_bytes(bytes.data(), static_cast<int>(bytes.size()));
  return bytes;
}

std::unique_ptr<engine::Runtime> MakeRuntime() {
  engine::RuntimeOptions options;
  options.dataRoot = std::filesystem::temp_directory_path() / "brindle-bench";
  options.inMemoryPreferences = true;
  return std::make_unique<engine::Runtime>(std::move(options));
}

// A 16-byte key, the library's default RC4 key length.
constexpr std::size_t kRc4KeyBytes = 16;

void BM_RC4(benchmark::State& state) {
  const Bytes key = RandomBytes(kRc4KeyBytes);
  const Bytes data = RandomBytes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Bytes out = RC4::Encrypt(key, data);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RC4)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

void BM_OpenSslRC4(benchmark::State& state) {
  EVP_CIPHER* cipher = benchsupport::LegacyRc4();
  if (cipher == nullptr) {
    state.SkipWithError("the legacy provider's RC4 is not available");
    return;
  }
  const Bytes key = RandomBytes(kRc4KeyBytes);
  const Bytes data = RandomBytes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // What a caller of the library does per message: a fresh key schedule, one new array.
    Bytes out(data.size());
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int n = 0;
    EVP_EncryptInit_ex2(context, cipher, key.data(), nullptr, nullptr);
    EVP_EncryptUpdate(context, out.data(), &n, data.data(), static_cast<int>(data.size()));
    EVP_CIPHER_CTX_free(context);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenSslRC4)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

void BM_Rijndael_EncryptBase64(benchmark::State& state) {
  auto runtime = MakeRuntime();
  auto* manager = BrindleCore::Util::RijndaelManager::Instance();
  const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    std::string stored = BrindleCore::Base64Encode(manager->EncryptStringToBytes(text));
    benchmark::DoNotOptimize(stored.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Rijndael_EncryptBase64)->Arg(100 << 10)->Arg(2 << 20);

void BM_OpenSslEvp_EncryptBase64(benchmark::State& state) {
  auto runtime = MakeRuntime();
  // The same key and IV as the candidate, taken from the manager rather than written here.
  auto* manager = BrindleCore::Util::RijndaelManager::Instance();
  const Bytes key = manager->RijndaelKey();
  const Bytes iv = manager->RijndaelIV();
  const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    Bytes enciphered(text.size() + 16);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int n = 0;
    int total = 0;
    EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key.data(), iv.data());
    EVP_EncryptUpdate(context, enciphered.data(), &n, reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
    total = n;
    EVP_EncryptFinal_ex(context, enciphered.data() + total, &n);
    total += n;
    EVP_CIPHER_CTX_free(context);
    std::string stored((static_cast<std::size_t>(total) + 2) / 3 * 4 + 1, '\0');
    stored.resize(static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(stored.data()), enciphered.data(), total)));
    benchmark::DoNotOptimize(stored.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenSslEvp_EncryptBase64)->Arg(100 << 10)->Arg(2 << 20);

}  // namespace
