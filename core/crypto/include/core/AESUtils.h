// AES in CFB mode (128-bit segments) with a fresh random IV per message, keyed by the AES
// key text of the SDK settings; offered to the game logic. Stateless; any thread once the
// settings are loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace BrindleCore {

// Wire format of a message: the CFB encipherment, under a random IV, of that IV followed
// by the data and its PKCS7 padding (1 to 16 bytes). Because CFB deciphers each block from
// the block before it, deciphering everything after the first 16 bytes with those 16 bytes
// as the IV recovers the padded data; so does a message made of a plain IV followed by the
// CFB encipherment of the padded data.
//
// Failures inside the cipher work (a key text whose UTF-8 form is not 16, 24 or 32 bytes,
// input the cipher refuses, invalid padding, no random bytes) are logged through DebugUtil
// (never with key material) and answered with nullopt.
class AESUtils {
 public:
  AESUtils() = delete;

  // AESEncrypt of the UTF-8 bytes of `plainText`.
  static std::optional<std::vector<std::uint8_t>> AESEncrypt(std::string_view plainText);
  // A message of 16 + 16 * (n / 16 + 1) bytes for n bytes of data, or nullopt.
  static std::optional<std::vector<std::uint8_t>> AESEncrypt(std::span<const std::uint8_t> byteArray);
  // The data of a message, its padding checked and removed, or nullopt: after the 16-byte
  // IV the rest must be whole 16-byte blocks ending in valid PKCS7 padding.
  // Throws ArgumentError ("encryptedArray") for input shorter than 16 bytes, before any
  // cipher work.
  static std::optional<std::vector<std::uint8_t>> AESDecryptBytes(
      std::span<const std::uint8_t> encryptedArray);
  // The same bytes as AESDecryptBytes, as UTF-8 text.
  static std::optional<std::string> AESDecrypt(std::span<const std::uint8_t> encryptedArray);
};

}  // namespace BrindleCore
