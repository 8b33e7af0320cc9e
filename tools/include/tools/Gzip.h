// gzip for the developer tools and the local servers: one complete RFC 1952 stream each
// way, written on zlib apart from the client's own pipeline, so that the tools check the
// client against an independent implementation. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tools {

// One complete gzip stream (default level) of `bytes`. Throws std::runtime_error when zlib
// fails.
std::string Gzip(std::string_view bytes);

// Inflates one complete gzip stream. Returns false and sets `error` for data that is not
// gzip, is truncated, carries bytes after the stream, or inflates beyond `limit` bytes.
[[nodiscard]] bool Gunzip(std::string_view compressed, std::string& out, std::string& error,
                          std::size_t limit = std::size_t{256} << 20);

}  // namespace tools
