/*
 * Converts protobuf messages to request bodies and received bodies back to plain bytes. EncodeBody
 * serializes, gzips when allowed and large enough, then enciphers; DecodeBody undoes those steps
 * in reverse, so a change to one side's order must be matched in the other. Whether gzip was
 * applied is not recorded in the bytes: it leaves through EncodedBody.gzipped and comes back as a
 * parameter. Failures detected here are thrown as std::runtime_error.
 */
#include "network/BodyPipeline.h"

#include "core/RC4.h"

#include <zlib.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace BrindleCore::Network::API {
namespace {

constexpr int kGzipWindowBits = 15 + 16;  // zlib: a gzip wrapper around deflate
constexpr std::size_t kInflateChunk = 64 * 1024;

// zlib counts in uInt; larger inputs go in slices of this size.
constexpr std::size_t kMaxZlibSlice = std::numeric_limits<uInt>::max();

}  // namespace

Bytes Gzip(std::span<const std::uint8_t> data) {
  if (data.size() > kMaxZlibSlice) throw std::runtime_error("gzip: the data is too large");
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("gzip: deflateInit2 failed");
  }
  // deflateBound is enough for one Z_FINISH call; the loop only guards against zlib
  // asking for more anyway.
  Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  int status = Z_OK;
  // Z_OK under Z_FINISH means the output filled up before the stream ended. Growing may move the
  // buffer, so next_out is recomputed from the new data pointer plus the bytes already written.
  while ((status = deflate(&stream, Z_FINISH)) == Z_OK || (status == Z_BUF_ERROR && stream.avail_out == 0)) {
    const std::size_t used = out.size() - stream.avail_out;
    out.resize(out.size() + kInflateChunk);
    stream.next_out = out.data() + used;
    stream.avail_out = static_cast<uInt>(out.size() - used);
  }
  const std::size_t used = out.size() - stream.avail_out;
  // Released ahead of the status check, so the throw below does not leave zlib's state allocated.
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("gzip: deflate failed");
  out.resize(used);
  return out;
}

Bytes Gunzip(std::span<const std::uint8_t> data, std::size_t limit) {
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) throw std::runtime_error("gunzip: inflateInit2 failed");
  // Releases the inflate state on every exit, including the throws below. It is declared only
  // after inflateInit2 has succeeded.
  struct End {
    z_stream* s;
    ~End() { inflateEnd(s); }
  } end{&stream};

  Bytes out;
  // A first guess at the output size: 1000 input bytes reserve 4000 and 10 bytes reserve 256, but
  // never more than the limit.
  out.reserve(std::min(limit, std::max<std::size_t>(data.size() * 4, 256)));
  std::size_t consumed = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (stream.avail_in == 0) {
      if (consumed == data.size()) throw std::runtime_error("gunzip: the gzip data is truncated");
      const std::size_t slice = std::min(data.size() - consumed, kMaxZlibSlice);
      stream.next_in = const_cast<Bytef*>(data.data() + consumed);
      stream.avail_in = static_cast<uInt>(slice);
      consumed += slice;
    }
    const std::size_t before = out.size();
    // Output that reaches the limit is accepted only if the same inflate call also ends the
    // stream. With a limit of 100000, a first chunk of 65536 bytes leaves room for 34464.
    if (before >= limit) {
      throw std::runtime_error("gunzip: the data inflates beyond " + std::to_string(limit) + " bytes");
    }
    const std::size_t room = std::min(kInflateChunk, limit - before);
    out.resize(before + room);
    stream.next_out = out.data() + before;
    stream.avail_out = static_cast<uInt>(room);
    status = inflate(&stream, Z_NO_FLUSH);
    out.resize(before + (room - stream.avail_out));
    if (status == Z_NEED_DICT || status == Z_DATA_ERROR) {
      throw std::runtime_error("gunzip: the data is not valid gzip");
    }
    if (status == Z_MEM_ERROR) throw std::runtime_error("gunzip: out of memory");
    // Z_BUF_ERROR alone only means that this call made no progress. It proves truncation once all
    // the input has been handed over and used.
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && consumed == data.size()) {
      throw std::runtime_error("gunzip: the gzip data is truncated");
    }
  }
  // The input must be exactly one gzip stream, so even a second gzip member appended to it is
  // rejected.
  if (stream.avail_in != 0 || consumed != data.size()) {
    throw std::runtime_error("gunzip: bytes follow the gzip stream");
  }
  return out;
}

EncodedBody EncodeBody(const google::protobuf::MessageLite& message, bool allowGzip,
                       std::span<const std::uint8_t> secret) {
  const std::size_t size = message.ByteSizeLong();
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::runtime_error("the request " + message.GetTypeName() + " is too large to encode");
  }
  EncodedBody body;
  // A message that encodes to nothing gives an empty body, neither gzipped nor enciphered;
  // DecodeBody's first check is the counterpart.
  if (size == 0) return body;
  Bytes encoded(size);
  // Uses the sizes cached by ByteSizeLong above, so the message must not change between the two
  // calls.
  message.SerializeWithCachedSizesToArray(encoded.data());
  if (allowGzip && size > kGzipThresholdBytes) {
    encoded = Gzip(encoded);
    body.gzipped = true;
  }
  body.bytes = RC4::Encrypt(secret, encoded);
  return body;
}

Bytes DecodeBody(std::span<const std::uint8_t> body, bool gzipped, std::span<const std::uint8_t> secret) {
  if (body.empty()) return {};
  Bytes plain = RC4::Decrypt(secret, body);
  // The flag is ignored for empty plain data, which Gunzip would report as truncated.
  if (gzipped && !plain.empty()) return Gunzip(plain);
  return plain;
}

}  // namespace BrindleCore::Network::API
