// The RC4 (ARCFOUR) stream cipher, unchanged: the standard key schedule and output
// generator, no key-stream bytes dropped. Enciphering and deciphering are the same
// transform. Stateless; any thread, concurrently.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class RC4 {
 public:
  RC4() = delete;

  // The RC4 transform of `data` under `key`, as long as `data`, starting from a fresh key
  // schedule (nothing carries over between calls). Of a key longer than 256 bytes only the
  // first 256 count.
  // Throws std::out_of_range for an empty key, before producing anything.
  static std::vector<std::uint8_t> Encrypt(std::span<const std::uint8_t> key,
                                           std::span<const std::uint8_t> data);
  // The same transform as the byte form of Encrypt.
  static std::vector<std::uint8_t> Decrypt(std::span<const std::uint8_t> key,
                                           std::span<const std::uint8_t> data);

  // Text forms. Key and data are UTF-8 here and become UTF-16 little-endian bytes (two per
  // code unit, no byte-order mark; invalid UTF-8 counts as U+FFFD) before the transform.
  // Encrypt returns the Base64 text of the result; empty data gives empty text.
  // Throws std::out_of_range for an empty key.
  static std::string Encrypt(std::string_view key, std::string_view data);
  // Base64-decodes `data`, transforms it under the UTF-16 little-endian key and reads the
  // result as UTF-16 little-endian text, returned as UTF-8 (a lone surrogate or an odd last
  // byte reads as U+FFFD). Throws BrindleCore::Base64FormatError for text that is not
  // Base64, std::out_of_range for an empty key.
  static std::string Decrypt(std::string_view key, std::string_view data);

 private:
  using State = std::array<std::uint8_t, 256>;

  // The permutation after the key schedule. REQUIRES: a non-empty key.
  static State EncryptInitalize(std::span<const std::uint8_t> key);
  // Runs the key schedule, then writes the transform of `data` to `out` byte by byte.
  // REQUIRES: `out` holds data.size() bytes.
  static void EncryptOutput(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data,
                            std::uint8_t* out);
  static void Swap(State& s, int i, int j);
};
