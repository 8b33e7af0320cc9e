// The cipher of everything the SDK keeps among the player preferences (the local save and
// its counters, the A/B-test and configuration caches, Utils.SaveToLocal): AES in CBC mode
// with PKCS7 padding under one key and IV that the SDK settings supply. Any thread once the
// singleton exists; the key and IV setters must not race with calls.
#pragma once

#include "core/Manager.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace BrindleCore::Util {

class RijndaelManager : public Manager<RijndaelManager> {
 public:
  // Takes the key and IV from the SDK settings (Local_Data_Key, Local_Data_IV, as hex).
  // A setting that is not the right number of hexadecimal digits is logged by name (never
  // by value) and leaves that array empty, so every call fails naming "Key" or "IV".
  // REQUIRES: a runtime exists (the settings are read from its resources).
  RijndaelManager();

  // Each call below builds its own cipher from the current key and IV. Arguments are checked
  // first, in this order: the input, then the key, then the IV; an empty one throws
  // ArgumentError naming "plainText", "plainBytes", "cipherText" or "cipherBytes", "Key" or
  // "IV". A key of other than 16, 24 or 32 bytes (AES-128/192/256) or an IV of other than
  // 16 bytes throws CryptographicError.

  // AES-CBC-PKCS7 of the UTF-8 bytes of `plainText`: 16 * (n / 16 + 1) bytes for n bytes of
  // text. An empty text cannot be enciphered (ArgumentError "plainText").
  std::vector<std::uint8_t> EncryptStringToBytes(std::string_view plainText) const;
  // The deciphered bytes as UTF-8 text, without a leading UTF-8 byte-order mark.
  // Throws CryptographicError for input that is not whole blocks or whose padding is
  // invalid (a wrong key or damaged data).
  std::string DecryptStringFromBytes(std::span<const std::uint8_t> cipherText) const;
  // AES-CBC-PKCS7 of the bytes.
  std::vector<std::uint8_t> EncryptBytesToBytes(std::span<const std::uint8_t> plainBytes) const;
  // The deciphered bytes, padding removed; fails as DecryptStringFromBytes does.
  std::vector<std::uint8_t> DecryptBytesFromBytes(std::span<const std::uint8_t> cipherBytes) const;

  const std::vector<std::uint8_t>& RijndaelKey() const { return rijndaelKey; }
  void SetRijndaelKey(std::vector<std::uint8_t> key) { rijndaelKey = std::move(key); }
  const std::vector<std::uint8_t>& RijndaelIV() const { return rijndaelIV; }
  void SetRijndaelIV(std::vector<std::uint8_t> iv) { rijndaelIV = std::move(iv); }

 private:
  std::vector<std::uint8_t> Transform(std::span<const std::uint8_t> input, bool encipher,
                                      const char* paramName) const;

  std::vector<std::uint8_t> rijndaelKey;  // 32 bytes for AES-256
  std::vector<std::uint8_t> rijndaelIV;   // 16 bytes
};

}  // namespace BrindleCore::Util
