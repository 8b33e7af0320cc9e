/*
 * Wraps the library's cipher contexts for one-shot AES work. A caller obtains a context, sets its
 * mode, key and direction with InitAes, then passes the whole input through RunCipher, which reads
 * direction and block size back from the context. Failures leave through ThrowCipherError as one
 * exception type.
 */
#include "AesCipher.h"

#include <openssl/err.h>

#include <climits>
#include <string>

namespace BrindleCore::internal {

// Null is an answer here, not an error, so callers can test a key size first and word their own
// message.
const EVP_CIPHER* AesCipher(AesMode mode, std::size_t keyLength) {
  switch (mode) {
    case AesMode::Cbc:
      return keyLength == 16   ? EVP_aes_128_cbc()
             : keyLength == 24 ? EVP_aes_192_cbc()
             : keyLength == 32 ? EVP_aes_256_cbc()
                               : nullptr;
    case AesMode::Ecb:
      return keyLength == 16   ? EVP_aes_128_ecb()
             : keyLength == 24 ? EVP_aes_192_ecb()
             : keyLength == 32 ? EVP_aes_256_ecb()
                               : nullptr;
    case AesMode::Cfb128:
      return keyLength == 16   ? EVP_aes_128_cfb128()
             : keyLength == 24 ? EVP_aes_192_cfb128()
             : keyLength == 32 ? EVP_aes_256_cfb128()
                               : nullptr;
  }
  return nullptr;
}

void ThrowCipherError(std::string_view what, std::string_view problem) {
  // The library queues errors per thread; leftovers could be mistaken later for the failure of an
  // unrelated call.
  ERR_clear_error();
  throw CryptographicError(std::string(what) + ": " + std::string(problem));
}

CipherContext NewCipherContext() {
  CipherContext context(EVP_CIPHER_CTX_new());
  if (context == nullptr) ThrowCipherError("AES", "cannot allocate a cipher context");
  return context;
}

void InitAes(EVP_CIPHER_CTX* context, AesMode mode, std::span<const std::uint8_t> key,
             std::span<const std::uint8_t> iv, bool encipher, bool padding, std::string_view what) {
  const EVP_CIPHER* cipher = AesCipher(mode, key.size());
  if (cipher == nullptr) {
    ThrowCipherError(what, "the key is " + std::to_string(key.size()) + " bytes; AES takes 16, 24 or 32");
  }
  if (mode != AesMode::Ecb && iv.size() != kAesBlockSize) {
    ThrowCipherError(what, "the IV is " + std::to_string(iv.size()) + " bytes; AES takes one 16-byte block");
  }
  // ECB has no IV, so null is passed whatever the caller gave. Padding is set second because the
  // library expects a context that is already set up.
  if (EVP_CipherInit_ex(context, cipher, nullptr, key.data(), mode == AesMode::Ecb ? nullptr : iv.data(),
                        encipher ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(context, padding ? 1 : 0) != 1) {
    ThrowCipherError(what, "the cipher could not be set up");
  }
}

std::vector<std::uint8_t> RunCipher(EVP_CIPHER_CTX* context, std::span<const std::uint8_t> input,
                                    std::string_view what) {
  const bool encipher = EVP_CIPHER_CTX_is_encrypting(context) == 1;
  const std::size_t block = static_cast<std::size_t>(EVP_CIPHER_CTX_get_block_size(context));
  // CBC and ECB report a block of 16, CFB reports 1, so stream input of any length passes.
  if (!encipher && block > 1 && input.size() % block != 0) {
    ThrowCipherError(what, "the input of " + std::to_string(input.size()) +
                               " bytes is not a whole number of 16-byte blocks");
  }
  // The extra block leaves room for padding. Enciphering 20 bytes in CBC with padding reserves 36:
  // the update writes 16, the final step 16, and the result is cut to 32.
  std::vector<std::uint8_t> out(input.size() + block);
  std::size_t written = 0;
  // The library takes int lengths; long inputs go through in pieces.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  // A piece of 2^30 bytes fits an int and is a multiple of 16. Empty input skips the loop and goes
  // straight to the final step.
  for (std::size_t at = 0; at < input.size(); at += kPiece) {
    const int count = static_cast<int>(std::min(kPiece, input.size() - at));
    int n = 0;
    if (EVP_CipherUpdate(context, out.data() + written, &n, input.data() + at, count) != 1) {
      ThrowCipherError(what, "the cipher refused the input");
    }
    written += static_cast<std::size_t>(n);
  }
  int n = 0;
  // When deciphering with padding, the library holds back the last block until here, so a wrong
  // key usually shows only now, after earlier blocks were written.
  if (EVP_CipherFinal_ex(context, out.data() + written, &n) != 1) {
    ThrowCipherError(
        what, encipher ? "the cipher could not finish" : "padding is invalid (wrong key or damaged data)");
  }
  written += static_cast<std::size_t>(n);
  out.resize(written);
  return out;
}

}  // namespace BrindleCore::internal
