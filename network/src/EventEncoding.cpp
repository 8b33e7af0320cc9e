#include "EventEncoding.h"

#include <cstring>

namespace BrindleCore::Network::BI::internal {
namespace {

// Field keys: (number << 3) | 2, length-delimited.
constexpr char kBatchEventsKey = 0x0a;  // CSendEvents.bi_events = 1
constexpr char kPayloadTypeKey = 0x12;  // BiEvent.payload_type = 2
constexpr char kPayloadKey = 0x1a;      // BiEvent.payload = 3
constexpr char kSentAtKey = 0x10;       // CSendEvents.sent_at = 2, varint

constexpr std::size_t kMaxVarint = 10;

std::size_t VarintSize(std::uint64_t value) {
  std::size_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

char* WriteVarint(char* at, std::uint64_t value) {
  while (value >= 0x80) {
    *at++ = static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  *at++ = static_cast<char>(value);
  return at;
}

// A length-delimited field's key and length: its size, and writing them.
std::size_t FieldHeadSize(std::size_t length) { return length == 0 ? 0 : 1 + VarintSize(length); }

char* WriteFieldHead(char* at, char key, std::size_t length) {
  *at++ = key;
  return WriteVarint(at, length);
}

char* WriteField(char* at, char key, std::string_view value) {
  if (value.empty()) return at;
  at = WriteFieldHead(at, key, value.size());
  value.copy(at, value.size());
  return at + value.size();
}

}  // namespace

// At most one allocation, of the exact size, written in place: queueing runs on every
// sender's thread.
void EncodeEvent(std::string& out, std::string_view payloadType, std::string_view payload) {
  out.clear();
  // Both fields present and shorter than 128 bytes, as nearly every event is: two one-byte
  // lengths, a fixed layout.
  if (payloadType.size() - 1 < 0x7f && payload.size() - 1 < 0x7f) {
    const std::size_t typeSize = payloadType.size();
    out.resize(typeSize + payload.size() + 4);
    char* at = out.data();
    at[0] = kPayloadTypeKey;
    at[1] = static_cast<char>(typeSize);
    std::memcpy(at + 2, payloadType.data(), typeSize);
    at += 2 + typeSize;
    at[0] = kPayloadKey;
    at[1] = static_cast<char>(payload.size());
    std::memcpy(at + 2, payload.data(), payload.size());
    return;
  }
  out.resize(FieldHeadSize(payloadType.size()) + payloadType.size() + FieldHeadSize(payload.size()) +
             payload.size());
  char* at = WriteField(out.data(), kPayloadTypeKey, payloadType);
  WriteField(at, kPayloadKey, payload);
}

void EncodeEvent(std::string& out, std::string_view payloadType, const google::protobuf::Message& payload) {
  const std::size_t size = payload.ByteSizeLong();
  out.clear();
  out.resize(FieldHeadSize(payloadType.size()) + payloadType.size() + FieldHeadSize(size) + size);
  char* at = WriteField(out.data(), kPayloadTypeKey, payloadType);
  if (size > 0) {
    at = WriteFieldHead(at, kPayloadKey, size);
    payload.SerializeWithCachedSizesToArray(reinterpret_cast<std::uint8_t*>(at));
  }
}

void AppendBatchElement(std::string& out, std::string_view encodedEvent) {
  char head[1 + kMaxVarint];
  const char* end = WriteFieldHead(head, kBatchEventsKey, encodedEvent.size());
  out.append(head, static_cast<std::size_t>(end - head));
  out.append(encodedEvent);
}

std::string EncodeWithSentAt(std::string_view batch, std::uint64_t sentAt) {
  std::string out;
  out.reserve(batch.size() + 1 + kMaxVarint);
  out.append(batch);
  // Field 2 comes after every element of field 1, where libprotobuf writes it.
  if (sentAt != 0) {
    char tail[1 + kMaxVarint];
    tail[0] = kSentAtKey;
    const char* end = WriteVarint(tail + 1, sentAt);
    out.append(tail, static_cast<std::size_t>(end - tail));
  }
  return out;
}

}  // namespace BrindleCore::Network::BI::internal
