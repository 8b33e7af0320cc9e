// The server's side of the body pipeline: a request body is RC4 under the secret, then
// gunzip when marked; an answer is the encoded message, gzip when asked for and long
// enough, then RC4. Stateless; any thread.
#pragma once

#include <google/protobuf/message.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace tools::internal {

// Answers longer than this many bytes are compressed when the client accepts gzip.
inline constexpr std::size_t kGzipThreshold = 1024;

// Deciphers `body` under `secret` and inflates it when `gzipped`. Returns false with
// `error` set for data that is not gzip or inflates beyond `limit` bytes.
[[nodiscard]] bool DecodeRequestBody(std::string_view body, std::string_view secret, bool gzipped,
                                     std::size_t limit, std::string& out, std::string& error);

// The RC4 transform of `bytes` under `secret` (empty bytes stay empty).
std::string Cipher(std::string_view bytes, std::string_view secret);

struct EncodedAnswer {
  std::string body;
  bool gzipped = false;
};

// `message` encoded, compressed when `acceptGzip` and the encoding is longer than
// kGzipThreshold, then enciphered.
EncodedAnswer EncodeAnswer(const google::protobuf::Message& message, std::string_view secret,
                           bool acceptGzip);

// A body that deciphers under `secret` to bytes that are no valid encoding of any message
// (a length-delimited field whose length runs past the end).
std::string CorruptBody(std::string_view secret);

}  // namespace tools::internal
