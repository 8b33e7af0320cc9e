// The text form of protocol enum values, as analytics events, log lines and request headers
// write them: "PLATFORM_GOOGLE" -> "Google", "PROFILE_NOT_EXISTS_ERROR" ->
// "ProfileNotExistsError", a number the enum does not name -> its decimal digits. Computed
// once per enum from its descriptor and cached; any thread.
#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/generated_enum_reflection.h>

#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace BrindleCore::Network::API::Protocol {

// The text forms of every value of one enum type. The text of a value is built from its
// schema name in three steps:
// 1. When the name begins with the enum type's own name, compared without regard to case
//    or underscores (PLATFORM_ for Platform, ITEM_CHANGE_REASON_ for ItemChangeReason), and
//    something other than underscores follows, that prefix and the underscores after it
//    are dropped.
// 2. The rest is split at underscores; in each word the first letter and every letter that
//    follows a digit become upper case, the other letters lower case; the words are joined
//    ("WP8" -> "Wp8", "XMAS_2019_1" -> "Xmas20191").
// 3. A result that begins with a digit gets "_" in front.
// Where several values share a number, the number's text is that of the first declared.
class EnumTextTable {
 public:
  // The table of `type`, built on the first call for that type and kept for the process;
  // every later call returns the same table. Thread-safe.
  // REQUIRES: `type` lives for the rest of the process (every generated enum does; a
  // descriptor from a pool of one's own must come from a pool that is never destroyed).
  static const EnumTextTable& For(const google::protobuf::EnumDescriptor& type);

  // The text form of `number`: the text of the value numbered `number`, or the number's
  // decimal digits ("-3", "9") when the enum names no such value.
  std::string Text(int number) const;

  // The text of the value numbered `number`, or nullptr when the enum names none. The
  // string lives as long as the table.
  const std::string* Find(int number) const;

  // The text of a declared value of this enum. REQUIRES: value.type() == &Type().
  const std::string& Text(const google::protobuf::EnumValueDescriptor& value) const {
    return texts_[static_cast<size_t>(value.index())];
  }

  const google::protobuf::EnumDescriptor& Type() const { return *type_; }

  // Use For(); public only for its construction inside the cache.
  explicit EnumTextTable(const google::protobuf::EnumDescriptor& type);

 private:
  const google::protobuf::EnumDescriptor* type_;
  std::vector<std::string> texts_;  // one per declared value, by the value's index
  // Number -> index into texts_: a dense array from minNumber_ when the numbers are close
  // together (the usual case), else a map.
  int minNumber_ = 0;
  std::vector<int> denseIndex_;  // -1 where the enum names no value
  std::unordered_map<int, int> sparseIndex_;
};

// The text form of the value numbered `number` of `type` (EnumTextTable::Text).
// REQUIRES: as EnumTextTable::For.
std::string EnumText(const google::protobuf::EnumDescriptor& type, int number);

// The text form of a declared value. The string lives for the rest of the process.
// REQUIRES: as EnumTextTable::For, for value.type().
const std::string& EnumText(const google::protobuf::EnumValueDescriptor& value);

// The text form of a value of a generated enum: EnumText(PLATFORM_GOOGLE) == "Google";
// a value the enum does not name, such as static_cast<ErrorCode>(9), gives "9".
template <class E>
requires google::protobuf::is_proto_enum<E>::value std::string EnumText(E value) {
  static const EnumTextTable& table = EnumTextTable::For(*google::protobuf::GetEnumDescriptor<E>());
  return table.Text(static_cast<int>(value));
}

}  // namespace BrindleCore::Network::API::Protocol
