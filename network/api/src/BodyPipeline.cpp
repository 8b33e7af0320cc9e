/*
 * Turns protobuf messages into request bodies, and answer bodies back into plain bytes. On the way
 * out a message is serialised, gzipped when CompressesEncoding agrees, then enciphered with RC4;
 * on the way in the cipher comes off first and the gzip layer second. The gzipped flag travels
 * beside the bytes, because the enciphered body gives no sign of it. Empty input stays empty in
 * both directions. The deflate stream is the only state kept between calls, one per thread.
 */
#include "network/BodyPipeline.h"

#include "core/RC4.h"

#include <zlib.h>

#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace BrindleCore::Network::API {
namespace {

// Given to inflateInit2, the extra 16 admits the gzip format alone, so a raw deflate or
// zlib-wrapped body ends as a data error.
constexpr int kGzipWindowBits = 15 + 16;  // zlib: a gzip wrapper around deflate
constexpr std::size_t kInflateChunk = 64 * 1024;

// zlib counts in uInt; larger inputs go in slices of this size.
constexpr std::size_t kMaxZlibSlice = std::numeric_limits<uInt>::max();

// One deflate stream per thread, reset for each body: zlib's state (about 256 KiB of
// window and hash tables) is set up once per thread instead of once per request. A reset
// stream compresses exactly as a fresh one does.
class DeflateStream {
 public:
  DeflateStream() = default;
  // zlib's internal state points back at the z_stream it was set up with, so a copied stream would
  // be unusable and would also be freed twice.
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
  ~DeflateStream() {
    if (ready_) deflateEnd(&stream_);
  }

  // The stream, ready for a new body; null when zlib could not set it up.
  z_stream* Start() {
    if (!ready_) {
      stream_ = z_stream{};
      if (deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) !=
          Z_OK) {
        return nullptr;
      }
      // Set only after a successful set-up, so deflateEnd is never called on a stream that zlib
      // did not initialise.
      ready_ = true;
    } else if (deflateReset(&stream_) != Z_OK) {
      return nullptr;
    }
    return &stream_;
  }
  // After a failure the stream is set up afresh next time.
  void Discard() {
    if (ready_) deflateEnd(&stream_);
    ready_ = false;
  }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

}  // namespace

// The caller gets a complete gzip stream even for empty data. Each failure path discards the
// thread's stream first, so the next call on this thread starts from a fresh one.
Bytes Gzip(std::span<const std::uint8_t> data) {
  if (data.size() > kMaxZlibSlice) throw std::runtime_error("gzip: the data is too large");
  thread_local DeflateStream deflater;
  z_stream* stream = deflater.Start();
  if (stream == nullptr) {
    deflater.Discard();
    throw std::runtime_error("gzip: deflateInit2 failed");
  }
  // deflateBound is enough for one Z_FINISH call; the loop only guards against zlib
  // asking for more anyway. Written into uninitialised memory, then copied out at its
  // compressed length.
  std::size_t capacity = deflateBound(stream, static_cast<uLong>(data.size()));
  auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
  // The cast only satisfies zlib's non-const field; deflate reads the input and does not write to
  // it.
  stream->next_in = const_cast<Bytef*>(data.data());
  stream->avail_in = static_cast<uInt>(data.size());
  stream->next_out = buffer.get();
  stream->avail_out = static_cast<uInt>(capacity);
  int status = Z_OK;
  while ((status = deflate(stream, Z_FINISH)) == Z_OK || (status == Z_BUF_ERROR && stream->avail_out == 0)) {
    const std::size_t used = capacity - stream->avail_out;
    const std::size_t grown = capacity + kInflateChunk;
    auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(grown);
    // Only the bytes already written move over. With a capacity of 100 and avail_out at 0, used is
    // 100, the new buffer holds 65,636 and deflate goes on at offset 100.
    std::memcpy(larger.get(), buffer.get(), used);
    buffer = std::move(larger);
    capacity = grown;
    stream->next_out = buffer.get() + used;
    stream->avail_out = static_cast<uInt>(capacity - used);
  }
  const std::size_t used = capacity - stream->avail_out;
  if (status != Z_STREAM_END) {
    deflater.Discard();
    throw std::runtime_error("gzip: deflate failed");
  }
  return Bytes(buffer.get(), buffer.get() + used);
}

// Inflates one gzip stream piece by piece, so the limit is enforced while the output grows and not
// after a small input has already filled memory. Empty input counts as truncated.
Bytes Gunzip(std::span<const std::uint8_t> data, std::size_t limit) {
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) throw std::runtime_error("gunzip: inflateInit2 failed");
  // Frees the inflate state on every way out, including the throws below and a failed allocation.
  struct End {
    z_stream* s;
    ~End() { inflateEnd(s); }
  } end{&stream};

  Bytes out;
  // A first guess at the size, never above the limit: 10 input bytes reserve 256, 100,000 reserve
  // 400,000.
  out.reserve(std::min(limit, std::max<std::size_t>(data.size() * 4, 256)));
  std::size_t consumed = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (stream.avail_in == 0) {
      if (consumed == data.size()) throw std::runtime_error("gunzip: the gzip data is truncated");
      const std::size_t slice = std::min(data.size() - consumed, kMaxZlibSlice);
      stream.next_in = const_cast<Bytef*>(data.data() + consumed);
      stream.avail_in = static_cast<uInt>(slice);
      // Counts the bytes handed to zlib, not those it has used; the unused part is still in
      // avail_in, which is why the checks below look at both.
      consumed += slice;
    }
    const std::size_t before = out.size();
    if (before >= limit) {
      throw std::runtime_error("gunzip: the data inflates beyond " + std::to_string(limit) + " bytes");
    }
    // With a limit of 100,000 the first pass offers 65,536 bytes and the second at most 34,464, so
    // the output cannot pass the limit.
    const std::size_t room = std::min(kInflateChunk, limit - before);
    out.resize(before + room);
    stream.next_out = out.data() + before;
    stream.avail_out = static_cast<uInt>(room);
    status = inflate(&stream, Z_NO_FLUSH);
    // Cuts off the part inflate left unwritten, so out.size() is the true output length when the
    // next pass starts.
    out.resize(before + (room - stream.avail_out));
    if (status == Z_NEED_DICT || status == Z_DATA_ERROR) {
      throw std::runtime_error("gunzip: the data is not valid gzip");
    }
    if (status == Z_MEM_ERROR) throw std::runtime_error("gunzip: out of memory");
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && consumed == data.size()) {
      throw std::runtime_error("gunzip: the gzip data is truncated");
    }
  }
  // inflate stops at the end of the first gzip member, so a second member or any padding after it
  // is refused here.
  if (stream.avail_in != 0 || consumed != data.size()) {
    throw std::runtime_error("gunzip: bytes follow the gzip stream");
  }
  return out;
}

std::string EncodeMessage(const google::protobuf::MessageLite& message) {
  const std::size_t size = message.ByteSizeLong();
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::runtime_error("the request " + message.GetTypeName() + " is too large to encode");
  }
  std::string encoding(size, '\0');
  // Writes with the sizes that ByteSizeLong cached above, so that call must come first and the
  // message must not change in between.
  message.SerializeWithCachedSizesToArray(reinterpret_cast<std::uint8_t*>(encoding.data()));
  return encoding;
}

// Compression has to come before the cipher, since enciphered bytes hardly compress.
// APIManager::send asks CompressesEncoding the same question beforehand to set the x-gzip header,
// so both must be given the same size and flag.
EncodedBody EncodeBody(std::span<const std::uint8_t> encoding, bool allowGzip,
                       std::span<const std::uint8_t> secret) {
  EncodedBody body;
  if (encoding.empty()) return body;
  if (CompressesEncoding(encoding.size(), allowGzip)) {
    body.bytes = RC4::Encrypt(secret, Gzip(encoding));
    body.gzipped = true;
  } else {
    body.bytes = RC4::Encrypt(secret, encoding);
  }
  return body;
}

EncodedBody EncodeBody(const google::protobuf::MessageLite& message, bool allowGzip,
                       std::span<const std::uint8_t> secret) {
  const std::string encoding = EncodeMessage(message);
  return EncodeBody(std::span(reinterpret_cast<const std::uint8_t*>(encoding.data()), encoding.size()), allowGzip,
                    secret);
}

Bytes DecodeBody(std::span<const std::uint8_t> body, bool gzipped, std::span<const std::uint8_t> secret) {
  if (body.empty()) return {};
  Bytes plain = RC4::Decrypt(secret, body);
  // An empty plain text skips Gunzip, which would report it as truncated.
  if (gzipped && !plain.empty()) return Gunzip(plain);
  return plain;
}

}  // namespace BrindleCore::Network::API
