// The Socket.IO v5 / Engine.IO v4 framing used by the push channel: argument values with
// byte attachments, packet encoding into one text frame plus binary frames, and a decoder
// that reassembles binary packets from the frames that follow them. Pure functions and
// values; any thread (a decoder belongs to one connection and one thread at a time).
#pragma once

#include "engine/Status.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

using SocketIoBytes = std::vector<std::uint8_t>;

// One JSON value of an event or acknowledgement, where a byte string may stand anywhere a
// value may (it travels as a separate binary frame). Objects keep their member order.
class SocketIoValue {
 public:
  enum class Kind { Null, Bool, Integer, Double, String, Binary, Array, Object };
  using Array = std::vector<SocketIoValue>;
  using Object = std::vector<std::pair<std::string, SocketIoValue>>;

  SocketIoValue() = default;
  SocketIoValue(std::nullptr_t) {}
  SocketIoValue(bool value) : value_(value) {}
  SocketIoValue(int value) : value_(static_cast<std::int64_t>(value)) {}
  SocketIoValue(std::int64_t value) : value_(value) {}
  SocketIoValue(double value) : value_(value) {}
  SocketIoValue(std::string value) : value_(std::move(value)) {}
  SocketIoValue(std::string_view value) : value_(std::string(value)) {}
  SocketIoValue(const char* value) : value_(std::string(value)) {}
  SocketIoValue(SocketIoBytes value) : value_(std::move(value)) {}
  SocketIoValue(Array value) : value_(std::move(value)) {}
  SocketIoValue(Object value) : value_(std::move(value)) {}

  Kind GetKind() const { return static_cast<Kind>(value_.index()); }
  bool IsNull() const { return GetKind() == Kind::Null; }
  bool IsBool() const { return GetKind() == Kind::Bool; }
  bool IsNumber() const { return GetKind() == Kind::Integer || GetKind() == Kind::Double; }
  bool IsString() const { return GetKind() == Kind::String; }
  bool IsBinary() const { return GetKind() == Kind::Binary; }
  bool IsArray() const { return GetKind() == Kind::Array; }
  bool IsObject() const { return GetKind() == Kind::Object; }

  // Typed access. REQUIRES: the value is of that kind (std::bad_variant_access otherwise).
  bool AsBool() const { return std::get<bool>(value_); }
  std::int64_t AsInteger() const { return std::get<std::int64_t>(value_); }
  // An integer or a double as double.
  double AsDouble() const;
  const std::string& AsString() const { return std::get<std::string>(value_); }
  const SocketIoBytes& AsBinary() const { return std::get<SocketIoBytes>(value_); }
  const Array& AsArray() const { return std::get<Array>(value_); }
  const Object& AsObject() const { return std::get<Object>(value_); }
  Array& AsArray() { return std::get<Array>(value_); }
  Object& AsObject() { return std::get<Object>(value_); }

  // The value as text: a string as it is, a number in shortest decimal form ("16", "2.5"),
  // "true"/"false", "null"; arrays and objects as compact JSON (binaries as placeholders).
  std::string ToText() const;

  // Member `name` of an object, or nullptr (also for other kinds).
  const SocketIoValue* Find(std::string_view name) const;

  bool operator==(const SocketIoValue& other) const = default;

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, SocketIoBytes, Array, Object>
      value_;
};

using SocketIoArgs = std::vector<SocketIoValue>;

// Engine.IO v4 packet types: the first character of a text frame.
enum class EngineIoPacketType : char {
  Open = '0',
  Close = '1',
  Ping = '2',
  Pong = '3',
  Message = '4',
  Upgrade = '5',
  Noop = '6',
};

// The Engine.IO open packet's data ("0{...}").
struct EngineIoOpen {
  std::string sid;
  std::int64_t pingInterval = 25000;  // milliseconds
  std::int64_t pingTimeout = 20000;   // milliseconds
  std::int64_t maxPayload = 1000000;  // bytes
};

// Parses the JSON after the '0' of an open packet. nullopt when it is not an object, the
// sid is missing or empty, or an interval is missing, not a positive integer, or above
// ten minutes; a missing maxPayload keeps the default.
std::optional<EngineIoOpen> ParseEngineIoOpen(std::string_view json);
// The whole open packet, "0{"sid":...,"upgrades":[],...}".
std::string EncodeEngineIoOpen(const EngineIoOpen& open);

// Socket.IO v5 packet types: the first character after the Engine.IO '4'.
enum class SocketIoPacketType : char {
  Connect = '0',
  Disconnect = '1',
  Event = '2',
  Ack = '3',
  ConnectError = '4',
  BinaryEvent = '5',
  BinaryAck = '6',
};

struct SocketIoPacket {
  SocketIoPacketType type = SocketIoPacketType::Event;
  std::string nsp = "/";
  // Event with an acknowledgement request, or the acknowledgement's id.
  std::optional<std::uint64_t> id;
  // Event: [name, args...]; Ack: [args...]; Connect: an object or null;
  // ConnectError: an object ({"message":...}) or a string; Disconnect: null.
  // Binary packets hold their attachments in place, as Binary values.
  SocketIoValue data;
};

// One packet on the wire: an Engine.IO message text frame followed by binary frames.
struct SocketIoFrames {
  std::string text;
  std::vector<SocketIoBytes> binaries;
};

// Encodes `packet` as "4" + the Socket.IO packet. Binary values inside `data` are moved
// into `binaries` (depth first, in order) and replaced by {"_placeholder":true,"num":n};
// an Event or Ack that holds any becomes a BinaryEvent or BinaryAck with the count
// ("451-..."), and a BinaryEvent or BinaryAck without any is sent as a plain one.
SocketIoFrames EncodeSocketIoPacket(const SocketIoPacket& packet);

// Convenience forms of the two packets the channel sends most.
SocketIoFrames EncodeSocketIoEvent(std::string_view name, const SocketIoArgs& args,
                                   std::optional<std::uint64_t> ackId = std::nullopt);
SocketIoFrames EncodeSocketIoAck(std::uint64_t ackId, const SocketIoArgs& args);

struct SocketIoDecodeLimits {
  std::size_t maxAttachments = 16;  // at most 64 are ever accepted
  int maxDepth = 32;
};

// Reassembles Socket.IO packets from the frames of one connection: feed the Socket.IO part
// of each Engine.IO message text frame (after its '4') to FeedText and each binary frame to
// FeedBinary. A binary packet completes once all its attachments have arrived; its
// placeholders are then replaced by the bytes.
class SocketIoDecoder {
 public:
  // What a frame completed: a packet; nullopt while a binary packet waits for more frames;
  // or a failure (std::errc::invalid_argument) saying what was wrong, without the packet
  // text.
  using Result = StatusOr<std::optional<SocketIoPacket>>;

  explicit SocketIoDecoder(SocketIoDecodeLimits limits = {}) : limits_(limits) {}

  // A text packet. Errors: unknown type, malformed namespace, id or attachment count, too
  // many attachments, malformed JSON or JSON too deeply nested, data of the wrong shape for
  // the type (an event without a name), placeholders that do not match the count (each
  // announced attachment is placed exactly once; reported once all have arrived), and a
  // text packet arriving while binary frames of an earlier one are still awaited (that
  // earlier packet is dropped; this one is decoded).
  Result FeedText(std::string_view text);
  // A binary frame. Error when no binary packet is awaiting attachments.
  Result FeedBinary(SocketIoBytes bytes);
  // True while a binary packet waits for more frames.
  bool AwaitingBinary() const { return pending_.has_value(); }
  // Drops a partly received binary packet (on a new connection).
  void Reset();

 private:
  Result Complete();

  SocketIoDecodeLimits limits_;
  std::optional<SocketIoPacket> pending_;
  std::size_t expected_ = 0;
  std::vector<SocketIoBytes> received_;
};

}  // namespace engine
