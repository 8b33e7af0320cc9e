// The byte pipeline of request and answer bodies: protobuf encoding, gzip above the size
// threshold, RC4 under the API secret, and the way back. Shared by the HTTP transport and
// the push channel. No shared state (each thread keeps its own compressor); any thread.
#pragma once

#include <google/protobuf/message_lite.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace BrindleCore::Network::API {

using Bytes = std::vector<std::uint8_t>;

// A body is compressed only when its encoding is longer than this (1025 bytes or more).
inline constexpr std::size_t kGzipThresholdBytes = 1024;
// The most a compressed body from outside may inflate to.
inline constexpr std::size_t kMaxInflatedBytes = std::size_t{64} << 20;

// `data` in the gzip format (RFC 1952) at zlib's default compression level. Each thread
// keeps one compressor for its calls.
// Throws std::runtime_error when zlib fails (out of memory).
Bytes Gzip(std::span<const std::uint8_t> data);

// The bytes of one complete gzip stream. Throws std::runtime_error for data that is not
// gzip, is truncated or corrupt, carries bytes after the stream, or inflates beyond `limit`.
Bytes Gunzip(std::span<const std::uint8_t> data, std::size_t limit = kMaxInflatedBytes);

// Whether EncodeBody compresses an encoding of `size` bytes.
constexpr bool CompressesEncoding(std::size_t size, bool allowGzip) {
  return allowGzip && size > kGzipThresholdBytes;
}

// The encoding of `message`, as EncodeBody makes it before compressing.
// Throws std::runtime_error when the message cannot be encoded (over 2 GiB).
std::string EncodeMessage(const google::protobuf::MessageLite& message);

struct EncodedBody {
  Bytes bytes;           // what goes on the wire; empty for an all-default message
  bool gzipped = false;  // the encoding was compressed before it was enciphered
};

// Encodes `message`; when `allowGzip` is set and the encoding is longer than
// kGzipThresholdBytes, compresses it; then enciphers it with RC4 under `secret` (a fresh
// key schedule). An empty encoding stays empty and is not enciphered.
// Throws std::runtime_error when the message cannot be encoded (over 2 GiB) and
// std::out_of_range for an empty `secret` when there are bytes to encipher.
EncodedBody EncodeBody(const google::protobuf::MessageLite& message, bool allowGzip,
                       std::span<const std::uint8_t> secret);
// The same for a message encoded already: `encoding` is the message's encoding.
EncodedBody EncodeBody(std::span<const std::uint8_t> encoding, bool allowGzip,
                       std::span<const std::uint8_t> secret);

// The way back: empty stays empty; otherwise RC4 under `secret`, then, when `gzipped` and
// the deciphered bytes are not empty, Gunzip.
// Throws as Gunzip does, and std::out_of_range for an empty `secret` with a non-empty body.
Bytes DecodeBody(std::span<const std::uint8_t> body, bool gzipped, std::span<const std::uint8_t> secret);

}  // namespace BrindleCore::Network::API
