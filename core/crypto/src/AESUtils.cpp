/*
 * Turns bytes or text into AES-CFB cipher data under the key text of the settings, and back.
 * AESEncrypt puts a fresh random IV in front of the padded data and enciphers both as one stream,
 * so Decipher starts from the first cipher block instead of the random IV. Both directions go
 * through Cfb, which builds its own context, so no cipher state passes between calls. Cipher
 * failures end as a logged nullopt, while input too short to hold the first block throws
 * ArgumentError to the caller.
 */
#include "core/AESUtils.h"

#include "AesCipher.h"
#include "core/ConfigurationController.h"
#include "core/DebugUtil.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace BrindleCore {
namespace {

using internal::kAesBlockSize;

// A copy of the key text of the settings, wiped when it goes.
class KeyText {
 public:
  KeyText() : text_(ConfigurationController::Instance()->_AesKey) {}
  ~KeyText() { OPENSSL_cleanse(text_.data(), text_.size()); }
  KeyText(const KeyText&) = delete;
  KeyText& operator=(const KeyText&) = delete;
  // The view points into text_, so it must not outlive this object; callers keep the KeyText alive
  // for the whole operation.
  std::span<const std::uint8_t> Bytes() const { return internal::BytesOf(text_); }

 private:
  std::string text_;
};

// Runs `work`; a CryptographicError from it is logged and gives nullopt.
template <class Work>
auto Guarded(const char* operation, Work&& work) -> std::optional<decltype(work())> {
  // Just these two kinds of failure become nullopt; another exception type would pass through to
  // the caller.
  try {
    return work();
  } catch (const CryptographicError& error) {
    DebugUtil::LogError("AESUtils.{0} failed: {1}", operation, error.what());
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    DebugUtil::LogError("AESUtils.{0} failed: out of memory", operation);
    return std::nullopt;
  }
}

// Library padding is off, because CFB runs as a stream here and output is as long as input.
// Callers add and check the PKCS7 padding themselves.
std::vector<std::uint8_t> Cfb(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                              std::span<const std::uint8_t> input, bool encipher, const char* what) {
  internal::CipherContext context = internal::NewCipherContext();
  internal::InitAes(context.get(), internal::AesMode::Cfb128, key, iv, encipher, false, what);
  return internal::RunCipher(context.get(), input, what);
}

std::vector<std::uint8_t> Decipher(std::span<const std::uint8_t> encryptedArray) {
  constexpr const char* what = "decipher";
  const KeyText key;
  // CFB deciphers a block by XOR with the encipherment of the cipher block before it. The first
  // cipher block is therefore all that the second needs, and the random IV never has to be
  // recovered.
  const std::span<const std::uint8_t> iv = encryptedArray.first(kAesBlockSize);
  const std::span<const std::uint8_t> body = encryptedArray.subspan(kAesBlockSize);
  if (internal::AesCipher(internal::AesMode::Cfb128, key.Bytes().size()) == nullptr) {
    internal::ThrowCipherError(what, "the key text of the settings is not 16, 24 or 32 bytes");
  }
  if (body.size() % kAesBlockSize != 0) {
    internal::ThrowCipherError(what, "the data after the IV is not a whole number of 16-byte blocks");
  }
  std::vector<std::uint8_t> plain = Cfb(key.Bytes(), iv, body, false, what);
  // Input of exactly 16 bytes leaves no body; the 0 chosen here then fails the range check, and
  // back() is not called on an empty vector.
  const std::size_t padding = plain.empty() ? 0 : plain.back();
  const bool valid = padding >= 1 && padding <= kAesBlockSize && padding <= plain.size() &&
                     std::all_of(plain.end() - static_cast<std::ptrdiff_t>(padding), plain.end(),
                                 [padding](std::uint8_t b) { return b == padding; });
  if (!valid) internal::ThrowCipherError(what, "padding is invalid (wrong key or damaged data)");
  plain.erase(plain.end() - static_cast<std::ptrdiff_t>(padding), plain.end());
  return plain;
}

// Called before Guarded, so its ArgumentError reaches the caller, and Decipher can split off 16
// bytes without a check.
void RequireIv(std::span<const std::uint8_t> encryptedArray) {
  if (encryptedArray.size() < kAesBlockSize) {
    throw ArgumentError("encryptedArray", "Shorter than the 16-byte IV.");
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> AESUtils::AESEncrypt(std::string_view plainText) {
  return AESEncrypt(internal::BytesOf(plainText));
}

std::optional<std::vector<std::uint8_t>> AESUtils::AESEncrypt(std::span<const std::uint8_t> byteArray) {
  return Guarded("AESEncrypt", [&] {
    constexpr const char* what = "encipher";
    const KeyText key;
    if (internal::AesCipher(internal::AesMode::Cfb128, key.Bytes().size()) == nullptr) {
      internal::ThrowCipherError(what, "the key text of the settings is not 16, 24 or 32 bytes");
    }
    std::array<std::uint8_t, kAesBlockSize> iv{};
    if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1) {
      internal::ThrowCipherError(what, "no random bytes for the IV");
    }
    // The IV, the data and its PKCS7 padding, enciphered as one stream.
    const std::size_t padding = kAesBlockSize - byteArray.size() % kAesBlockSize;
    std::vector<std::uint8_t> plain;
    // For 20 bytes of data the padding is 16 - 4 = 12, giving 16 + 20 + 12 = 48 bytes. Data of 32
    // bytes gets 16 more, since Decipher needs at least one padding byte.
    plain.reserve(iv.size() + byteArray.size() + padding);
    plain.insert(plain.end(), iv.begin(), iv.end());
    plain.insert(plain.end(), byteArray.begin(), byteArray.end());
    plain.insert(plain.end(), padding, static_cast<std::uint8_t>(padding));
    return Cfb(key.Bytes(), iv, plain, true, what);
  });
}

std::optional<std::vector<std::uint8_t>> AESUtils::AESDecryptBytes(
    std::span<const std::uint8_t> encryptedArray) {
  RequireIv(encryptedArray);
  return Guarded("AESDecryptBytes", [&] { return Decipher(encryptedArray); });
}

std::optional<std::string> AESUtils::AESDecrypt(std::span<const std::uint8_t> encryptedArray) {
  RequireIv(encryptedArray);
  return Guarded("AESDecrypt", [&] {
    const std::vector<std::uint8_t> bytes = Decipher(encryptedArray);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  });
}

}  // namespace BrindleCore
