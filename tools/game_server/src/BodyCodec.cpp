#include "BodyCodec.h"

#include "core/RC4.h"
#include "tools/ProtocolDecode.h"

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
  if (!gzipped || out.empty()) return true;
  std::string inflated;
  if (!Gunzip(out, inflated, error, limit)) {
    out.clear();
    return false;
  }
  out = std::move(inflated);
  return true;
}

std::string Gzip(std::string_view bytes) {
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("gzip: cannot start zlib");
  }
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  const std::size_t produced = out.size() - stream.avail_out;
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("gzip: zlib did not finish the stream");
  out.resize(produced);
  return out;
}

EncodedAnswer EncodeAnswer(const google::protobuf::Message& message, std::string_view secret,
                           bool acceptGzip) {
  EncodedAnswer answer;
  std::string plain = message.SerializeAsString();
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
