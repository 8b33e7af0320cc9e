/*
 * Maps class names to protobuf message types and turns bytes into a message chosen by such a name.
 * The constructor walks a fixed list of schema files and adds their message types, nested ones
 * included, under the protocol namespace with the schema's package cut off; any mismatch there
 * throws. Instance() does this once, and from then on Find and Parse only read the table. Parse
 * reports an unknown name or bad bytes as an error status, so input from outside does not end in
 * the constructor's kind of exception.
 */
#include "protocol/MessageRegistry.h"

#include "protocol/Pairing.h"

#include "abtest_api.pb.h"
#include "abtest_common.pb.h"
#include "account.pb.h"
#include "activity.pb.h"
#include "ad_mediation.pb.h"
#include "bi.pb.h"
#include "bundle_activity.pb.h"
#include "common.pb.h"
#include "coupon.pb.h"
#include "error_code.pb.h"
#include "gift.pb.h"
#include "helpers.pb.h"
#include "leaderboard_api.pb.h"
#include "leaderboard_common.pb.h"
#include "mail.pb.h"
#include "others.pb.h"
#include "personas_api.pb.h"
#include "personas_common.pb.h"
#include "profile.pb.h"
#include "remote_config.pb.h"
#include "root.pb.h"
#include "shop.pb.h"
#include "user_complain.pb.h"
#include "wardline2_bi.pb.h"
#include "websocket.pb.h"

#include <google/protobuf/descriptor.pb.h>

#include <climits>
#include <stdexcept>

namespace BrindleCore::Network::API::Protocol {
namespace {

using google::protobuf::FileDescriptor;

// The protocol's schema files in import order, each reached through one of its generated
// types. Going through a generated type, rather than asking the generated pool for the file
// by name, also links that file's generated code into every program that uses the registry,
// so no schema can silently go missing from it.
struct SchemaFile {
  // Has to equal the name recorded in the generated descriptor, which the constructor checks.
  std::string_view name;
  // A captureless lambda converts to this pointer, so the table can be constexpr while the
  // descriptor is fetched only when the constructor calls it.
  const FileDescriptor* (*file)();
};

constexpr SchemaFile kSchemaFiles[] = {
    {"error_code.proto", [] { return ErrorCode_descriptor()->file(); }},
    {"common.proto", [] { return ClientConfig::descriptor()->file(); }},
    {"account.proto", [] { return CLogin::descriptor()->file(); }},
    {"profile.proto", [] { return Profile::descriptor()->file(); }},
    {"bi.proto", [] { return BiEvent::descriptor()->file(); }},
    {"others.proto", [] { return CHeartBeat::descriptor()->file(); }},
    {"websocket.proto", [] { return WebsocketMessage::descriptor()->file(); }},
    {"ad_mediation.proto", [] { return CGetAdMediationConfigs::descriptor()->file(); }},
    {"personas_common.proto", [] { return Personas::descriptor()->file(); }},
    {"personas_api.proto", [] { return CGetPersonas::descriptor()->file(); }},
    {"abtest_common.proto", [] { return ABTestData::descriptor()->file(); }},
    {"abtest_api.proto", [] { return CGetABTestConfig::descriptor()->file(); }},
    {"leaderboard_common.proto", [] { return LeaderboardEntry::descriptor()->file(); }},
    {"leaderboard_api.proto", [] { return CListLeaderboard::descriptor()->file(); }},
    {"gift.proto", [] { return Gift::descriptor()->file(); }},
    {"wardline2_bi.proto", [] { return wardline2_bi::BiEventWardline2::descriptor()->file(); }},
    {"mail.proto", [] { return Mail::descriptor()->file(); }},
    {"shop.proto", [] { return ShopSaleConfig::descriptor()->file(); }},
    {"activity.proto", [] { return Activity::descriptor()->file(); }},
    {"coupon.proto", [] { return Coupon::descriptor()->file(); }},
    {"user_complain.proto", [] { return UserComplainMessage::descriptor()->file(); }},
    {"helpers.proto", [] { return File::descriptor()->file(); }},
    {"remote_config.proto", [] { return ConfigVersionCode::descriptor()->file(); }},
    {"bundle_activity.proto", [] { return BundleActivity::descriptor()->file(); }},
    {"root.proto", [] { return Request::descriptor()->file(); }},
};

// `name` fit for an error line: at most 96 bytes, anything outside printable ASCII as '?'.
std::string Printable(std::string_view name) {
  constexpr size_t kMaxShown = 96;
  std::string shown;
  // substr stops at the end of a shorter name. Bytes of a multi-byte UTF-8 character fail the
  // range test whether char is signed or not, so a two-byte letter shows as two question marks.
  for (char c : name.substr(0, kMaxShown)) {
    shown += (c >= 0x20 && c < 0x7f) ? c : '?';
  }
  // The dots come on top of the limit, so the longest result is 99 characters.
  if (name.size() > kMaxShown) {
    shown += "...";
  }
  return shown;
}

}  // namespace

MessageRegistry::MessageRegistry() {
  for (const SchemaFile& schema : kSchemaFiles) {
    const FileDescriptor* file = schema.file();
    if (file == nullptr || file->name() != schema.name) {
      throw std::logic_error("protocol registry: the generated code for " + std::string(schema.name) +
                             " is missing or misnamed");
    }
    files_.push_back(file);
    // The dot is part of the prefix so that cutting the prefix leaves no leading dot: with package
    // "a.b" the prefix is "a.b.", and "a.b.Outer.Inner" is stored as "Outer.Inner" behind the
    // protocol namespace.
    const std::string packagePrefix = file->package().empty() ? "" : file->package() + ".";
    for (int i = 0; i < file->message_type_count(); ++i) {
      Add(*file->message_type(i), packagePrefix);
    }
  }
}

// Adds the type, then its nested types by recursion. The prefix is cut by length without comparing
// its text, so it must be the package of the type's own file. A nested type's full name starts
// with the same package, which is why one prefix serves every depth.
void MessageRegistry::Add(const google::protobuf::Descriptor& type, const std::string& packagePrefix) {
  if (type.options().map_entry()) {
    return;  // protoc's entry types of map fields are no message classes of the protocol
  }
  std::string className(kProtocolNamespace);
  className += '.';
  className.append(type.full_name(), packagePrefix.size(), std::string::npos);
  // The generated factory owns the prototype and keeps it for the life of the process, so the
  // entry holds a bare pointer.
  const google::protobuf::Message* prototype =
      google::protobuf::MessageFactory::generated_factory()->GetPrototype(&type);
  if (prototype == nullptr) {
    throw std::logic_error("protocol registry: no generated class for " + type.full_name());
  }
  // Dropping the package can make different full names collide: "x.Item" and "y.Item" both become
  // "Item". try_emplace then keeps the first entry and reports false, which stops the build
  // instead of hiding one type.
  if (!byClassName_.try_emplace(std::move(className), Entry{&type, prototype}).second) {
    throw std::logic_error("protocol registry: two message types share the class name of " +
                           type.full_name());
  }
  for (int i = 0; i < type.nested_type_count(); ++i) {
    Add(*type.nested_type(i), packagePrefix);
  }
}

// The first call builds the registry. If the constructor throws, the static stays uninitialised
// and the next call tries again.
const MessageRegistry& MessageRegistry::Instance() {
  // Never destroyed: descriptors handed out stay valid while other static objects shut down.
  static const MessageRegistry* const registry = new MessageRegistry();
  return *registry;
}

// Expects the name as Add stores it, namespace included, which is also the form ResponseClassName
// produces. An unknown name gives null.
const google::protobuf::Descriptor* MessageRegistry::Find(std::string_view className) const {
  auto found = byClassName_.find(className);
  return found == byClassName_.end() ? nullptr : found->second.type;
}

engine::StatusOr<std::unique_ptr<google::protobuf::Message>> MessageRegistry::Parse(std::string_view className,
                                                                                    std::string_view bytes) const {
  auto found = byClassName_.find(className);
  if (found == byClassName_.end()) {
    return engine::Status::Error(kUnknownType, "'" + Printable(className) + "' is not a protocol message type");
  }
  // New() makes an empty message of the prototype's class that the caller will own; the shared
  // prototype itself stays untouched.
  std::unique_ptr<google::protobuf::Message> message(found->second.prototype->New());
  // ParseFromArray takes an int length, so the size is tested before the cast. Zero bytes are a
  // valid encoding for a type without required fields and give a message with default values.
  if (bytes.size() > static_cast<size_t>(INT_MAX) ||
      !message->ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    return engine::Status::Error(kInvalidEncoding, "the " + std::to_string(bytes.size()) + " bytes are not a valid " +
                                                       Printable(className) + " message");
  }
  return message;
}

}  // namespace BrindleCore::Network::API::Protocol
