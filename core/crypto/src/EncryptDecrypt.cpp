/*
 * Enciphers text to Base64 and back with two long-lived AES-ECB contexts, one per direction. The
 * first call in either direction makes Init build both, and later calls restart the matching
 * context before running it. The key is read only in Init, so a setting changed after a successful
 * build has no effect.
 */
#include "core/EncryptDecrypt.h"

#include "AesCipher.h"
#include "core/Base64.h"
#include "core/ConfigurationController.h"

#include <openssl/crypto.h>

namespace BrindleCore::Asset {
namespace {

std::string_view TextOf(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Resets a built transform so that it starts a new message under the same key.
void Restart(EVP_CIPHER_CTX* context, const char* what) {
  // Nulls keep the cipher and key, and -1 keeps the direction. Without this, a finished or failed
  // earlier run would leave its state in the shared context.
  if (EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, nullptr, -1) != 1) {
    internal::ThrowCipherError(what, "the cipher could not be restarted");
  }
}

}  // namespace

void EncryptDecrypt::Init() {
  std::string key = ConfigurationController::Instance()->Resource_Cipher_Key;
  const std::span<const std::uint8_t> keyBytes = internal::BytesOf(key);
  if (internal::AesCipher(internal::AesMode::Ecb, keyBytes.size()) == nullptr) {
    OPENSSL_cleanse(key.data(), key.size());
    internal::ThrowCipherError(
        "EncryptDecrypt",
        "the setting ConfigurationController.Resource_Cipher_Key is not 16, 24 or 32 bytes");
  }
  internal::CipherContext encrypting = internal::NewCipherContext();
  internal::CipherContext decrypting = internal::NewCipherContext();
  try {
    internal::InitAes(encrypting.get(), internal::AesMode::Ecb, keyBytes, {}, true, true, "EncryptDecrypt");
    internal::InitAes(decrypting.get(), internal::AesMode::Ecb, keyBytes, {}, false, true, "EncryptDecrypt");
  } catch (...) {
    OPENSSL_cleanse(key.data(), key.size());
    throw;
  }
  OPENSSL_cleanse(key.data(), key.size());
  // Ownership moves only once both are ready; a throw before this leaves both pointers null, so
  // testing either one is enough.
  encryptor = encrypting.release();
  decryptor = decrypting.release();
}

std::vector<std::uint8_t> EncryptDecrypt::EncryptBytes(std::span<const std::uint8_t> input) {
  if (encryptor == nullptr) Init();
  Restart(encryptor, "EncryptDecrypt: encipher");
  return internal::RunCipher(encryptor, input, "EncryptDecrypt: encipher");
}

std::vector<std::uint8_t> EncryptDecrypt::DecryptBytes(std::span<const std::uint8_t> input) {
  if (decryptor == nullptr) Init();
  Restart(decryptor, "EncryptDecrypt: decipher");
  return internal::RunCipher(decryptor, input, "EncryptDecrypt: decipher");
}

std::optional<std::string> EncryptDecrypt::Encrypt(std::string_view input) {
  // Without this check, empty text would come out as one enciphered block of padding.
  if (input.empty()) return std::nullopt;
  return Base64Encode(EncryptBytes(internal::BytesOf(input)));
}

std::optional<std::string> EncryptDecrypt::Decrypt(std::string_view input) {
  if (input.empty()) return std::nullopt;
  // The string copies the bytes before the temporary vector goes. Input of blanks alone is not
  // empty: it decodes to no bytes, and the padding check then throws CryptographicError.
  return std::string(TextOf(DecryptBytes(Base64Decode(input))));
}

}  // namespace BrindleCore::Asset
