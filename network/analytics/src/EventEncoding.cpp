#include "EventEncoding.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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

namespace {

// Reads a varint at `at`; null when it breaks off or runs past ten bytes.
const char* ReadVarint(const char* at, const char* end, std::uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64 && at != end; shift += 7) {
    const auto byte = static_cast<std::uint8_t>(*at++);
    value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if (byte < 0x80) return at;
  }
  return nullptr;
}

// Reads the key `key` of a length-delimited field and its length at `at`; the contents'
// start, or null when the key differs or the contents run past `end`.
const char* ReadFieldHead(const char* at, const char* end, char key, std::size_t& length) {
  if (at == end || *at != key) return nullptr;
  std::uint64_t value = 0;
  at = ReadVarint(at + 1, end, value);
  if (at == nullptr || value > static_cast<std::uint64_t>(end - at)) return nullptr;
  length = static_cast<std::size_t>(value);
  return at;
}

constexpr char kCommonKey = 0x0a;            // BiEvent.common = 1
constexpr char kSequenceKey[] = {'\xe0', '\x03'};  // Common.sequence = 60, varint

}  // namespace

bool IsBareEvent(std::string_view encodedEvent) {
  const char* at = encodedEvent.data();
  const char* const end = at + encodedEvent.size();
  std::size_t length = 0;
  if (const char* type = ReadFieldHead(at, end, kPayloadTypeKey, length)) {
    if (length == 0) return false;
    for (const char* c = type; c != type + length; ++c) {
      if (static_cast<std::uint8_t>(*c) >= 0x80) return false;
    }
    at = type + length;
  }
  if (at == end) return true;
  const char* payload = ReadFieldHead(at, end, kPayloadKey, length);
  return payload != nullptr && length > 0 && payload + length == end;
}

void AppendHeadedBatchElement(std::string& out, std::string_view headerHead, std::uint64_t sequence,
                              std::string_view headerTail, std::string_view bareEvent) {
  const std::size_t sequenceSize = sequence == 0 ? 0 : sizeof kSequenceKey + VarintSize(sequence);
  const std::size_t headerSize = headerHead.size() + sequenceSize + headerTail.size();
  // BiEvent.common is encoded even when empty, as a set message field is.
  const std::size_t eventSize = 1 + VarintSize(headerSize) + headerSize + bareEvent.size();
  const std::size_t start = out.size();
  out.resize(start + 1 + VarintSize(eventSize) + eventSize);
  char* at = WriteFieldHead(out.data() + start, kBatchEventsKey, eventSize);
  at = WriteFieldHead(at, kCommonKey, headerSize);
  at = std::copy(headerHead.begin(), headerHead.end(), at);
  if (sequence != 0) {
    at = std::copy(std::begin(kSequenceKey), std::end(kSequenceKey), at);
    at = WriteVarint(at, sequence);
  }
  at = std::copy(headerTail.begin(), headerTail.end(), at);
  std::copy(bareEvent.begin(), bareEvent.end(), at);
}

std::optional<std::vector<std::string_view>> BatchElements(std::string_view batch) {
  std::vector<std::string_view> elements;
  const char* at = batch.data();
  const char* const end = at + batch.size();
  while (at != end) {
    std::size_t length = 0;
    const char* element = ReadFieldHead(at, end, kBatchEventsKey, length);
    if (element == nullptr) return std::nullopt;
    elements.emplace_back(element, length);
    at = element + length;
  }
  return elements;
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
