// WriteJson: a streaming writer into one std::string, driven by the value descriptors.

#include "engine/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace engine {
namespace {

// Copies `count` bytes. Short runs (names, digests, most texts) are copied in line with two
// overlapping moves instead of a library call.
[[gnu::always_inline]] inline void CopyBytes(char* to, const char* from, std::size_t count) {
  if (count <= 16) {
    if (count >= 8) {
      std::uint64_t head, tail;
      std::memcpy(&head, from, 8);
      std::memcpy(&tail, from + count - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + count - 8, &tail, 8);
    } else if (count >= 4) {
      std::uint32_t head, tail;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + count - 4, 4);
      std::memcpy(to, &head, 4);
      std::memcpy(to + count - 4, &tail, 4);
    } else if (count > 0) {
      const char first = from[0], middle = from[count / 2], last = from[count - 1];
      to[0] = first;
      to[count / 2] = middle;
      to[count - 1] = last;
    }
    return;
  }
  if (count <= 32) {
    char head[16], tail[16];
    std::memcpy(head, from, 16);
    std::memcpy(tail, from + count - 16, 16);
    std::memcpy(to, head, 16);
    std::memcpy(to + count - 16, tail, 16);
    return;
  }
  std::memcpy(to, from, count);
}

// The buffer a thread's writers fill, kept from one document to the next (up to
// kKeepBytes) so that writing a large document neither grows a string step by step (each
// step copying and zero-filling) nor touches fresh pages each time.
struct WriteScratch {
  static constexpr std::size_t kKeepBytes = std::size_t{8} << 20;
  std::unique_ptr<char[]> data;
  std::size_t capacity = 0;
  bool busy = false;
};

// The text being written: filled through a pointer, so that each small piece costs a
// bounds check and a copy rather than a library call, then appended to a caller's string
// at once by Finish. Nothing reaches the string before Finish.
class Output {
 public:
  Output() {
    thread_local WriteScratch scratch;
    if (!scratch.busy) {
      scratch_ = &scratch;
      scratch.busy = true;
      data_ = std::move(scratch.data);
      capacity_ = scratch.capacity;
    }
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() {
    if (scratch_ == nullptr) return;
    scratch_->busy = false;
    if (capacity_ <= WriteScratch::kKeepBytes) {
      scratch_->data = std::move(data_);
      scratch_->capacity = capacity_;
    }
  }

  // Room for `count` more characters; write them, then Advance.
  char* Reserve(std::size_t count) {
    if (capacity_ - size_ < count) [[unlikely]] {
      Grow(count);
    }
    return data_.get() + size_;
  }
  void Advance(std::size_t count) { size_ += count; }
  void Put(char c) {
    *Reserve(1) = c;
    ++size_;
  }
  void Put(std::string_view text) {
    CopyBytes(Reserve(text.size()), text.data(), text.size());
    size_ += text.size();
  }

  // Appends the text to the caller's string. When the string must grow for it, it grows
  // by a quarter more, so that the few closing characters a caller adds after a large
  // piece do not copy it all again.
  void Finish(std::string& target) const {
    const std::size_t total = target.size() + size_;
    if (total > target.capacity()) target.reserve(total + total / 4 + 64);
    target.append(data_.get(), size_);
  }

 private:
  [[gnu::noinline]] void Grow(std::size_t count) {
    const std::size_t next = std::max({size_ + count, 2 * capacity_, std::size_t{4096}});
    auto grown = std::make_unique_for_overwrite<char[]>(next);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = next;
  }

  WriteScratch* scratch_ = nullptr;  // the thread's scratch, when this writer has it
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// How many bytes at the start of `text` a JSON string holds as they are: none below 0x20,
// no quote, no backslash, and with `ascii` none of 0x80 or above. Eight bytes at a time
// while they are all plain (the tests below are exact for "any byte of the word").
std::size_t PlainPrefix(std::string_view text, bool ascii) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const auto anyZero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  const std::uint64_t highMask = ascii ? kHigh : 0;
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= text.size(); i += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    const std::uint64_t special = anyZero(word ^ (kOnes * '"')) | anyZero(word ^ (kOnes * '\\')) |
                                  ((word - kOnes * 0x20) & ~word & kHigh) | (word & highMask);
    if (special != 0) break;
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '"' || c == '\\' || (ascii && c >= 0x80)) break;
  }
  return i;
}

// The length of the well-formed UTF-8 sequence at the start of `text` (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF), or 0 when it starts with an
// ill-formed one. REQUIRES: text is not empty.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// How many bytes the ill-formed subpart at the start of `text` spans: the lead byte and
// the continuation bytes that still fitted it (the maximal subpart of Unicode's U+FFFD
// substitution practice). REQUIRES: Utf8SequenceLength(text) == 0.
std::size_t IllFormedLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 1;
  std::size_t taken = 1;
  while (taken < length && taken < text.size()) {
    const auto next = static_cast<unsigned char>(text[taken]);
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (taken == 1) {
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (next < low || next > high) break;
    ++taken;
  }
  return taken;
}

class Writer {
 public:
  explicit Writer(const JsonWriteOptions& options)
      : indent_(options.indent > 0 ? options.indent : 0),
        omitNull_(options.omitNullMembers),
        validUtf8_(options.replaceInvalidUtf8) {}

  // Appends what was written to `target`.
  void Finish(std::string& target) { out_.Finish(target); }

  void Value(const ValueType& type, const void* address, int level) {
    switch (type.kind) {
      case ValueKind::Bool: out_.Put(LoadScalar<bool>(address) ? "true" : "false"); return;
      case ValueKind::Int8: Number(LoadScalar<std::int8_t>(address)); return;
      case ValueKind::Int16: Number(LoadScalar<std::int16_t>(address)); return;
      case ValueKind::Int32: Number(LoadScalar<std::int32_t>(address)); return;
      case ValueKind::Int64: Number(LoadScalar<std::int64_t>(address)); return;
      case ValueKind::UInt8: Number(LoadScalar<std::uint8_t>(address)); return;
      case ValueKind::UInt16: Number(LoadScalar<std::uint16_t>(address)); return;
      case ValueKind::UInt32: Number(LoadScalar<std::uint32_t>(address)); return;
      case ValueKind::UInt64: Number(LoadScalar<std::uint64_t>(address)); return;
      case ValueKind::Float: Floating(LoadScalar<float>(address)); return;
      case ValueKind::Double: Floating(LoadScalar<double>(address)); return;
      case ValueKind::String: String(*static_cast<const std::string*>(address)); return;
      case ValueKind::NullableString: {
        const auto& text = *static_cast<const std::optional<std::string>*>(address);
        if (text) {
          String(*text);
        } else {
          out_.Put("null");
        }
        return;
      }
      case ValueKind::Record: Record(type.record(), address, level); return;
      case ValueKind::List: List(type, address, level); return;
      case ValueKind::Map: Map(type, address, level); return;
    }
  }

  void Record(const RecordType& type, const void* object, int level) {
    const std::vector<FieldInfo>& fields = type.Fields();
    const std::vector<std::string>& heads = type.JsonHeads();
    if (fields.empty()) {
      out_.Put("{}");
      return;
    }
    out_.Put('{');
    bool first = true;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const void* address = fields[i].Address(object);
      if (omitNull_ && fields[i].type->kind == ValueKind::NullableString &&
          !static_cast<const std::optional<std::string>*>(address)->has_value()) {
        continue;
      }
      if (!first) out_.Put(',');
      first = false;
      if (indent_ == 0) {
        out_.Put(heads[i]);
      } else {
        NewLine(level + 1);
        // Field names need no escaping (RecordType refuses any that would).
        out_.Put('"');
        out_.Put(fields[i].name);
        out_.Put("\": ");
      }
      Value(*fields[i].type, address, level + 1);
    }
    if (first) {
      out_.Put('}');  // every member left out: "{}"
      return;
    }
    NewLine(level);
    out_.Put('}');
  }

  void Object(std::span<const JsonRecordMember> members) {
    if (members.empty()) {
      out_.Put("{}");
      return;
    }
    out_.Put('{');
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i > 0) out_.Put(',');
      NewLine(1);
      String(members[i].name);
      out_.Put(indent_ > 0 ? std::string_view(": ") : std::string_view(":"));
      Record(*members[i].type, members[i].object, 1);
    }
    NewLine(0);
    out_.Put('}');
  }

 private:
  void List(const ValueType& type, const void* list, int level) {
    const ListOps& ops = *type.list;
    if (ops.isNull != nullptr && ops.isNull(list)) {
      out_.Put("null");
      return;
    }
    const std::size_t count = ops.size(list);
    if (count == 0) {
      out_.Put("[]");
      return;
    }
    out_.Put('[');
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) out_.Put(',');
      NewLine(level + 1);
      Value(*type.element, ops.atConst(list, i), level + 1);
    }
    NewLine(level);
    out_.Put(']');
  }

  struct MapWalk {
    Writer* writer;
    const ValueType* type;
    int level;
    bool first;
  };

  static void MapEntry(void* context, const void* key, const void* value) {
    auto& walk = *static_cast<MapWalk*>(context);
    Writer& self = *walk.writer;
    if (!walk.first) self.out_.Put(',');
    walk.first = false;
    self.NewLine(walk.level + 1);
    if (walk.type->key->kind == ValueKind::String) {
      self.String(*static_cast<const std::string*>(key));
    } else {
      self.out_.Put('"');
      self.Value(*walk.type->key, key, 0);  // an integer kind: digits only
      self.out_.Put('"');
    }
    self.out_.Put(self.indent_ > 0 ? std::string_view(": ") : std::string_view(":"));
    self.Value(*walk.type->element, value, walk.level + 1);
  }

  void Map(const ValueType& type, const void* map, int level) {
    if (type.map->size(map) == 0) {
      out_.Put("{}");
      return;
    }
    out_.Put('{');
    MapWalk walk{this, &type, level, true};
    type.map->forEach(map, &walk, &MapEntry);
    NewLine(level);
    out_.Put('}');
  }

  void NewLine(int level) {
    if (indent_ == 0) return;
    const std::size_t count = 1 + static_cast<std::size_t>(level) * static_cast<std::size_t>(indent_);
    char* at = out_.Reserve(count);
    at[0] = '\n';
    std::fill(at + 1, at + count, ' ');
    out_.Advance(count);
  }

  template <class T>
  void Number(T value) {
    // 32 characters hold any integer and the shortest form of any double.
    constexpr std::size_t kRoom = 32;
    char* at = out_.Reserve(kRoom);
    out_.Advance(static_cast<std::size_t>(std::to_chars(at, at + kRoom, value).ptr - at));
  }

  template <class T>
  void Floating(T value) {
    if (std::isnan(value)) {
      out_.Put("\"NaN\"");
    } else if (std::isinf(value)) {
      out_.Put(value < 0 ? "\"-Infinity\"" : "\"Infinity\"");
    } else {
      Number(value);  // to_chars without a format: the shortest text that reads back as T
    }
  }

  void String(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::size_t plain = PlainPrefix(text, validUtf8_);
    char* at = out_.Reserve(plain + 2);
    at[0] = '"';
    CopyBytes(at + 1, text.data(), plain);
    if (plain == text.size()) {  // the usual case: nothing to escape
      at[plain + 1] = '"';
      out_.Advance(plain + 2);
      return;
    }
    out_.Advance(plain + 1);
    std::size_t runStart = plain;
    for (std::size_t i = plain; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x80 && validUtf8_) {
        const std::size_t length = Utf8SequenceLength(text.substr(i));
        if (length > 0) {
          i += length - 1;
          continue;
        }
        out_.Put(text.substr(runStart, i - runStart));
        out_.Put("\xEF\xBF\xBD");  // U+FFFD REPLACEMENT CHARACTER
        i += IllFormedLength(text.substr(i)) - 1;
        runStart = i + 1;
        continue;
      }
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      out_.Put(text.substr(runStart, i - runStart));
      runStart = i + 1;
      if (c == '"' || c == '\\') {
        const char escape[] = {'\\', static_cast<char>(c)};
        out_.Put(std::string_view(escape, sizeof escape));
      } else {
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out_.Put(std::string_view(escape, sizeof escape));
      }
    }
    out_.Put(text.substr(runStart));
    out_.Put('"');
  }

  Output out_;
  int indent_;
  bool omitNull_;
  bool validUtf8_;
};

}  // namespace

void AppendJson(std::string& out, const ValueType& type, const void* value, JsonWriteOptions options) {
  Writer writer(options);
  writer.Value(type, value, 0);
  writer.Finish(out);
}

std::string WriteJson(const ValueType& type, const void* value, JsonWriteOptions options) {
  std::string out;
  AppendJson(out, type, value, options);
  return out;
}

std::string WriteJson(const RecordType& type, const void* object, JsonWriteOptions options) {
  std::string out;
  Writer writer(options);
  writer.Record(type, object, 0);
  writer.Finish(out);
  return out;
}

std::string WriteJsonObject(std::span<const JsonRecordMember> members, JsonWriteOptions options) {
  std::string out;
  Writer writer(options);
  writer.Object(members);
  writer.Finish(out);
  return out;
}

}  // namespace engine
