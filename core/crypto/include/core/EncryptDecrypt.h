// The cipher of the text resources that ship enciphered ("PluginsConfig",
// "AppLovinSetting"): AES in ECB mode with PKCS7 padding under the key text of the SDK
// settings, Base64 outside. One encryptor and one decryptor are built on first use and
// shared by every call without a lock: main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct evp_cipher_ctx_st;

namespace BrindleCore::Asset {

class EncryptDecrypt {
 public:
  EncryptDecrypt() = delete;

  // The Base64 text of the encipherment of the UTF-8 bytes of `input`; nullopt for empty
  // input. The same text always gives the same result (ECB has no IV).
  // Throws CryptographicError when the cipher cannot be built (see EncryptBytes).
  static std::optional<std::string> Encrypt(std::string_view input);
  // `input` Base64-decoded, deciphered and read as UTF-8; nullopt for empty input.
  // Throws Base64FormatError for text that is not Base64, CryptographicError for a wrong
  // key or damaged data (invalid padding, not whole blocks).
  static std::optional<std::string> Decrypt(std::string_view input);

  // The whole input through the encryptor as one final block: 16 to 16 bytes more than the
  // input (an empty input gives one block of padding). Builds the transforms first if they
  // are not built yet; when the setting Resource_Cipher_Key is not 16, 24 or 32 bytes that
  // throws CryptographicError (naming the setting, not its value) and the next call tries
  // again.
  static std::vector<std::uint8_t> EncryptBytes(std::span<const std::uint8_t> input);
  // The whole input through the decryptor, padding removed. Throws CryptographicError as
  // Decrypt does, or when the transforms cannot be built.
  static std::vector<std::uint8_t> DecryptBytes(std::span<const std::uint8_t> input);

 private:
  // Builds both transforms from the setting (mode ECB, padding PKCS7).
  static void Init();

  // Built together by Init and kept for the process. They are never freed: freeing them at
  // exit could run after the crypto library's own clean-up.
  static inline evp_cipher_ctx_st* encryptor = nullptr;
  static inline evp_cipher_ctx_st* decryptor = nullptr;
};

}  // namespace BrindleCore::Asset
