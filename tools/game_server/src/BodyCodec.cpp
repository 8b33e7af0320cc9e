/*
 * Turns request bodies into message bytes and messages into answer bodies. Both directions share
 * Cipher, because applying RC4 twice with one key gives back the input. Requests are deciphered
 * before they are inflated; answers are compressed before they are enciphered, since enciphered
 * bytes hardly shrink.
 */
#include "BodyCodec.h"

#include "core/RC4.h"
#include "tools/Gzip.h"

#include <zlib.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace tools::internal {

std::string Cipher(std::string_view bytes, std::string_view secret) {
  if (bytes.empty()) return {};
  const auto* key = reinterpret_cast<const std::uint8_t*>(secret.data());
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::vector<std::uint8_t> out =
      RC4::Encrypt(std::span(key, secret.size()), std::span(data, bytes.size()));
  return std::string(out.begin(), out.end());
}

bool DecodeRequestBody(std::string_view body, std::string_view secret, bool gzipped, std::size_t limit,
                       std::string& out, std::string& error) {
  out = Cipher(body, secret);
  // An empty body passes even when marked as gzip, and then parses as a message with every field
  // at its default.
  if (!gzipped || out.empty()) return true;
  std::string inflated;
  if (!Gunzip(out, inflated, error, limit)) {
    // Leaves no still-compressed bytes in `out` for a caller to parse.
    out.clear();
    return false;
  }
  out = std::move(inflated);
  return true;
}


EncodedAnswer EncodeAnswer(const google::protobuf::Message& message, std::string_view secret,
                           bool acceptGzip) {
  EncodedAnswer answer;
  std::string plain = message.SerializeAsString();
  // An encoding of 1024 bytes goes out plain, one of 1025 is compressed.
  if (acceptGzip && plain.size() > kGzipThreshold) {
    plain = Gzip(plain);
    answer.gzipped = true;
  }
  answer.body = Cipher(plain, secret);
  return answer;
}

std::string CorruptBody(std::string_view secret) {
  // Field 1, length-delimited, length 2^32 - 1, then nothing: truncated for every type.
  static constexpr char kInvalid[] = {'\x0a', '\xff', '\xff', '\xff', '\xff', '\x0f'};
  return Cipher(std::string_view(kInvalid, sizeof(kInvalid)), secret);
}

}  // namespace tools::internal
