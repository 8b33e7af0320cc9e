/*
 * Compresses and expands whole gzip streams in memory with zlib. Gzip makes one deflate call into
 * a buffer sized for the worst case and throws when zlib fails. Gunzip cannot know the final size,
 * so it inflates chunk by chunk up to a limit and reports bad input through its result and error
 * text, leaving out empty.
 */
#include "tools/Gzip.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace tools {

std::string Gzip(std::string_view bytes) {
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("gzip: cannot start zlib");
  }
  // deflateBound gives the most this input can need, which lets the single Z_FINISH call below
  // reach Z_STREAM_END.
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

bool Gunzip(std::string_view compressed, std::string& out, std::string& error, std::size_t limit) {
  out.clear();
  // zlib counts its input in a uInt, so a longer body would be cut short by the cast below.
  if (compressed.size() > UINT32_MAX) {
    error = "gunzip: body too large";
    return false;
  }
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer, nothing else.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
    error = "gunzip: cannot start zlib";
    return false;
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  char chunk[64 * 1024];
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof(chunk);
    status = inflate(&stream, Z_NO_FLUSH);
    // Each pass offers an empty chunk, so Z_BUF_ERROR, no progress possible, means that the input
    // has run out.
    if (status != Z_OK && status != Z_STREAM_END) {
      error = status == Z_BUF_ERROR ? "gunzip: the data ends before the gzip stream does"
                                    : std::string("gunzip: not valid gzip data (") +
                                          (stream.msg != nullptr ? stream.msg : "zlib error") + ")";
      inflateEnd(&stream);
      out.clear();
      return false;
    }
    const std::size_t produced = sizeof(chunk) - stream.avail_out;
    // Tested before the append, so out never grows past limit; a total equal to limit is accepted.
    if (out.size() + produced > limit) {
      inflateEnd(&stream);
      out.clear();
      error = "gunzip: the data inflates to more than " + std::to_string(limit) + " bytes";
      return false;
    }
    out.append(chunk, produced);
  }
  // The loop stops at the first stream end, so a second gzip member counts as trailing bytes too.
  const bool trailing = stream.avail_in != 0;
  inflateEnd(&stream);
  if (trailing) {
    out.clear();
    error = "gunzip: bytes follow the end of the gzip stream";
    return false;
  }
  return true;
}

}  // namespace tools
