// MD5 and SHA-1 digests of texts (Utils::GetMD5Hash, Sha1) through OpenSSL's EVP interface.
#include "core/Base64.h"
#include "core/Sha1.h"
#include "core/Utils.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace BrindleCore {
namespace {

using Digest = std::vector<std::uint8_t>;

Digest DigestOf(const EVP_MD* md, std::string_view bytes) {
  Digest out(static_cast<std::size_t>(EVP_MD_size(md)));
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &size, md, nullptr) != 1) {
    throw std::runtime_error("digest failed in the crypto library");
  }
  out.resize(size);
  return out;
}

std::string Hex(const Digest& digest, const char* digits) {
  std::string out;
  out.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) {
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
  }
  return out;
}

// ASCII of UTF-8 text as UTF-16 code units see it: every unit above 127 is "?", so a
// character above U+FFFF (a surrogate pair) gives two. A byte that starts no valid
// sequence counts as one replaced character.
std::string AsciiOf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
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
  return Hex(DigestOf(EVP_md5(), AsciiOf(input)), "0123456789ABCDEF");
}

}  // namespace BrindleCore

std::string Sha1::Hash(std::string_view strToEncrypt) {
  return BrindleCore::Base64Encode(BrindleCore::DigestOf(EVP_sha1(), strToEncrypt));
}

std::string Sha1::HashEx(std::string_view strToEncrypt) {
  return BrindleCore::Hex(BrindleCore::DigestOf(EVP_sha1(), strToEncrypt), "0123456789abcdef");
}
