/*
 * Translates between Socket.IO packets and the frames that carry them. Encoding writes a packet's
 * data as JSON, puts byte values into separate binary frames and leaves numbered placeholders in
 * the text. Decoding goes the other way: FeedText reads the header and JSON and either finishes at
 * once or holds the packet until FeedBinary has supplied the announced attachments, which Complete
 * moves into the placeholders. A decoder therefore keeps state between calls and needs the frames
 * in the order they were sent. The Engine.IO open handshake is parsed and written here too.
 */
#include "engine/SocketIoPacket.h"

#include <boost/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace engine {
namespace {

namespace json = boost::json;

constexpr std::size_t kMaxNamespaceLength = 256;
constexpr std::size_t kMaxAttachments = 64;  // the decoder tracks them in one 64-bit mask
// Nineteen digits reach at most 9999999999999999999, below the uint64 limit of
// 18446744073709551615, so an id of allowed length cannot overflow.
constexpr int kMaxIdDigits = 19;
constexpr std::int64_t kMaxIntervalMs = 10 * 60 * 1000;

// std::to_chars picks the shortest text that reads back as the same double. A whole number loses
// its fraction: 1.0 is written as 1 and decodes as an Integer.
std::string DoubleText(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  if (ec != std::errc()) return "0";
  return std::string(buffer, end);
}

// Writes `value` as JSON into `out`; Binary values become placeholders numbered from
// `*binaries` (moved there when `binaries` collects them, counted otherwise).
void WriteJsonValue(const SocketIoValue& value, std::string& out, std::vector<SocketIoBytes>* binaries,
                    std::size_t& count) {
  switch (value.GetKind()) {
    case SocketIoValue::Kind::Null: out += "null"; return;
    case SocketIoValue::Kind::Bool: out += value.AsBool() ? "true" : "false"; return;
    case SocketIoValue::Kind::Integer: out += std::to_string(value.AsInteger()); return;
    case SocketIoValue::Kind::Double: {
      double d = value.AsDouble();
      // JSON has no NaN or infinity; send them as null, as JSON.stringify does.
      if (d != d || d == std::numeric_limits<double>::infinity() || d == -std::numeric_limits<double>::infinity()) {
        out += "null";
      } else {
        out += DoubleText(d);
      }
      return;
    }
    case SocketIoValue::Kind::String: out += json::serialize(json::string_view(value.AsString())); return;
    case SocketIoValue::Kind::Binary:
      out += "{\"_placeholder\":true,\"num\":";
      // Numbers follow the depth-first order in which values are met, and the bytes are appended
      // in that same order, so num is the index of the binary frame.
      out += std::to_string(count++);
      out += '}';
      if (binaries != nullptr) binaries->push_back(value.AsBinary());
      return;
    case SocketIoValue::Kind::Array: {
      out += '[';
      bool first = true;
      for (const auto& item : value.AsArray()) {
        if (!first) out += ',';
        first = false;
        WriteJsonValue(item, out, binaries, count);
      }
      out += ']';
      return;
    }
    case SocketIoValue::Kind::Object: {
      out += '{';
      bool first = true;
      for (const auto& [name, item] : value.AsObject()) {
        if (!first) out += ',';
        first = false;
        out += json::serialize(json::string_view(name));
        out += ':';
        WriteJsonValue(item, out, binaries, count);
      }
      out += '}';
      return;
    }
  }
}

// Converts a parsed document; placeholders stay objects until the attachments arrive.
SocketIoValue FromJson(const json::value& value) {
  switch (value.kind()) {
    case json::kind::null: return SocketIoValue();
    case json::kind::bool_: return SocketIoValue(value.get_bool());
    case json::kind::int64: return SocketIoValue(value.get_int64());
    case json::kind::uint64: {
      std::uint64_t u = value.get_uint64();
      // Integers beyond int64 become doubles and may lose precision: 9223372036854775809 turns
      // into 9223372036854775808.
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return SocketIoValue(static_cast<std::int64_t>(u));
      }
      return SocketIoValue(static_cast<double>(u));
    }
    case json::kind::double_: return SocketIoValue(value.get_double());
    case json::kind::string: return SocketIoValue(std::string_view(value.get_string()));
    case json::kind::array: {
      SocketIoValue::Array items;
      items.reserve(value.get_array().size());
      for (const auto& item : value.get_array()) items.push_back(FromJson(item));
      return SocketIoValue(std::move(items));
    }
    case json::kind::object: {
      SocketIoValue::Object members;
      members.reserve(value.get_object().size());
      for (const auto& member : value.get_object()) {
        members.emplace_back(std::string(member.key()), FromJson(member.value()));
      }
      return SocketIoValue(std::move(members));
    }
  }
  return SocketIoValue();
}

// The index of a placeholder object, or -1 when `value` is not one.
std::int64_t PlaceholderNumber(const SocketIoValue& value) {
  // Exactly two members are required, so an object with further fields beside these stays ordinary
  // data.
  if (!value.IsObject() || value.AsObject().size() != 2) return -1;
  const SocketIoValue* flag = value.Find("_placeholder");
  const SocketIoValue* num = value.Find("num");
  if (flag == nullptr || num == nullptr || !flag->IsBool() || !flag->AsBool()) return -1;
  if (num->GetKind() != SocketIoValue::Kind::Integer || num->AsInteger() < 0) return -1;
  return num->AsInteger();
}

// Moves the attachments into the placeholders' places; false when a placeholder names a
// missing attachment or one already used.
bool FillPlaceholders(SocketIoValue& value, std::vector<SocketIoBytes>& attachments, std::uint64_t& used) {
  std::int64_t num = PlaceholderNumber(value);
  if (num >= 0) {
    auto index = static_cast<std::size_t>(num);
    // The size test comes first: at most 64 attachments are accepted, so the index is below 64 by
    // the time it is used as a shift.
    if (static_cast<std::uint64_t>(num) >= attachments.size() || (used >> index & 1) != 0) return false;
    used |= std::uint64_t{1} << index;
    value = SocketIoValue(std::move(attachments[index]));
    return true;
  }
  if (value.IsArray()) {
    for (auto& item : value.AsArray()) {
      if (!FillPlaceholders(item, attachments, used)) return false;
    }
  } else if (value.IsObject()) {
    for (auto& member : value.AsObject()) {
      if (!FillPlaceholders(member.second, attachments, used)) return false;
    }
  }
  return true;
}

bool HasBinary(const SocketIoValue& value) {
  if (value.IsBinary()) return true;
  if (value.IsArray()) {
    for (const auto& item : value.AsArray()) {
      if (HasBinary(item)) return true;
    }
  } else if (value.IsObject()) {
    for (const auto& member : value.AsObject()) {
      if (HasBinary(member.second)) return true;
    }
  }
  return false;
}

// Fails on a missing name, a non-integer or a value above the int64 range, leaving `out` as it
// was. 25000.0 counts as a double and is refused.
bool ReadInt(const json::object& object, std::string_view name, std::int64_t& out) {
  const json::value* value = object.if_contains(name);
  if (value == nullptr) return false;
  if (value->is_int64()) {
    out = value->get_int64();
    return true;
  }
  if (value->is_uint64() && value->get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    out = static_cast<std::int64_t>(value->get_uint64());
    return true;
  }
  return false;
}

SocketIoDecoder::Result Failure(std::string text) { return Status::InvalidArgument(std::move(text)); }

// Runs before attachments are in place, so placeholders still count as objects. An event needs an
// array whose first item is its name as a string; an acknowledgement needs an id, without which it
// could not be matched to a callback.
bool ShapeIsValid(const SocketIoPacket& packet) {
  switch (packet.type) {
    case SocketIoPacketType::Connect: return packet.data.IsNull() || packet.data.IsObject();
    case SocketIoPacketType::Disconnect: return packet.data.IsNull();
    case SocketIoPacketType::Event:
    case SocketIoPacketType::BinaryEvent:
      return packet.data.IsArray() && !packet.data.AsArray().empty() && packet.data.AsArray()[0].IsString();
    case SocketIoPacketType::Ack:
    case SocketIoPacketType::BinaryAck: return packet.data.IsArray() && packet.id.has_value();
    case SocketIoPacketType::ConnectError: return packet.data.IsObject() || packet.data.IsString();
  }
  return false;
}

}  // namespace

// Integers are widened, because a whole double arrives from the wire as an Integer. For kinds
// other than these two, std::get throws.
double SocketIoValue::AsDouble() const {
  if (GetKind() == Kind::Integer) return static_cast<double>(AsInteger());
  return std::get<double>(value_);
}

// A string comes back bare, without JSON quotes, while arrays and objects come back as JSON. Bytes
// show up as numbered placeholders, since no list is passed to collect them.
std::string SocketIoValue::ToText() const {
  switch (GetKind()) {
    case Kind::String: return AsString();
    case Kind::Integer: return std::to_string(AsInteger());
    case Kind::Double: return DoubleText(AsDouble());
    default: {
      std::string out;
      std::size_t count = 0;
      WriteJsonValue(*this, out, nullptr, count);
      return out;
    }
  }
}

const SocketIoValue* SocketIoValue::Find(std::string_view name) const {
  if (!IsObject()) return nullptr;
  for (const auto& [key, value] : AsObject()) {
    if (key == name) return &value;
  }
  return nullptr;
}

// Refuses the handshake when sid is missing or empty, or when either interval is missing, not
// positive or above ten minutes. maxPayload may be absent, which leaves the field's default, but
// must be positive when present.
std::optional<EngineIoOpen> ParseEngineIoOpen(std::string_view text) {
  json::parse_options options;
  options.max_depth = 8;
  std::error_code ec;
  json::value value = json::parse(json::string_view(text.data(), text.size()), ec, {}, options);
  if (ec || !value.is_object()) return std::nullopt;
  const json::object& object = value.get_object();
  EngineIoOpen open;
  const json::value* sid = object.if_contains("sid");
  if (sid == nullptr || !sid->is_string() || sid->get_string().empty()) return std::nullopt;
  open.sid = std::string(sid->get_string());
  if (!ReadInt(object, "pingInterval", open.pingInterval) || !ReadInt(object, "pingTimeout", open.pingTimeout)) {
    return std::nullopt;
  }
  for (std::int64_t interval : {open.pingInterval, open.pingTimeout}) {
    if (interval <= 0 || interval > kMaxIntervalMs) return std::nullopt;
  }
  if (object.contains("maxPayload")) {
    if (!ReadInt(object, "maxPayload", open.maxPayload) || open.maxPayload <= 0) return std::nullopt;
  }
  return open;
}

// The result starts with the packet type 0, which has to be taken off before the rest can go to
// ParseEngineIoOpen.
std::string EncodeEngineIoOpen(const EngineIoOpen& open) {
  std::string out = "0{\"sid\":";
  out += json::serialize(json::string_view(open.sid));
  out += ",\"upgrades\":[],\"pingInterval\":" + std::to_string(open.pingInterval);
  out += ",\"pingTimeout\":" + std::to_string(open.pingTimeout);
  out += ",\"maxPayload\":" + std::to_string(open.maxPayload) + "}";
  return out;
}

// The choice between plain and binary type follows the data, not the caller: an Event holding
// bytes goes out as BinaryEvent, a BinaryEvent without bytes as Event. The body is written first
// because the attachment count that precedes it is known only afterwards. An event named a with id
// 7 and one byte array in /chat gives 451-/chat,7["a",{"_placeholder":true,"num":0}].
SocketIoFrames EncodeSocketIoPacket(const SocketIoPacket& packet) {
  SocketIoFrames frames;
  SocketIoPacketType type = packet.type;
  bool binary = HasBinary(packet.data);
  if (binary && type == SocketIoPacketType::Event) type = SocketIoPacketType::BinaryEvent;
  if (binary && type == SocketIoPacketType::Ack) type = SocketIoPacketType::BinaryAck;
  if (!binary && type == SocketIoPacketType::BinaryEvent) type = SocketIoPacketType::Event;
  if (!binary && type == SocketIoPacketType::BinaryAck) type = SocketIoPacketType::Ack;

  std::string body;
  std::size_t count = 0;
  // Null data adds no text for types such as Disconnect, whose packets may consist of the header
  // alone.
  if (!packet.data.IsNull() || type == SocketIoPacketType::Event || type == SocketIoPacketType::Ack) {
    WriteJsonValue(packet.data, body, &frames.binaries, count);
  }

  std::string& out = frames.text;
  out.reserve(body.size() + packet.nsp.size() + 24);
  out += static_cast<char>(EngineIoPacketType::Message);
  out += static_cast<char>(type);
  if (type == SocketIoPacketType::BinaryEvent || type == SocketIoPacketType::BinaryAck) {
    out += std::to_string(count);
    out += '-';
  }
  if (!packet.nsp.empty() && packet.nsp != "/") {
    out += packet.nsp;
    out += ',';
  }
  if (packet.id) out += std::to_string(*packet.id);
  out += body;
  return frames;
}

// The name becomes the first array item and the arguments follow: a with 1 and true gives
// 42["a",1,true].
SocketIoFrames EncodeSocketIoEvent(std::string_view name, const SocketIoArgs& args, std::optional<std::uint64_t> ackId) {
  SocketIoPacket packet;
  packet.type = SocketIoPacketType::Event;
  packet.id = ackId;
  SocketIoValue::Array items;
  items.reserve(args.size() + 1);
  items.emplace_back(name);
  items.insert(items.end(), args.begin(), args.end());
  packet.data = SocketIoValue(std::move(items));
  return EncodeSocketIoPacket(packet);
}

// An empty argument list still yields an array, as ShapeIsValid demands of the receiver: id 7
// gives 437[].
SocketIoFrames EncodeSocketIoAck(std::uint64_t ackId, const SocketIoArgs& args) {
  SocketIoPacket packet;
  packet.type = SocketIoPacketType::Ack;
  packet.id = ackId;
  packet.data = SocketIoValue(SocketIoValue::Array(args));
  return EncodeSocketIoPacket(packet);
}

void SocketIoDecoder::Reset() {
  pending_.reset();
  expected_ = 0;
  received_.clear();
}

// Takes the text without the Engine.IO digit and reads it left to right, each optional part moving
// pos past itself. In 51-/chat,7["a",{"_placeholder":true,"num":0}] the type is 5 and the count 1;
// pos goes to 3 after the dash, 9 after the comma and 10 after the id, where the JSON starts.
SocketIoDecoder::Result SocketIoDecoder::FeedText(std::string_view text) {
  Reset();  // a binary packet still missing frames is dropped
  if (text.empty()) return Failure("empty packet");
  char typeChar = text[0];
  if (typeChar < '0' || typeChar > '6') return Failure("unknown packet type");
  SocketIoPacket packet;
  packet.type = static_cast<SocketIoPacketType>(typeChar);
  std::size_t pos = 1;

  std::size_t attachments = 0;
  bool binary = packet.type == SocketIoPacketType::BinaryEvent || packet.type == SocketIoPacketType::BinaryAck;
  if (binary) {
    std::size_t dash = text.find('-', pos);
    if (dash == std::string_view::npos || dash == pos || dash - pos > 4) return Failure("malformed attachment count");
    auto [end, ec] = std::from_chars(text.data() + pos, text.data() + dash, attachments);
    if (ec != std::errc() || end != text.data() + dash) return Failure("malformed attachment count");
    if (attachments > std::min(limits_.maxAttachments, kMaxAttachments)) return Failure("too many attachments");
    pos = dash + 1;
  }

  if (pos < text.size() && text[pos] == '/') {
    std::size_t comma = text.find(',', pos);
    // Without a comma the namespace runs to the end of the text, as in 0/chat.
    std::size_t end = comma == std::string_view::npos ? text.size() : comma;
    if (end - pos > kMaxNamespaceLength) return Failure("namespace too long");
    packet.nsp = std::string(text.substr(pos, end - pos));
    pos = comma == std::string_view::npos ? text.size() : comma + 1;
  }

  // Leading digits can be taken as the id without ambiguity, since ShapeIsValid accepts no packet
  // whose data is a number.
  std::size_t digitsEnd = pos;
  while (digitsEnd < text.size() && text[digitsEnd] >= '0' && text[digitsEnd] <= '9') ++digitsEnd;
  if (digitsEnd > pos) {
    if (digitsEnd - pos > kMaxIdDigits) return Failure("malformed ack id");
    std::uint64_t id = 0;
    std::from_chars(text.data() + pos, text.data() + digitsEnd, id);
    packet.id = id;
    pos = digitsEnd;
  }

  if (pos < text.size()) {
    json::parse_options options;
    // This limit also bounds FromJson and FillPlaceholders, which recurse once per nesting level.
    options.max_depth = static_cast<std::size_t>(limits_.maxDepth);
    unsigned char arena[4096];  // most packets parse without touching the heap
    json::monotonic_resource resource(arena, sizeof(arena));
    std::error_code ec;
    json::value value = json::parse(json::string_view(text.data() + pos, text.size() - pos), ec, &resource, options);
    if (ec) return Failure("malformed JSON: " + ec.message());
    // The parsed value uses the arena and ends with this block, so the packet gets a converted
    // tree instead.
    packet.data = FromJson(value);
  }
  if (!ShapeIsValid(packet)) return Failure("malformed packet data");

  pending_ = std::move(packet);
  expected_ = binary ? attachments : 0;
  if (expected_ == 0) return Complete();
  // An empty optional is a success that means more frames are needed, unlike a Failure.
  return std::optional<SocketIoPacket>();
}

// Frames are matched by arrival: the first one fills num 0. The last expected one returns the
// finished packet.
SocketIoDecoder::Result SocketIoDecoder::FeedBinary(SocketIoBytes bytes) {
  if (!pending_) return Failure("unexpected binary frame");
  received_.push_back(std::move(bytes));
  if (received_.size() < expected_) return std::optional<SocketIoPacket>();
  return Complete();
}

SocketIoDecoder::Result SocketIoDecoder::Complete() {
  SocketIoPacket packet = std::move(*pending_);
  bool binary = packet.type == SocketIoPacketType::BinaryEvent || packet.type == SocketIoPacketType::BinaryAck;
  std::uint64_t used = 0;  // attachments moved into place (at most kMaxAttachments)
  bool filled = !binary || FillPlaceholders(packet.data, received_, used);
  // Bit n stands for attachment n. Three announced attachments give (1 << 3) - 1 = 7, and `used`
  // must also come to 7, so each was placed exactly once. Sixty-four is handled apart because
  // shifting a 64-bit value by 64 is undefined.
  std::uint64_t announced =
      expected_ >= kMaxAttachments ? ~std::uint64_t{0} : (std::uint64_t{1} << expected_) - 1;
  // Comes before the failure returns, so a bad packet leaves nothing behind for the next text.
  Reset();  // keeps received_'s capacity for the next packet
  if (!filled) return Failure("placeholder without attachment");
  if (used != announced) return Failure("attachment without placeholder");
  return std::optional<SocketIoPacket>(std::move(packet));
}

}  // namespace engine
