// AES through the crypto library, shared by the local-data ciphers: cipher selection by
// mode and key size, owned cipher contexts, and one-shot runs of a context over a buffer
// that report failures as CryptographicError. Any thread; a context belongs to one thread
// at a time.
#pragma once

#include "core/CipherErrors.h"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace BrindleCore::internal {

inline constexpr std::size_t kAesBlockSize = 16;

enum class AesMode { Cbc, Ecb, Cfb128 };

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// The AES cipher of `mode` for a key of `keyLength` bytes (16, 24 or 32), or null when AES
// takes no key of that size.
const EVP_CIPHER* AesCipher(AesMode mode, std::size_t keyLength);

// A new context. Throws CryptographicError when the library cannot allocate one.
CipherContext NewCipherContext();

// Sets `context` up for `mode` with `key` and `iv` (empty for ECB), enciphering or
// deciphering, PKCS7 padding on or off. Throws CryptographicError for a key size AES does
// not take, an IV that is not one block, or a library failure; `what` starts the message.
void InitAes(EVP_CIPHER_CTX* context, AesMode mode, std::span<const std::uint8_t> key,
             std::span<const std::uint8_t> iv, bool encipher, bool padding, std::string_view what);

// Passes all of `input` through an initialised context and finishes it, into a new array.
// Throws CryptographicError when the library refuses: for deciphering with padding, input
// that is not whole blocks or whose padding is invalid.
std::vector<std::uint8_t> RunCipher(EVP_CIPHER_CTX* context, std::span<const std::uint8_t> input,
                                    std::string_view what);

// Throws CryptographicError "<what>: <problem>", dropping the library's queued errors.
[[noreturn]] void ThrowCipherError(std::string_view what, std::string_view problem);

// The UTF-8 bytes of `text` as a byte span.
inline std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace BrindleCore::internal
