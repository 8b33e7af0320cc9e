/*
 * Builds the JSON text of a table with made-up values that fit a given record type.
 * MakeTableFixture writes the array and has one Writer append every row; the Writer goes through
 * the fields and chooses a value by kind. All values come from one seeded generator, so the same
 * type and options give the same text, and one draw more or less changes everything after it.
 */
#include "tools/TableFixtures.h"

#include <charconv>

namespace tools {
namespace {

// splitmix64: small, fast and the same everywhere.
class Numbers {
 public:
  explicit Numbers(std::uint64_t seed) : state_(seed) {}
  // Unsigned arithmetic wraps by definition, which the addition and the multiplications rely on.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

template <class T>
void AppendNumber(std::string& out, T value) {
  // Ample for any 64-bit integer or shortest-form float, so the error code of to_chars is not
  // looked at.
  char buffer[32];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

class Writer {
 public:
  Writer(std::string& out, const TableFixtureOptions& options) : out_(out), options_(options), numbers_(options.seed) {}

  // Signed and unsigned kinds share a case where the range fits both: up to 99 for Int8, up to
  // 9999 for Int16.
  void Value(const engine::ValueType& type) {
    switch (type.kind) {
      case engine::ValueKind::Bool: out_ += (numbers_.Next() & 1) != 0 ? "true" : "false"; return;
      case engine::ValueKind::Int8:
      case engine::ValueKind::UInt8: AppendNumber(out_, numbers_.Next() % 100); return;
      case engine::ValueKind::Int16:
      case engine::ValueKind::UInt16: AppendNumber(out_, numbers_.Next() % 10000); return;
      case engine::ValueKind::Int32:
      // The cast precedes the subtraction, which would wrap in unsigned arithmetic; the result
      // runs from -1000000 to 1000000.
      case engine::ValueKind::Int64: AppendNumber(out_, static_cast<std::int32_t>(numbers_.Next() % 2000001) - 1000000); return;
      case engine::ValueKind::UInt32:
      case engine::ValueKind::UInt64: AppendNumber(out_, numbers_.Next() % 1000000); return;
      case engine::ValueKind::Float:
      case engine::ValueKind::Double:
        // Dividing by 64 is exact in binary and the draw fits a float's mantissa, so nothing is
        // rounded: 99999 becomes 1562.484375.
        AppendNumber(out_, static_cast<float>(numbers_.Next() % 100000) / 64.0f);
        return;
      case engine::ValueKind::String: Text(); return;
      case engine::ValueKind::NullableString:
        if (!Null()) Text();
        return;
      case engine::ValueKind::List:
        if (type.list->isNull != nullptr && Null()) return;
        out_ += '[';
        for (std::size_t i = 0; i < options_.listLength; ++i) {
          if (i > 0) out_ += ',';
          // An element of a list is never null, so that every list reads back whole.
          if (type.element->kind == engine::ValueKind::NullableString) {
            Text();
          } else {
            Value(*type.element);
          }
        }
        out_ += ']';
        return;
      case engine::ValueKind::Record:
      // Nested records and maps are not filled; null stands for them and uses no draw.
      case engine::ValueKind::Map: out_ += "null"; return;
    }
  }

  void Row(const engine::RecordType& row) {
    out_ += '{';
    const auto& heads = row.JsonHeads();
    for (std::size_t i = 0; i < row.Fields().size(); ++i) {
      if (i > 0) out_ += ',';
      // No colon is added here, so each head must bring the key with its colon, in the order of
      // Fields().
      out_ += heads[i];
      Value(*row.Fields()[i].type);
    }
    out_ += '}';
  }

 private:
  // Writes null and says so for one value in nullEvery.
  bool Null() {
    // Zero turns nulls off without a draw; 1 makes every nullable value null.
    if (options_.nullEvery == 0 || numbers_.Next() % options_.nullEvery != 0) return false;
    out_ += "null";
    return true;
  }
  void Text() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
    // Gives 4 to 23 characters, none of which needs escaping in JSON. The - 1 below leaves out the
    // terminating zero of kLetters.
    const std::size_t length = 4 + numbers_.Next() % 20;
    out_ += '"';
    for (std::size_t i = 0; i < length; ++i) out_ += kLetters[numbers_.Next() % (sizeof kLetters - 1)];
    out_ += '"';
  }

  std::string& out_;
  const TableFixtureOptions& options_;
  Numbers numbers_;
};

}  // namespace

std::string MakeTableFixture(const engine::RecordType& row, const TableFixtureOptions& options) {
  std::string out = "[";
  Writer writer(out, options);
  for (std::size_t i = 0; i < options.rows; ++i) {
    if (i > 0) out += ',';
    writer.Row(row);
  }
  out += ']';
  return out;
}

}  // namespace tools
