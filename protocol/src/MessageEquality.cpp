/*
 * Compares and hashes protobuf messages by their deterministic wire encoding, so the in-memory
 * order of map entries plays no part. Equality first tries the cheap checks (same object,
 * descriptor, size) and encodes both messages only when those settle nothing; the hash covers the
 * same bytes plus the type name.
 */
#include "protocol/MessageEquality.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <functional>
#include <string>
#include <string_view>

namespace BrindleCore::Network::API::Protocol {
namespace {

// The deterministic encoding of `message`, whose ByteSizeLong() the caller has just taken
// as `size` (so the cached sizes the writer relies on are current).
std::string DeterministicBytes(const google::protobuf::Message& message, size_t size) {
  std::string bytes(size, '\0');
  google::protobuf::io::ArrayOutputStream array(bytes.data(), static_cast<int>(bytes.size()));
  google::protobuf::io::CodedOutputStream coded(&array);
  coded.SetSerializationDeterministic(true);
  message.SerializeWithCachedSizes(&coded);
  return bytes;
}

std::string DeterministicBytes(const google::protobuf::Message& message) {
  return DeterministicBytes(message, message.ByteSizeLong());
}

}  // namespace

bool Equals(const google::protobuf::Message& a, const google::protobuf::Message& b) {
  if (&a == &b) {
    return true;
  }
  if (a.GetDescriptor() != b.GetDescriptor()) {
    return false;
  }
  // ByteSizeLong() also refreshes the cached sizes the encoder writes from, so neither message may
  // change between here and the comparison below.
  const size_t sizeA = a.ByteSizeLong();
  const size_t sizeB = b.ByteSizeLong();
  if (sizeA != sizeB) {
    return false;
  }
  return DeterministicBytes(a, sizeA) == DeterministicBytes(b, sizeB);
}

std::size_t GetHashCode(const google::protobuf::Message& message) {
  const std::size_t typeHash = std::hash<std::string_view>()(message.GetDescriptor()->full_name());
  const std::size_t contentHash = std::hash<std::string>()(DeterministicBytes(message));
  // Mixing in the type keeps empty messages of different types, whose content hashes are equal,
  // from sharing a hash as a rule.
  return typeHash ^ (contentHash + 0x9e3779b97f4a7c15ULL + (typeHash << 6) + (typeHash >> 2));
}

}  // namespace BrindleCore::Network::API::Protocol
