// MD5 and SHA-1 digests of texts (Utils::GetMD5Hash, Sha1) through OpenSSL's EVP interface.
#include "core/Base64.h"
#include "core/Sha1.h"
#include "core/Utils.h"

#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <span>
#include <stdexcept>

namespace BrindleCore {
namespace {

// A digest held in place: no allocation per call.
struct Digest {
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> bytes;
  unsigned int size = 0;

  std::span<const std::uint8_t> Span() const { return {bytes.data(), size}; }
};

// The algorithm fetched once from the default provider; an implicit fetch on every call
// costs as much as hashing a short text. Falls back to the built-in handle when the fetch
// fails. The fetched handle is kept for the life of the process.
const EVP_MD* Algorithm(const char* name, const EVP_MD* builtIn) {
  const EVP_MD* fetched = EVP_MD_fetch(nullptr, name, nullptr);
  return fetched != nullptr ? fetched : builtIn;
}

Digest DigestOf(const EVP_MD* md, std::string_view bytes) {
  Digest out;
  if (EVP_Digest(bytes.data(), bytes.size(), out.bytes.data(), &out.size, md, nullptr) != 1) {
    throw std::runtime_error("digest failed in the crypto library");
  }
  return out;
}

std::string Hex(const Digest& digest, const char* digits) {
  std::string out(digest.size * 2, '\0');
  char* at = out.data();
  for (const std::uint8_t byte : digest.Span()) {
    *at++ = digits[byte >> 4];
    *at++ = digits[byte & 0x0F];
  }
  return out;
}

// The length of the leading run of ASCII bytes of `text`, read eight bytes at a time.
std::size_t AsciiPrefix(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if ((word & 0x8080808080808080ull) != 0) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

// ASCII of UTF-8 text as UTF-16 code units see it: every unit above 127 is "?", so a
// character above U+FFFF (a surrogate pair) gives two. A byte that starts no valid
// sequence counts as one replaced character.
// REQUIRES: `ascii` is AsciiPrefix(text).
std::string AsciiOf(std::string_view text, std::size_t ascii) {
  std::string out;
  out.reserve(text.size());
  out.append(text.substr(0, ascii));
  for (std::size_t i = ascii; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    out += length == 4 ? "??" : "?";
    i += length;
  }
  return out;
}

}  // namespace

std::string Utils::GetMD5Hash(std::string_view input) {
  static const EVP_MD* const md5 = Algorithm("MD5", EVP_md5());
  // ASCII text, the usual case, is hashed as it stands; only other text is rewritten.
  const std::size_t ascii = AsciiPrefix(input);
  if (ascii == input.size()) return Hex(DigestOf(md5, input), "0123456789ABCDEF");
  return Hex(DigestOf(md5, AsciiOf(input, ascii)), "0123456789ABCDEF");
}

}  // namespace BrindleCore

namespace {
const EVP_MD* Sha1Algorithm() {
  static const EVP_MD* const sha1 = BrindleCore::Algorithm("SHA1", EVP_sha1());
  return sha1;
}
}  // namespace

std::string Sha1::Hash(std::string_view strToEncrypt) {
  return BrindleCore::Base64Encode(BrindleCore::DigestOf(Sha1Algorithm(), strToEncrypt).Span());
}

std::string Sha1::HashEx(std::string_view strToEncrypt) {
  return BrindleCore::Hex(BrindleCore::DigestOf(Sha1Algorithm(), strToEncrypt), "0123456789abcdef");
}
