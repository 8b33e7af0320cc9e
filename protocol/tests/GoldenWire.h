// Test helper: tables of golden wire encodings for the protocol messages, each checked
// against the generated code and against protoc's own decoder (ProtocDecode.h).
// Test-only; any thread.
#pragma once

#include <google/protobuf/message.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace protocoltest {

using Builder = std::function<std::unique_ptr<google::protobuf::Message>()>;

// A message built with the generated API, its encoding as hex pairs ("0a 01 61") and
// protoc's whole text output for that encoding.
struct GoldenCase {
  std::string name;
  Builder build;
  std::string hex;
  std::string decoded;
};

// Bytes from the wire that the generated parser has to keep, merge or replace: `input` is
// parsed into a new message of the prototype's type, which must re-encode as `reencoded`;
// `decoded` is protoc's text for the re-encoded bytes. (protoc is no judge of the input
// itself: its reflection parser keeps map entries with a repeated key.)
struct ReadCase {
  std::string name;
  Builder prototype;
  std::string input;
  std::string reencoded;
  std::string decoded;
};

// A builder that fills a new T with `fill(T&)`.
template <class T, class Fill>
Builder With(Fill fill) {
  return [fill] {
    auto message = std::make_unique<T>();
    fill(*message);
    return std::unique_ptr<google::protobuf::Message>(std::move(message));
  };
}

// A builder of a new T with every field at its default.
template <class T>
Builder Empty() {
  return [] { return std::unique_ptr<google::protobuf::Message>(std::make_unique<T>()); };
}

// "0a 01 61" -> the three bytes; spaces are ignored. REQUIRES: lower-case hex pairs.
std::string FromHex(std::string_view hex);
// The inverse of FromHex, pairs separated by one space.
std::string ToHex(std::string_view bytes);

// For each case: the built message encodes to exactly the golden bytes (deterministically,
// map entries in key order, so several entries have one golden form) and reports their
// size; the bytes parse back to an equal message (unknown fields included) that re-encodes
// to the same bytes; protoc --decode prints `decoded` for them.
void ExpectGolden(const std::vector<GoldenCase>& cases);

// For each case: `input` parses, re-encodes to `reencoded`, and protoc --decode prints
// `decoded` for the re-encoded bytes.
void ExpectRead(const std::vector<ReadCase>& cases);

}  // namespace protocoltest
