// The protocol's message types by qualified class name, the way the client finds the type
// of a response or a push from a name ("BrindleCore.Network.API.Protocol.SLogin"). Only
// the types of the protocol's own schema files are in it, so a name that arrives from the
// server can never select another type linked into the program. Built once, on first use;
// read-only afterwards; any thread.
#pragma once

#include "engine/Status.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace BrindleCore::Network::API::Protocol {

class MessageRegistry {
 public:
  // The codes of Parse's failures: a name that is not the class name of a protocol message
  // type, and bytes that are not an encoding of that type.
  static constexpr std::errc kUnknownType = std::errc::invalid_argument;
  static constexpr std::errc kInvalidEncoding = std::errc::illegal_byte_sequence;

  // The registry of every message type declared in the protocol's schema files, built on
  // the first call. Thread-safe.
  static const MessageRegistry& Instance();

  // The descriptor of the protocol message type whose qualified class name is `className`:
  // "BrindleCore.Network.API.Protocol.", then the type's name within its schema file, a
  // nested type joined to its parent by "." ("...Protocol.SLogin",
  // "...Protocol.Mail.MailInfo"). The types of wardline2_bi.proto are named the same way
  // ("...Protocol.BiEventWardline2" for wardline2_bi.BiEventWardline2). nullptr for every
  // other name: unknown names, names of other libraries' types ("google.protobuf.Any"),
  // package-qualified names that are not class names, and the entry types protoc makes
  // for map fields. The comparison is exact, byte for byte.
  const google::protobuf::Descriptor* Find(std::string_view className) const;

  // Parses `bytes` as a new message of the protocol type named `className` (see Find);
  // empty bytes give a message with every field at its default. Fails with kUnknownType
  // when Find does not know the name, and with kInvalidEncoding when the bytes are not a
  // valid encoding of the type (truncated, a malformed varint, a bad tag or wire type,
  // nesting beyond protobuf's limit, more than 2 GiB), each with one line naming the type,
  // the name cut to a printable length. The caller owns the message.
  [[nodiscard]] engine::StatusOr<std::unique_ptr<google::protobuf::Message>> Parse(std::string_view className,
                                                                                 std::string_view bytes) const;

  // The protocol's schema files, in import order (a file after the files it imports).
  const std::vector<const google::protobuf::FileDescriptor*>& Files() const { return files_; }

  MessageRegistry(const MessageRegistry&) = delete;
  MessageRegistry& operator=(const MessageRegistry&) = delete;

 private:
  // Throws std::logic_error when the generated code does not match the schema list (a
  // build fault, never a run-time condition).
  MessageRegistry();

  struct Entry {
    const google::protobuf::Descriptor* type;
    const google::protobuf::Message* prototype;
  };
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
  };

  void Add(const google::protobuf::Descriptor& type, const std::string& packagePrefix);

  std::vector<const google::protobuf::FileDescriptor*> files_;
  std::unordered_map<std::string, Entry, NameHash, std::equal_to<>> byClassName_;
};

}  // namespace BrindleCore::Network::API::Protocol
