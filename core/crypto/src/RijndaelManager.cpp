/*
 * Enciphers and deciphers local data with AES in CBC mode, under a key and IV held as
 * configuration settings. The constructor decodes both from hexadecimal; the public methods then
 * differ only in how they view their input and output, and share one transform. A setting that
 * does not decode leaves its member empty, so construction still finishes and the error reaches
 * the caller at the first transform.
 */
#include "core/RijndaelManager.h"

#include "AesCipher.h"
#include "core/ConfigurationController.h"
#include "core/DebugUtil.h"

#include <openssl/crypto.h>

namespace BrindleCore::Util {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kIvBytes = 16;

// Gives 0 to 15, or -1 for any other character, so a caller need only test the sign.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The `bytes` bytes written as 2 * `bytes` hexadecimal digits in `text`, or empty after
// logging the setting's name (the value stays out of the log).
std::vector<std::uint8_t> FromHexSetting(std::string_view text, std::size_t bytes, std::string_view setting) {
  std::vector<std::uint8_t> out;
  if (text.size() == bytes * 2) {
    out.reserve(bytes);
    for (std::size_t i = 0; i < text.size(); i += 2) {
      const int high = HexDigit(text[i]);
      const int low = HexDigit(text[i + 1]);
      // Stopping early leaves `out` short, so the size check below covers a bad digit as well as a
      // wrong length.
      if (high < 0 || low < 0) break;
      // For example "3f" gives high 3 and low 15, and 3 << 4 | 15 is 63.
      out.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
  }
  if (out.size() != bytes) {
    // Wiped before clear(), which would only set the size to 0 and leave the decoded part of the
    // key in memory.
    OPENSSL_cleanse(out.data(), out.size());
    out.clear();
    DebugUtil::LogError(
        "RijndaelManager: the setting ConfigurationController.{0} is not {1} hexadecimal digits; "
        "local data cannot be enciphered",
        setting, bytes * 2);
  }
  return out;
}

}  // namespace

RijndaelManager::RijndaelManager() {
  const auto settings = ConfigurationController::Instance();
  rijndaelKey = FromHexSetting(settings->Local_Data_Key, kKeyBytes, "Local_Data_Key");
  rijndaelIV = FromHexSetting(settings->Local_Data_IV, kIvBytes, "Local_Data_IV");
}

std::vector<std::uint8_t> RijndaelManager::Transform(std::span<const std::uint8_t> input, bool encipher,
                                                     const char* paramName) const {
  // The input is checked first, so an empty one is reported under the caller's parameter name even
  // when the key is missing too.
  if (input.empty()) throw ArgumentError(paramName, "Value cannot be null or empty.");
  if (rijndaelKey.empty()) throw ArgumentError("Key", "Value cannot be null or empty.");
  if (rijndaelIV.empty()) throw ArgumentError("IV", "Value cannot be null or empty.");
  const char* what = encipher ? "RijndaelManager: encipher" : "RijndaelManager: decipher";
  internal::CipherContext context = internal::NewCipherContext();
  internal::InitAes(context.get(), internal::AesMode::Cbc, rijndaelKey, rijndaelIV, encipher, true, what);
  return internal::RunCipher(context.get(), input, what);
}

std::vector<std::uint8_t> RijndaelManager::EncryptStringToBytes(std::string_view plainText) const {
  return Transform(internal::BytesOf(plainText), true, "plainText");
}

std::string RijndaelManager::DecryptStringFromBytes(std::span<const std::uint8_t> cipherText) const {
  const std::vector<std::uint8_t> bytes = Transform(cipherText, false, "cipherText");
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Drops one leading UTF-8 byte order mark; DecryptBytesFromBytes keeps it.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return std::string(text);
}

std::vector<std::uint8_t> RijndaelManager::EncryptBytesToBytes(
    std::span<const std::uint8_t> plainBytes) const {
  return Transform(plainBytes, true, "plainBytes");
}

std::vector<std::uint8_t> RijndaelManager::DecryptBytesFromBytes(
    std::span<const std::uint8_t> cipherBytes) const {
  return Transform(cipherBytes, false, "cipherBytes");
}

}  // namespace BrindleCore::Util
